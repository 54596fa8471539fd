#include "kit/body_slot.h"

#include <QBoxLayout>
#include <QWidget>

#include <algorithm>

namespace vp::kit {

void replaceBody(QBoxLayout* layout, QWidget*& shown, QWidget* widget, std::initializer_list<QWidget*> kept)
{
    if (widget == shown)
        return;
    if (shown) {
        layout->removeWidget(shown);
        // Hidden at once in both cases: a body waiting for its deletion would still be painted
        // and found among the page's shown parts beside the new one.
        shown->hide();
        if (std::find(kept.begin(), kept.end(), shown) == kept.end())
            shown->deleteLater();
    }
    shown = widget;
    if (shown) {
        layout->addWidget(shown);
        shown->show();
    }
}

} // namespace vp::kit
