#pragma once

#include <QListView>

namespace vp::kit {

// A list view that can keep room under its last row, so the floating button over the page's
// corner never covers it. The room is scrolled into like the rows; a place scrolled to within
// it stays when the rows change. It scrolls by pixels, as the room is measured in them.
class ListViewWithRoom : public QListView {
    Q_OBJECT
public:
    explicit ListViewWithRoom(QWidget* parent = nullptr);

    void setBottomRoom(int pixels);
    int bottomRoom() const { return bottomRoom_; }

protected:
    void updateGeometries() override;

private:
    int bottomRoom_ = 0;
};

} // namespace vp::kit
