/*
 * Lists the ready orders that have waited at least the chosen number of days and sends their
 * customers WhatsApp reminders, singly or in a run. The page's rebuild() turns the watched orders
 * and last reminders into the selection, the cards and the floating button's count. The list view
 * hands clicks and keys back through two callbacks, one to remind and one to open the order. Both
 * ways of reminding end in sendReminder, which opens WhatsApp first and logs afterwards. A run is
 * a chain of callbacks around one shared state: each step's dialog or send starts the next, and a
 * lost screen ends it.
 */
#include "orders/ui/reminders_screen.h"

#include "database/database_providers.h"
#include "documents/customer_messages.h"
#include "documents/document_settings.h"
#include "orders/ui/order_detail_route.h"
#include "platform/platform_services.h"
#include "platform/url_opener.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/body_slot.h"
#include "kit/chip.h"
#include "kit/chip_scroll_row.h"
#include "kit/answer_dialog.h"
#include "kit/async_value_view.h"
#include "kit/dialog_heading.h"
#include "kit/empty_list_note.h"
#include "kit/floating_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/page_title_bar.h"
#include "kit/painted_rows.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/theme.h"
#include "shell/whatsapp.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;
using shell::runGuarded;
using shell::runScreenGuarded;

namespace {

const char* const kRemindTooltip = "Remind on WhatsApp";
const char* const kRunDone = "Done: all reminders sent.";
const char* const kNotWrittenMessage =
    "WhatsApp was opened, but the reminder couldn't be written to the activity log. Try again.";

constexpr int kSideMargin = kRowSideMargin;

// Both fonts are used for measuring in cardHeight() and for eliding and drawing in paint(); they
// must stay the same in all three or text no longer fits its line.
QFont titleFont() { return themeFont(TextStyle::title); }
QFont subtitleFont() { return themeFont(TextStyle::body); }

// Shared by sizeHint() and cardRect(), so the room a row gets and the card painted in it agree.
int cardHeight() { return twoLineRowHeight(titleFont(), subtitleFont(), kIconButtonSize, kListRowPadY); }

std::string daysText(int days)
{
    // 1 gives "1 day"; 0 and 4 give "0 days" and "4 days".
    return std::to_string(days) + " day" + (days == 1 ? "" : "s");
}

std::string owedText(const db::Order& order)
{
    // Empty means nothing is owed, and callers then leave the whole "owes" part out. With a total
    // of 5000, 4500 paid gives the text for 500, while 5000 or more paid gives an empty string, so
    // an overpaid order never shows a negative amount.
    return order.paid < order.total ? shell::formatMoney(order.total - order.paid) : std::string();
}

std::string cardSubtitle(const OrderWithCustomer& row, int days, const LastReminders& last)
{
    // The wait is in every subtitle; the other two parts are added only when they apply. An order
    // ready for 4 days, fully paid and without an entry in `last`, reads just "Ready 4 days".
    std::string out = "Ready " + daysText(days);
    if (const std::string owed = owedText(row.order); !owed.empty())
        out += " \u00B7 owes " + owed;
    if (const auto it = last.find(row.order.id); it != last.end())
        out += " \u00B7 reminded " + shell::formatLongDate(it->second);
    return out;
}

QString chipLabel(int days)
{
    // 0 lets every ready order through, so it gets words instead of a number; 7 would read
    // "Waiting 7+ days".
    return days == 0 ? QStringLiteral("All ready") : QStringLiteral("Waiting %1+ days").arg(days);
}

// The state of one run: its fixed list and how far it got.
struct ReminderRun {
    // Turns null when the page is destroyed, which is how the callbacks of a run notice that they
    // must stop.
    QPointer<QWidget> screen;
    // A plain pointer that does not notice destruction: the container has to outlive the run. It
    // is used only after `screen` was found alive.
    state::Container* container;
    std::vector<OrderWithCustomer> list;
    // Index in `list` of the order whose dialog is shown or comes next. It moves on when the step
    // is answered with skip or send, not when the dialog opens.
    std::size_t next = 0;
};

// Shows the dialog for list[next] and returns at once; the answer arrives later in the callback,
// which calls stepRun again for the following order. The callbacks hold the shared pointer by
// value, and that alone keeps the run alive between steps. When a callback ends without going on,
// the run is freed with it.
void stepRun(std::shared_ptr<ReminderRun> run)
{
    if (!run->screen)
        return;
    // Past the last order, whether it was skipped or sent. An empty list comes here on the first
    // call and shows the closing message straight away.
    if (run->next >= run->list.size()) {
        showMessage(run->screen, kRunDone);
        return;
    }
    const OrderWithCustomer& row = run->list[run->next];
    // Read anew for each step, so the days shown are right even when the run is left open for
    // long.
    const auto clock = run->container->read(clockProvider);
    // People count from 1: next = 0 in a list of 5 shows as "1 of 5".
    const int index = static_cast<int>(run->next) + 1;
    showReminderStepDialog(run->screen, index, static_cast<int>(run->list.size()), row, daysReady(row.order, *clock),
                           [run](std::optional<ReminderStep> answer) {
                               // Three ways to end quietly: the page is gone, the dialog was
                               // closed without an answer, or Stop was pressed. The screen is
                               // tested first because the code below uses it.
                               if (!run->screen || !answer || *answer == ReminderStep::stop)
                                   return;
                               const OrderWithCustomer current = run->list[run->next];
                               // Moved on before either branch, since both lead to stepRun, which
                               // would otherwise show the same order again.
                               ++run->next;
                               if (*answer == ReminderStep::skip) {
                                   stepRun(run);
                                   return;
                               }
                               // The next dialog waits until the log entry is written. After a
                               // failure sendReminder has already told the cashier, so the run
                               // just stops here.
                               sendReminder(run->screen, *run->container, current, [run](bool sent) {
                                   if (sent)
                                       stepRun(run);
                               });
                           });
}

} // namespace

