#pragma once

#include <QAbstractButton>

#include <optional>
#include <string>

class QLabel;

namespace vp::kit {

// One choice of a dialog: a title, an optional muted line below it and an optional second
// muted line, the whole row clickable. A radio row is checkable and shows the Material radio
// mark before its texts; a plain row is an action that closes its dialog.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mark { none, radio };

    ChoiceRow(const std::string& title, const std::optional<std::string>& subtitle,
              const std::optional<std::string>& note, Mark mark, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* noteLabel() const { return note_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Mark mark_;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace vp::kit
