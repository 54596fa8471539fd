#include "kit/scroll_column.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>

namespace vp::kit {

ScrollColumn addCentredScrollColumn(QBoxLayout* layout, int maxWidth, std::optional<QMargins> margins)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page itself is no stop for Tab: the keyboard goes to the first control, and the
    // area still brings a control that takes the focus into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    if (margins)
        centre->setContentsMargins(*margins);
    centre->addStretch();
    auto* column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column, 1);
    centre->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    return {scroll, column};
}

} // namespace vp::kit
