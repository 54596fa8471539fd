#pragma once

#include <QFrame>

#include <optional>
#include <string>

class QLabel;

namespace vp::kit {

// A raised card as wide as its place, with a header row (title, and the trailing part at the
// end) when a title is given. Without a title only the child shows; a trailing part given
// anyway is kept hidden.
class SectionCard : public QFrame {
    Q_OBJECT
public:
    SectionCard(std::optional<std::string> title, QWidget* child, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; } // null without a title
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QWidget* child_;
};

} // namespace vp::kit