// ---- The flows ----

void sendReminder(QWidget* screen, state::Container& container, const OrderWithCustomer& row,
                  std::function<void(bool sent)> done)
{
    // `done` may be an empty function, as when a single card is reminded, and calling an empty
    // std::function throws. Every outcome below goes through this wrapper.
    const auto finish = [done](bool sent) {
        if (done)
            done(sent);
    };
    // Only the two opener errors are handled here. Any other exception leaves the function before
    // `done` is called and is up to the caller's guard.
    try {
        shell::openWhatsApp(*container.read(urlOpenerProvider), row.customer.phone,
                     documents::collectionReminderMessage(row, container.read(documents::documentSettingsProvider)));
    } catch (const UrlRefused& refused) {
        showMessage(screen, std::string("WhatsApp couldn't be opened: ") + refused.what());
        finish(false);
        return;
    } catch (const UrlNotOpened& notOpened) {
        // Nothing was sent, so nothing is logged as a reminder.
        showMessage(screen, std::string("WhatsApp couldn't be opened: ") + notOpened.what());
        finish(false);
        return;
    }
    // Taken now, before the write starts, so the entry names whoever was signed in when WhatsApp
    // opened. With nobody signed in the id is none.
    const auto user = container.read(shell::currentUserProvider)->state();
    const std::optional<std::string> userId = user ? std::optional(user->id) : std::nullopt;
    auto database = container.read(db::databaseProvider);
    // The write may outlast the page, so the continuation holds a guarded pointer instead of
    // `screen` itself.
    QPointer<QWidget> page(screen);
    // The row and user id are captured by value because the caller's objects may be gone when the
    // work runs. The application object is the context, not the page: the continuation then runs
    // on the application's thread and still runs after the page was closed, so a failed write is
    // not lost.
    database->run([row, userId](sql::Connection& c) { logReminder(c, row, userId); })
        .then(QCoreApplication::instance(), [page, finish](QFuture<void> written) {
            runGuarded([&] {
                try {
                    // The future has already finished here, so this does not block; it is called
                    // to throw again whatever exception the write ended with.
                    written.waitForFinished();
                } catch (...) {
                    if (page)
                        showMessage(page, kNotWrittenMessage);
                    // `done` is told before the exception is passed on, because nothing after the
                    // throw would run. The throw then hands the error to runGuarded.
                    finish(false);
                    throw;
                }
                // The entry is written, but with the page gone the answer is still false, so a run
                // does not go on without its screen.
                finish(static_cast<bool>(page));
            });
        });
}

