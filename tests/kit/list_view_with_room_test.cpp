#include "kit/list_view_with_room.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

namespace {

using vp::kit::ListViewWithRoom;

QStringList rows(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("Row %1").arg(i);
    return out;
}

// Rows of a known height in a short window, as a list under a floating button is.
struct RoomyList {
    explicit RoomyList(int count) : model(rows(count))
    {
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setStyleSheet(QStringLiteral("QListView::item { height: 20px; padding: 0; margin: 0; }"));
        view.setFrameShape(QFrame::NoFrame);
        view.resize(300, 200);
        view.show();
        QApplication::processEvents();
    }
    QScrollBar* bar() { return view.verticalScrollBar(); }

    QStringListModel model;
    ListViewWithRoom view;
};

TEST(ListViewWithRoom, TheLastRowScrollsClearOfTheRoomAndThePlaceStays)
{
    RoomyList list(30);
    const int plain = list.bar()->maximum();
    ASSERT_GT(plain, 0);

    list.view.setBottomRoom(88);
    EXPECT_EQ(list.bar()->maximum(), plain + 88);
    EXPECT_EQ(list.bar()->pageStep(), list.view.viewport()->height());

    // Scrolled to the very end, the last row stands 88 pixels above the window's bottom.
    list.bar()->setValue(list.bar()->maximum());
    const QRect last = list.view.visualRect(list.model.index(29));
    EXPECT_EQ(list.view.viewport()->height() - (last.bottom() + 1), 88);

    // The rows change without changing their number: the reader's place in the room stays.
    const int place = list.bar()->value();
    list.model.setStringList(rows(30));
    QApplication::processEvents();
    EXPECT_EQ(list.bar()->value(), place);

    // Fewer rows: the place comes back within the new range.
    list.model.setStringList(rows(12));
    QApplication::processEvents();
    EXPECT_EQ(list.bar()->value(), list.bar()->maximum());
    EXPECT_LE(list.bar()->maximum(), 12 * 20 + 88 - list.view.viewport()->height() + 1);

    // No rows: no room to scroll into.
    list.model.setStringList({});
    QApplication::processEvents();
    EXPECT_EQ(list.bar()->maximum(), 0);
}

} // namespace
