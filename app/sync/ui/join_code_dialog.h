#pragma once

// Asking for the code another device of the shop shows ("Add a device" there).

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vp::sync::ui {

inline constexpr const char* kJoinCodeTitle = "Join my shop";
inline constexpr const char* kJoinCodeText =
    "On a device that is already in the shop: More \u2192 Sync \u2192 \"Add a device\". Enter the code it shows.";
inline constexpr const char* kJoinCodeLabel = "Code, e.g. VP7K-2QXM";
inline constexpr const char* kJoinCodeWarning =
    "This device's own records will be replaced by the shop's. A backup of them is kept first.";

// "Join my shop" over `context`: a field that capitalises what is typed, the warning that this
// device's records are replaced, "Cancel" and "Join". `done` gets the text as typed when Join is
// pressed, none for Cancel, Escape or closing. Enter in the field does not join: a scanner that
// ends its text with Enter must not start a join before the person has read the warning. The
// dialog deletes itself once closed.
QDialog* askJoinCode(QWidget* context, std::function<void(std::optional<QString>)> done);

} // namespace vp::sync::ui
