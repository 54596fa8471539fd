#pragma once

#include <QAbstractButton>

#include <string>

namespace vp::pricing::ui {

// One of a row of joined choice segments showing an icon and, unless it is icon-only, its
// label, which is also its tooltip. The segments share one rounded outline; only the outer ends
// are round. Checkable and exclusive among its siblings.
class TabSegment : public QAbstractButton {
    Q_OBJECT
public:
    TabSegment(const QString& label, std::string iconName, int index, int count, QWidget* parent);

    void setIconOnly(bool iconOnly);
    bool iconOnly() const { return iconOnly_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::string icon_;
    bool first_;
    bool last_;
    bool iconOnly_ = false;
    bool keyboardFocus_ = false;
};

} // namespace vp::pricing::ui
