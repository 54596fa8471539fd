#pragma once

#include <functional>

class QObject;

namespace vp::kit {

// For colours a widget cannot read at paint time (the formats and style sheets of Qt's own
// widgets): calls `apply` now and again after every later applyAppTheme, for as long as
// `owner` lives.
void followTheme(QObject* owner, std::function<void()> apply);

} // namespace vp::kit
