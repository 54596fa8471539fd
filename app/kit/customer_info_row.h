#pragma once

#include <QIcon>
#include <QWidget>

#include <string>

namespace vp::kit {

class ClampedText;

// The icon, then "label: " in the small style followed by the text, wrapping under itself.
class CustomerInfoRow : public QWidget {
    Q_OBJECT
public:
    CustomerInfoRow(const QIcon& icon, std::string label, std::string text,
                    QWidget* parent = nullptr);

    ClampedText* textWidget() const { return text_; }

private:
    ClampedText* text_;
};

} // namespace vp::kit