QDialog* showReminderStepDialog(QWidget* parent, int index, int count, const OrderWithCustomer& row, int daysWaiting,
                                std::function<void(std::optional<ReminderStep>)> done)
{
    // For the second of five orders this reads "2 of 5: " and the customer's name. The same text
    // serves as the dialog's title and its heading.
    const QString title =
        QString::fromStdString(std::to_string(index) + " of " + std::to_string(count) + ": " + row.customer.name);
    auto [dialog, result] = newAnswerDialog<ReminderStep>(parent, "reminderStepDialog", title, std::move(done));
    dialog->setFixedWidth(460);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    std::string text = "Order #" + row.order.number + ", ready for " + std::to_string(daysWaiting) + " days";
    if (const std::string owed = owedText(row.order); !owed.empty())
        text += ", owes " + owed;
    text += ".\n\nWhatsApp opens with the message written. Send it, then come back here for the next one.";
    auto* body = plainText(text, TextStyle::body, dialog);
    body->setObjectName("reminderStepText");
    col->addWidget(body);

    col->addSpacing(space::xl);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(space::sm);
    buttons->addStretch();
    auto* stop = textButton(QStringLiteral("Stop"), "stopButton", dialog);
    auto* skip = textButton(QStringLiteral("Skip"), "skipButton", dialog);
    auto* send = new QPushButton(icon("chat", ThemeRole::onPrimary), QStringLiteral("Open WhatsApp"), dialog);
    send->setObjectName("openWhatsAppButton");
    send->setProperty("vpFill", "primary");
    send->setMinimumHeight(kControlHeight);
    buttons->addWidget(stop);
    buttons->addWidget(skip);
    buttons->addWidget(send);
    col->addLayout(buttons);

    // Makes the click handler for one step. The first answer counts: once `result` holds a step, a
    // further click does nothing. The step is stored before accept(), so it is in place by the
    // time the dialog closes. `dialog` is the connections' context, so they end with it.
    const auto answerWith = [dialog, result](ReminderStep step) {
        return guarded([dialog, result, step] {
            if (result->has_value())
                return;
            *result = step;
            dialog->accept();
        });
    };
    QObject::connect(stop, &QPushButton::clicked, dialog, answerWith(ReminderStep::stop));
    QObject::connect(skip, &QPushButton::clicked, dialog, answerWith(ReminderStep::skip));
    QObject::connect(send, &QPushButton::clicked, dialog, answerWith(ReminderStep::send));

    // The usual answer has the focus, so a run can be worked through from the keyboard.
    send->setFocus();
    dialog->open();
    return dialog;
}

void remindAllOnWhatsApp(QWidget* screen, state::Container& container, std::vector<OrderWithCustomer> list)
{
    // Shared, because the run has to outlive this call: stepRun returns as soon as the first
    // dialog is open.
    auto run = std::make_shared<ReminderRun>();
    run->screen = screen;
    run->container = &container;
    run->list = std::move(list);
    stepRun(std::move(run));
}

// ---- ReminderListModel ----

void ReminderListModel::setCards(std::vector<Card> cards)
{
    // A full reset: pointers from card() and the view's current index do not survive it, so
    // callers copy what they need before anything can lead here.
    beginResetModel();
    cards_ = std::move(cards);
    endResetModel();
}

const ReminderListModel::Card* ReminderListModel::card(int row) const
{
    // The row of an invalid index is -1, so callers may pass index.row() unchecked and test for
    // null. The pointer is good only until the next setCards().
    if (row < 0 || row >= static_cast<int>(cards_.size()))
        return nullptr;
    return &cards_[static_cast<std::size_t>(row)];
}

int ReminderListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist only under the invalid root index, and a card has no children.
    return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant ReminderListModel::data(const QModelIndex& index, int role) const
{
    const Card* c = card(index.row());
    if (!index.isValid() || !c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    // Screen readers get the same title and subtitle that are painted, since the delegate draws
    // the card itself.
    case Qt::AccessibleTextRole:
        return c->title;
    case kReminderSubtitleRole:
    case Qt::AccessibleDescriptionRole:
        return c->subtitle;
    case kReminderOrderIdRole:
        return QString::fromStdString(c->row.order.id);
    default:
        return {};
    }
}

// ---- ReminderCardDelegate ----

ReminderCardDelegate::ReminderCardDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

QRect ReminderCardDelegate::cardRect(const QRect& row)
{
    // sizeHint() makes a row taller than its card by kListCardGap. Moving the card down by half of
    // that splits the gap above and below, so neighbouring cards are a whole gap apart.
    return centredColumn(row, cardHeight()).translated(0, kListCardGap / 2);
}

QRect ReminderCardDelegate::buttonRect(const QRect& row)
{
    const QRect card = cardRect(row);
    // QRect::right() is left + width - 1, hence the + 1 to reach the true edge. For a card at left
    // 0, 400 wide, the edge is 400; with a padding of 16 and a button of 40 the button would start
    // at 400 - 8 - 40 = 352.
    return QRect(card.right() + 1 - kListRowPadX / 2 - kIconButtonSize,
                 card.top() + (card.height() - kIconButtonSize) / 2, kIconButtonSize, kIconButtonSize);
}

QSize ReminderCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Does not depend on the index. The view's uniform item sizes rely on that, so a card of
    // varying height would need that setting turned off.
    return {rowWidth(*view_), cardHeight() + kListCardGap};
}

void ReminderCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = currentAppTheme().colors;
    const QRect card = cardRect(option.rect);
    const QRect button = buttonRect(option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so that the 1 pixel outline falls within whole pixels and is not cut
    // at the card's edge.
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p->fillPath(shape, c.surfaceContainerLow);
    p->setPen(QPen(c.outlineVariant, 1));
    p->drawPath(shape);
    // Painted over the fill but under the text and icon, which keep their full colour. An invalid
    // colour means that this state has no wash.
    if (const QColor wash = rowWash(option.state, 0.05, 0.10); wash.isValid())
        p->fillPath(shape, wash);

    const int textLeft = card.left() + kListRowPadX;
    // The text ends 8 pixels before the button. In a very narrow window the difference could fall
    // below zero, so it is held at 0.
    const int textWidth = std::max(0, button.left() - 8 - textLeft);
    const TwoLines lines = twoLines(card, textLeft, textWidth, titleFont(), subtitleFont());
    p->setFont(titleFont());
    p->setPen(c.onSurface);
    p->drawText(lines.first, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                elidedLine(titleFont(), index.data(Qt::DisplayRole).toString(), textWidth));
    p->setFont(subtitleFont());
    p->setPen(c.onSurfaceVariant);
    p->drawText(lines.second, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                elidedLine(subtitleFont(), index.data(kReminderSubtitleRole).toString(), textWidth));

    // The button is not a widget, only a painted area, so its hover look is worked out from the
    // pointer at each paint.
    if (pointerOn(*view_, option, button)) {
        QColor hover = c.primary;
        hover.setAlphaF(0.12);
        paintButtonWash(*p, button, hover);
    }
    paintIcon(*p, "chat", QRectF(button).adjusted(8, 8, -8, -8), c.primary);
    p->restore();
}

bool ReminderCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // The button lies inside the row, so a pointer on it is in both areas; its own tip is
        // listed ahead of the row's.
        const QRect button = buttonRect(option.rect);
        // A title or subtitle cut short shows whole.
        const QString whole = index.data(Qt::DisplayRole).toString() + "\n" + index.data(kReminderSubtitleRole).toString();
        if (showRowTip(*event, view->viewport(), {{button, kRemindTooltip, button}, {option.rect, whole, option.rect}}))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- ReminderListView ----

