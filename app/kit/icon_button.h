#pragma once

#include <QString>

#include <string_view>

class QToolButton;
class QWidget;

namespace vp::kit {

// A round, borderless 40-pixel button showing only a 24-pixel icon in the muted text colour,
// named by `label` for its tooltip and for assistive tools.
QToolButton* iconButton(std::string_view iconName, const QString& label, const QString& objectName, QWidget* parent);

} // namespace vp::kit
