#pragma once

#include <QWidget>

#include <string>

namespace vp::kit {

class ClampedText;

// The named icon, then "label: " in the small style followed by the text, wrapping under
// itself. Icon and label are in the muted colour of the theme of the moment.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(std::string iconName, std::string label, std::string text, QWidget* parent = nullptr);

    ClampedText* textWidget() const { return text_; }

private:
    ClampedText* text_;
};

} // namespace vp::kit
