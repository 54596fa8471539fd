#pragma once
// One part of the New order page. The page owns the order being built and the providers'
// values as last read; its parts (the item grid, the customer section, the fees, the summary,
// ...) read and change that state and call `changed`, after which the page recomputes prices,
// package use and totals, schedules the autosave and asks each part to show the result.
#include "counter/ui/new_order_page_context.h"

#include <QWidget>

namespace vp::counter::ui {

// The page calls rebuild() after every change of the state or of the providers it reads; a
// part shows the state then and keeps no copy of it.
class NewOrderSection : public QWidget {
public:
    NewOrderSection(const NewOrderPageContext& page, QWidget* parent = nullptr) : QWidget(parent), page_(page) {}
    virtual void rebuild() = 0;

protected:
    const NewOrderPageContext& page() const { return page_; }
    // Where the part's dialogs open: the page, or the part's window when it shows alone.
    QWidget* pageWidget() const { return page_.view ? page_.view : window(); }

private:
    const NewOrderPageContext& page_;
};

} // namespace vp::counter::ui