ReminderListView::ReminderListView(QWidget* parent)
    : kit::ListViewWithRoom(parent), model_(new ReminderListModel(this))
{
    setUpPaintedList(*this);
    setBottomRoom(kFloatingButtonRoom);
    // Lets the view measure one row for all of them.
    setUniformItemSizes(true);
    // The list is reached with Tab; a click on a card acts on it without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    setModel(model_);
    setItemDelegate(new ReminderCardDelegate(this));
}

void ReminderListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, to finish its own handling of the press before a callback can
    // open a page or change the list.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Below the last card indexAt() gives an invalid index, for which card() returns null.
    const auto* card = model_->card(index.row());
    if (!card)
        return;
    const QRect row = visualRect(index);
    // Copied: the call may reset the model.
    const OrderWithCustomer picked = card->row;
    // Tested before the card, which contains the button; the other way round a click on the button
    // would open the order. The rectangles are those paint() uses, and a click in the gap between
    // cards hits neither.
    if (ReminderCardDelegate::buttonRect(row).contains(pos)) {
        if (onRemind)
            onRemind(picked);
    } else if (ReminderCardDelegate::cardRect(row).contains(pos) && onOpen) {
        onOpen(picked);
    }
}

void ReminderListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The hand shows only over the card itself, not over the gap around it, matching where a click
    // does something.
    viewport()->setCursor(index.isValid() && ReminderCardDelegate::cardRect(visualRect(index))
                                                 .contains(event->position().toPoint())
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
    // Moving on or off the button within one card does not change the hovered row, so the repaint
    // is asked for here to keep the button's wash up to date.
    viewport()->update();
}

