/*
 * Shows where an order stands and lets the user move it: a chip per workflow stage, a line with
 * the due or collection time, who received it, and a button for the next stage. rebuild() makes
 * the whole card anew from details_ and the workflow, at construction, after setDetails and when
 * the watched workflow changes. The chips and the button both go through changeOrderStage; the
 * section does not alter its own details on a click.
 */
#include "orders/ui/order_status_section.h"

#include "orders/order_stages.h"
#include "orders/ui/stage_flow.h"
#include "platform/platform_services.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/settings_providers.h"
#include "kit/chip.h"
#include "kit/filled_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "kit/wrap_layout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

// Without a flow screen the section itself stands in as the one handed to changeOrderStage. The
// watcher has to exist before the first rebuild(), which reads the workflow through it.
OrderStatusSection::OrderStatusSection(state::Container& container, OrderDetails details, QWidget* parent,
                                       QWidget* flowScreen)
    : QWidget(parent), container_(container), details_(std::move(details)), flowScreen_(flowScreen ? flowScreen : this),
      watcher_(new state::RebuildScheduler(this, container, [this] { rebuild(); }))
{
    setObjectName("orderStatusSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void OrderStatusSection::setDetails(OrderDetails details)
{
    details_ = std::move(details);
    rebuild();
}

QList<QPushButton*> OrderStatusSection::stageChips() const
{
    // Searches the present card, so chips of a replaced card still waiting for deletion are not
    // returned.
    return card_ ? card_->findChildren<QPushButton*>("stageChip") : QList<QPushButton*>{};
}

void OrderStatusSection::rebuild()
{
    // Watching, not just reading, is what makes a later change of the workflow run rebuild()
    // again.
    const shell::Workflow workflow = watcher_->watch(shell::workflowProvider);
    const auto& order = details_.order;
    const std::string& status = order.status;

    // Hidden at once so that two cards never show together, but deleted later: a rebuild may be
    // running inside a click on one of this card's own buttons, which must outlive its signal.
    if (card_) {
        card_->hide();
        card_->deleteLater();
    }
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* chipBox = new QWidget(content);
    chipBox->setObjectName("stageChips");
    auto* chips = new WrapLayout(chipBox, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    const std::size_t at = shell::stageIndexForStatus(workflow, status);
    for (std::size_t i = 0; i < workflow.stages.size(); ++i) {
        const auto& stage = workflow.stages[i];
        // The order's own stage counts as done: at index 2 the chips 0, 1 and 2 are checked and
        // chip 3 is not.
        const bool done = i <= at;
        auto* chip = new kit::Chip(QString::fromStdString(stage.name), QStringLiteral("stageChip"), chipBox,
                                   kit::Chip::Look::stage);
        chip->setReached(done);
        chip->setProperty("stageId", QString::fromStdString(stage.id));
        chip->setIcon(done ? icon("check_circle", ThemeRole::primary)
                           : icon("radio_button_unchecked", ThemeRole::onSurfaceVariant));
        chip->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
        chip->setToolTip(QString::fromStdString("Move to " + stage.name));
        chip->setAccessibleName(QString::fromStdString(stage.name + (done ? ", done" : ", not done")));
        chips->addWidget(chip);
        // The id is copied because the workflow is local to this call, while details_ is read at
        // the click and so is the latest set.
        connect(chip, &QPushButton::clicked, this, guarded([this, id = stage.id] {
                    changeOrderStage(flowScreen_, container_, details_, id);
                }));
    }
    col->addWidget(chipBox);

    std::string line;
    bool overdue = false;
    if (status == stage_id::kCollected) {
        // A collection with no recorded way counts as "Collected". When the collection time is
        // missing, the order's last update stands in for it.
        line = order.collectedHow == std::optional<std::string>(collected_how::kDelivered) ? "Delivered" : "Collected";
        line += " " + shell::formatDateTime(order.collectedAt.value_or(order.updatedAt));
        if (order.collectedName && !order.collectedName->empty())
            line += " · by " + *order.collectedName;
    } else {
        // Judged at the time of the rebuild; the line does not turn overdue by itself while the
        // card stays open.
        const auto now = sql::DateTime::fromMs(container_.read(clockProvider)->nowMs());
        overdue = isInProgress(status) && order.dueAt < now;
        line = "Ready by " + shell::formatDateTime(order.dueAt) + (overdue ? " · OVERDUE" : "");
    }
    statusLine_ = plainText(line, TextStyle::body, content);
    statusLine_->setObjectName("statusLine");
    statusLine_->setProperty("overdue", overdue);
    if (overdue) {
        QFont bold = statusLine_->font();
        bold.setBold(true);
        statusLine_->setFont(bold);
        setTextRole(statusLine_, TextRole::error);
    }
    col->addWidget(statusLine_);

    std::string received = "Received " + shell::formatDateTime(order.receivedAt);
    if (details_.creatorName)
        received += " · Attendant: " + *details_.creatorName;
    receivedLine_ = plainText(received, TextStyle::small, content, true);
    receivedLine_->setObjectName("receivedLine");
    col->addWidget(receivedLine_);

    // The old button goes away with the old card, so the pointer is cleared first and stays null
    // when the workflow has no next stage.
    next_ = nullptr;
    // Ready and collected get wordings of their own; another stage is named in the label, as in
    // "Move to Ironing" for a stage called Ironing.
    if (const auto next = shell::nextStage(workflow, status)) {
        QString label;
        const char* iconName;
        if (next->id == stage_id::kReady) {
            label = QStringLiteral("Mark ready");
            iconName = "done_all";
        } else if (next->id == stage_id::kCollected) {
            label = QStringLiteral("Customer collected");
            iconName = "shopping_bag";
        } else {
            label = QString::fromStdString("Move to " + stageName(workflow, next->id));
            iconName = "local_laundry_service";
        }
        next_ = new QPushButton(label, content);
        next_->setObjectName("nextStageButton");
        next_->setProperty("stageId", QString::fromStdString(next->id));
        next_->setIcon(icon(iconName, ThemeRole::onPrimary));
        FilledButtonStyle{std::nullopt, QSize(kFullWidth, 48)}.applyTo(*next_);
        next_->setMinimumHeight(kTouchHeight);
        next_->setMaximumHeight(48);
        col->addSpacing(space::xs);
        col->addWidget(next_);
        connect(next_, &QPushButton::clicked, this, guarded([this, id = next->id] {
                    changeOrderStage(flowScreen_, container_, details_, id);
                }));
    }

    const auto speeds = speedNames(details_);
    // Built last, once content is filled, and put into the section's layout in place of the hidden
    // card. The order's speeds join the heading when there are some.
    card_ = new SectionCard(speeds ? "Status · " + *speeds : std::string("Status"), content, nullptr, this);
    card_->setObjectName("statusCard");
    layout()->addWidget(card_);
}

} // namespace vp::orders::ui
