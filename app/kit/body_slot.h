#pragma once

#include <initializer_list>

class QBoxLayout;
class QWidget;

namespace vp::kit {

// Shows `widget` in `layout` in place of `shown`, which then names it; none shows nothing. A
// page's own widgets, listed in `kept` (its list, its empty text), are only hidden when
// replaced; any other (a loading or error view) is deleted once the events in hand are done.
void replaceBody(QBoxLayout* layout, QWidget*& shown, QWidget* widget, std::initializer_list<QWidget*> kept);

} // namespace vp::kit
