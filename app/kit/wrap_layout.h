#pragma once

#include <QLayout>
#include <QList>

namespace vp::kit {

// Lays its widgets out left to right and starts a new line where the width runs out, with the
// same spacing between widgets and between lines. Each widget keeps its size hint.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr, int spacing = 8);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int spacing() const;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `place` is false); the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int spacing_;
};

} // namespace vp::kit
