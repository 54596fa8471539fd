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
        if (std::find(kept.begin(), kept.end(), shown) != kept.end())
            shown->hide();
        else
            shown->deleteLater();
    }
    shown = widget;
    if (shown) {
        layout->addWidget(shown);
        shown->show();
    }
}

} // namespace vp::kit
