#include "kit/list_view_with_room.h"

#include <QScrollBar>

#include <algorithm>

namespace vp::kit {

ListViewWithRoom::ListViewWithRoom(QWidget* parent) : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void ListViewWithRoom::setBottomRoom(int pixels)
{
    bottomRoom_ = std::max(0, pixels);
    updateGeometries();
}

void ListViewWithRoom::updateGeometries()
{
    // The list's own range ends at the last row; a place in the room below it is kept.
    const int scrolled = verticalScrollBar()->value();
    QListView::updateGeometries();
    if (bottomRoom_ <= 0 || !model() || model()->rowCount() == 0)
        return;
    const int needed = contentsSize().height() + bottomRoom_ - viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, needed));
    verticalScrollBar()->setPageStep(viewport()->height());
    if (scrolled > verticalScrollBar()->value())
        verticalScrollBar()->setValue(std::min(scrolled, verticalScrollBar()->maximum()));
}

} // namespace vp::kit
