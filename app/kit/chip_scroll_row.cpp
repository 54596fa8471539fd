/*
 * Scrolls its content sideways with an ordinary mouse wheel and gives the scroll bar a slim look
 * in a theme colour. The colour is written into the style sheet as text, so it does not follow the
 * theme by itself; restyle runs at construction and again on each palette change.
 */
#include "kit/chip_scroll_row.h"

#include "kit/theme.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace vp::kit {

ChipScrollRow::ChipScrollRow(const QString& objectName, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    // The content widget fills the row but is not squeezed below its minimum width; beyond that
    // the row scrolls.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    restyle();
}

void ChipScrollRow::wheelEvent(QWheelEvent* event)
{
    // The vertical wheel is preferred; the horizontal delta serves tilting wheels and sideways
    // swipes.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A usual wheel notch of 120 moves the row by 60 pixels, and the scroll bar clamps the value
    // at both ends.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta / 2);
    // Accepted even at the end of the row, so the page around it does not start scrolling instead.
    event->accept();
}

void ChipScrollRow::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ChipScrollRow::restyle()
{
    const QString css =
        QStringLiteral(
            "QScrollArea { background: transparent; }"
            "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0 8px; }"
            "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
            .arg(currentAppTheme().colors.outlineVariant.name());
    // A style sheet set changes the palette again: set only what differs.
    if (styleSheet() != css)
        setStyleSheet(css);
}

} // namespace vp::kit
