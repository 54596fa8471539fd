/*
 * Shows the due date as a row that can be clicked to change it. Both rebuild() and the click work
 * the date out anew with computeDueDate, so no copy of it is kept that could differ from the
 * state. The click also hands over the page's changed callback.
 */
#include "counter/ui/ready_by_section.h"

#include "counter/ready_by.h"
#include "counter/ui/counter_flows.h"
#include "counter/ui/new_order_widgets.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/metrics.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::counter::ui {

ReadyBySection::ReadyBySection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("readyBySection");
    auto* col = columnOf(this, kit::space::sm);
    col->addWidget(divider(this));
    // rowButton sets this pointer to the layout inside the button, so nothing can be added before
    // that call.
    QHBoxLayout* row = nullptr;
    auto* button = rowButton("readyByRow", this, row);
    row->addWidget(iconLabel("schedule", button));
    // Empty until the first rebuild() fills it.
    text_ = passThrough(plainLabel({}, "readyByText", button, false));
    row->addWidget(text_, 1);
    row->addWidget(iconLabel("edit", button));
    connect(button, &QPushButton::clicked, this, shell::guarded([this] {
                const auto& p = this->page();
                pickDueDate(pageWidget(), p.state, p.inputs, computeDueDate(p.state, p.inputs), p.changed);
            }));
    col->addWidget(button);
    col->addWidget(divider(this));
}

void ReadyBySection::rebuild()
{
    text_->setText(qs("Ready by " + shell::formatDateTime(computeDueDate(page().state, page().inputs))));
}

} // namespace vp::counter::ui