void ReminderListView::keyPressEvent(QKeyEvent* event)
{
    const auto* card = model_->card(currentIndex().row());
    if (card && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // Copied for the same reason as on a click: the action may replace the cards that `card`
        // points into.
        const OrderWithCustomer picked = card->row;
        const auto& action = event->key() == Qt::Key_Space ? onRemind : onOpen;
        if (action)
            action(picked);
        // Taken even when no callback is set, so these keys do not reach the base class while a
        // card is current.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// ---- RemindersScreen ----

RemindersScreen::RemindersScreen(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), context_(context), container_(context.container)
{
    setObjectName("remindersScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    addPageTitleBar(this, outer, QStringLiteral("Remind customers"));

    auto* chipScroll = new ChipScrollRow(QStringLiteral("waitChips"), this);
    chipRow_ = chipScroll;
    chipScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* strip = new QWidget;
    auto* chipLayout = new QHBoxLayout(strip);
    chipLayout->setContentsMargins(kSideMargin, space::xs, kSideMargin, space::sm);
    chipLayout->setSpacing(space::sm);
    for (int days : kReminderWaitChoices) {
        auto* chip = new kit::Chip(chipLabel(days), QStringLiteral("chip_%1").arg(days), strip);
        // The click only sets the value; rebuild() then checks exactly the matching chip, so
        // clicking the chosen chip again leaves it chosen.
        connect(chip, &QPushButton::clicked, this, guarded([this, days] { setMinDaysWaiting(days); }));
        chipLayout->addWidget(chip);
        chips_.emplace_back(days, chip);
    }
    chipLayout->addStretch();
    chipScroll->setWidget(strip);
    // Measured after the chips are in the strip, since its size hint comes from them.
    chipScroll->setFixedHeight(strip->sizeHint().height() + 8);
    outer->addWidget(chipScroll);

    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName("remindersBody");
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder_, 1);

    // The list and the empty note are made once and swapped by showBody(), so the same list view
    // serves every rebuild.
    list_ = new ReminderListView(bodyHolder_);
    list_->setObjectName("reminderList");
    list_->setAccessibleName(QStringLiteral("Ready orders"));
    list_->onRemind = [this](const OrderWithCustomer& row) { runGuarded([&] { remind(row); }); };
    list_->onOpen = [this](const OrderWithCustomer& row) {
        runGuarded([&] { openOrderPage(context_, {.orderId = row.order.id}); });
    };
    list_->hide();

    empty_ = emptyListNote(QStringLiteral("No clothes waiting that long."), "remindersEmpty", "remindersEmptyText",
                           bodyHolder_);

    // A child of the page and not of any layout: it floats over the body and is placed by
    // rebuild().
    remindAll_ = new FloatingButton(QStringLiteral("campaign"), QString(), this);
    remindAll_->setObjectName("remindAllButton");
    remindAll_->hide();
    connect(remindAll_, &QAbstractButton::clicked, this, guarded([this] { remindAll(); }));

    // Comes last because rebuild() uses the chips, both bodies, the button and the scheduler
    // itself. The first build is called directly below, under the same guard as the later ones.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { rebuild(); }); });
    runScreenGuarded([this] { rebuild(); });
}

void RemindersScreen::setMinDaysWaiting(int days)
{
    // Each allowed value has a chip; any other would leave the page filtered with no chip checked.
    if (std::find(kReminderWaitChoices.begin(), kReminderWaitChoices.end(), days) == kReminderWaitChoices.end())
        return;
    minDaysWaiting_ = days;
    rebuild();
}

void RemindersScreen::remind(const OrderWithCustomer& row)
{
    sendReminder(this, container_, row);
}

void RemindersScreen::remindAll()
{
    // An empty run would announce at once that all reminders were sent. The selection is passed by
    // value, so a rebuild during the run does not change its list.
    if (!selection_.empty())
        remindAllOnWhatsApp(this, container_, selection_);
}

void RemindersScreen::rebuild()
{
    for (auto& [days, chip] : chips_)
        chip->setChecked(days == minDaysWaiting_);

    // Orders and reminders are watched, so a change in either builds the page again; the clock is
    // only read.
    const auto& ready = scheduler_->watch(orderSearchProvider(readyOrdersKey()));
    const auto& lastValue = scheduler_->watch(lastReminderProvider);
    // Must be declared before `last`, which may refer to it. Until the reminders have loaded, the
    // cards are shown without their "reminded" part.
    const LastReminders none;
    const LastReminders& last = lastValue.hasValue() ? lastValue.value() : none;
    const auto clock = container_.read(clockProvider);

    // Cleared up front because the function below runs only when there are orders to show. While
    // they load or after an error the selection stays empty and the floating button hidden.
    selection_.clear();
    QWidget* view = asyncValueView(
        ready,
        [&](const std::vector<OrderWithCustomer>& rows) -> QWidget* {
            // Set before the cards are made, so the list, selection() and the button's count all
            // come from the same orders.
            selection_ = ordersWaitingAtLeast(rows, minDaysWaiting_, *clock);
            if (selection_.empty())
                return empty_;
            std::vector<ReminderListModel::Card> cards;
            cards.reserve(selection_.size());
            for (const auto& row : selection_) {
                ReminderListModel::Card card;
                card.row = row;
                card.title = QString::fromStdString("#" + row.order.number + "  " + row.customer.name);
                card.subtitle = QString::fromStdString(cardSubtitle(row, daysReady(row.order, *clock), last));
                cards.push_back(std::move(card));
            }
            list_->cardModel()->setCards(std::move(cards));
            return list_;
        },
        bodyHolder_);
    showBody(view);

    remindAll_->setVisible(!selection_.empty());
    remindAll_->setText(QStringLiteral("Remind all (%1)").arg(selection_.size()));
    remindAll_->setAccessibleName(remindAll_->text());
    // After the text, whose length changes with the count, so the button is placed with its new
    // label.
    remindAll_->placeInCorner();
}

void RemindersScreen::showBody(QWidget* widget)
{
    // `list_` and `empty_` are named as the bodies that are used again, unlike a loading or error
    // view made for one rebuild.
    replaceBody(bodyLayout_, body_, widget, {list_, empty_});
    // The button and the body overlap, so it is put back on top after each swap.
    remindAll_->raise();
}

void openReminders(const shell::ui::ScreenContext& context)
{
    // The page is made only once a navigator is there to take it, so none is left without an
    // owner.
    if (auto* nav = navigator())
        nav->push(new RemindersScreen(context));
}

} // namespace vp::orders::ui
