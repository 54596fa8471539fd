#pragma once

// The tips the home dashboard shows one at a time, and which one comes next.

#include <array>
#include <optional>
#include <string>

namespace vp::backoffice::ui {

inline constexpr int kTipCount = 41;

// The tips by index, as written for touch screens; shown through desktopWording.
const std::array<const char*, kTipCount>& dashboardTips();

// The tip after the one shown, the first after the last.
int nextTipIndex(int shown);

// The tip a new card shows: the one after the stored `tip_index`, or the first when the stored
// value is missing or not a whole decimal number. Always from 0 to kTipCount - 1.
int firstTipIndex(const std::optional<std::string>& stored);

} // namespace vp::backoffice::ui
