#pragma once

// The page that reminds customers to collect clothes that are ready: the orders waiting at
// least a chosen number of days, one WhatsApp reminder at a time or a run over all of them.

#include "orders/collection_reminders.h"
#include "orders/order_details.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include "kit/list_view_with_room.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace vp::kit {
class FloatingButton;
}

namespace vp::orders::ui {

// ---- The flows ----

// Opens WhatsApp with the order's collection reminder, then writes the "reminder" entry for the
// signed-in user. `done` gets true once the entry is written, false when WhatsApp could not be
// opened, the entry could not be written (the cashier is told either way) or `screen` went.
void sendReminder(QWidget* screen, state::Container& container, const OrderWithCustomer& row,
                  std::function<void(bool sent)> done = {});

enum class ReminderStep { stop, skip, send };

// One step of a run: "i of n: name", the wait and what is owed, Stop, Skip and Open WhatsApp.
// Escape or closing it leaves no answer. Deletes itself once closed.
QDialog* showReminderStepDialog(QWidget* parent, int index, int count, const OrderWithCustomer& row, int daysWaiting,
                                std::function<void(std::optional<ReminderStep>)> done);

// Goes through the list as it is now, one step dialog per order, while `screen` stays. Stop,
// a closed dialog or a reminder that failed ends the run with no message; after the last order
// "Done: all reminders sent.".
void remindAllOnWhatsApp(QWidget* screen, state::Container& container, std::vector<OrderWithCustomer> list);

// ---- The list ----

enum ReminderListRole {
    kReminderSubtitleRole = Qt::UserRole + 1, // "Ready 4 days · owes ₦500 · reminded 3 February 2026"
    kReminderOrderIdRole,
};

class ReminderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Card {
        OrderWithCustomer row;
        QString title;
        QString subtitle;
    };
    using QAbstractListModel::QAbstractListModel;

    void setCards(std::vector<Card> cards);
    const Card* card(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Card> cards_;
};

// One order as a card: the title, the subtitle under it, the round chat button at its end.
class ReminderCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ReminderCardDelegate(QListView* view);

    // Where the card and its chat button sit within a row's rectangle.
    static QRect cardRect(const QRect& row);
    static QRect buttonRect(const QRect& row);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QListView* view_;
};

// The cards. A click on the chat button reminds, anywhere else on the card opens the order;
// Enter opens the current card, Space reminds it. Room is kept under the last card for the
// floating button.
class ReminderListView : public kit::ListViewWithRoom {
    Q_OBJECT
public:
    explicit ReminderListView(QWidget* parent = nullptr);

    ReminderListModel* cardModel() const { return model_; }

    std::function<void(const OrderWithCustomer&)> onRemind;
    std::function<void(const OrderWithCustomer&)> onOpen;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ReminderListModel* model_;
};

// ---- The page ----

class RemindersScreen : public QWidget {
    Q_OBJECT
public:
    explicit RemindersScreen(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    int minDaysWaiting() const { return minDaysWaiting_; }
    // One of kReminderWaitChoices; anything else is ignored.
    void setMinDaysWaiting(int days);

    // The orders shown now, the longest wait first.
    const std::vector<OrderWithCustomer>& selection() const { return selection_; }

    // The chat button of one card and the floating button.
    void remind(const OrderWithCustomer& row);
    void remindAll();

private:
    void rebuild();
    void showBody(QWidget* widget);

    const shell::ui::ScreenContext context_;
    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    int minDaysWaiting_ = kDefaultMinDaysWaiting;
    std::vector<OrderWithCustomer> selection_;

    QWidget* chipRow_;
    std::vector<std::pair<int, QPushButton*>> chips_;
    QWidget* bodyHolder_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    ReminderListView* list_;
    QWidget* empty_;
    kit::FloatingButton* remindAll_;
};

// Pushes a new RemindersScreen on the program's page stack; nothing without one.
void openReminders(const shell::ui::ScreenContext& context);

} // namespace vp::orders::ui
