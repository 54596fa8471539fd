#pragma once
// The New order page: builds a new order, or adds items to an order that already exists. It
// owns the order being built and the providers' values as last read, lays out its parts (each a
// NewOrderSection), rebuilds them once per turn of the event loop after any change, and saves,
// keeps or discards the order when asked.
#include "counter/draft_autosave.h"
#include "counter/new_order_state.h"
#include "counter/order_drafts.h"
#include "counter/ui/new_order_page_context.h"
#include "database/app_database.h"
#include "orders/order_details.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include "kit/navigator.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vp::shell::ui {
struct ScreenContext;
}
namespace vp::counter::ui {

class NewOrderSection;

// What the page is opened with; every field may be left out.
struct NewOrderStart {
    std::optional<db::Customer> customer; // the customer to start with
    bool sellPackage = false;             // open "Sell a package" once the page shows
    std::optional<OrderDraft> draft;      // an unfinished order to resume
    // An order to add items to: the page then adds lines to it instead of building a new one.
    std::optional<orders::OrderDetails> addTo;
    // Adding items: told the ids of the new lines once they are stored, as the page closes.
    std::function<void(const std::vector<std::string>&)> itemsAdded;
};

// Pushes a New order page over the current page and returns at once.
void openNewOrder(const shell::ui::ScreenContext& context, std::optional<db::Customer> customer,
                  bool sellPackage = false);

// Where the page's width splits it into two columns.
inline constexpr int kTwoColumnWidth = 900;
// The width of the items panel's column in the two-column layout.
inline constexpr int kItemsPanelWidth = 400;

inline constexpr const char* kSaveFailedText =
    "The order couldn't be saved. Nothing is lost: tap Save again. If it keeps happening, use More → Report a "
    "problem.";
inline constexpr const char* kKeptAsDraftText = "Kept as a draft. Open New order to finish it.";
inline constexpr const char* kDraftNotKeptText = "The order couldn't be kept as a draft. Nothing is lost: try again.";

// The label of the save bar's button.
std::string saveBarLabel(const NewOrderScreenState& state, const CounterInputs& inputs);

// The leave dialog's title and text.
std::string leaveDialogTitle(const NewOrderScreenState& state, const std::optional<orders::OrderDetails>& addTo);
std::string leaveDialogText(const NewOrderScreenState& state, const CounterInputs& inputs);

class NewOrderScreen : public QWidget, public kit::LeaveGuard {
    Q_OBJECT
public:
    NewOrderScreen(const shell::ui::ScreenContext& screenContext, NewOrderStart start, QWidget* parent = nullptr);
    ~NewOrderScreen() override;

    // The order being built and what the rules read besides it. Whoever changes the state
    // calls changed() afterwards.
    NewOrderScreenState& orderState() { return state_; }
    const CounterInputs& inputs() const { return inputs_; }
    const NewOrderPageContext& pageContext() const { return *context_; }
    // What the page was opened with: the registry through which it opens other features' screens.
    const shell::ui::ScreenContext& screenContext() const { return screenContext_; }
    // Rebuilds the page once, at the next turn of the event loop, however often it is called.
    void changed();

    // What "Save" does: refuses what may not be saved, else stores the order.
    void saveOrderSafely();
    // Any attempt to go back: leaves at once when nothing would be lost, else asks first.
    void attemptBack();
    // Escape and the back arrow: true when nothing would be lost, else the leave dialog opens.
    bool mayLeaveNow() override;
    // Puts the cursor where an order starts: in the customer field while no customer is chosen,
    // else in the item search, else on the item tiles. The page does it each time it opens,
    // and again when the customer field goes with the cursor in it.
    void focusStart();

    bool isTwoColumns() const { return twoColumns_; }
    int rebuildCount() const { return rebuilds_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLeftColumn();
    void buildItemsPanel();
    void rebuildNow();
    void refreshInputs();
    void showSaveBar();
    void applyWidth();
    void autosave();
    void confirmLeave();
    void keepAsDraft();
    void discard();
    void saveNew();
    void addItems();
    void saveFailed(std::exception_ptr error);
    // Puts a page resuming `draft` in place of this one. An empty page goes without a trace; one
    // with lines leaves its own draft behind as it closes, to be resumed from the list in turn.
    void openDraft(const OrderDraft& draft);
    // Leaves the page; returns where a message shows once it is gone.
    QWidget* closePage();
    // Puts the saved order's page in place of this one (closes it when it is not the top page
    // of the program's page stack); returns where a message shows.
    QWidget* replaceWithSavedOrder(const std::string& orderId);
    void startWithDraftCustomer(const std::string& customerId);

    const shell::ui::ScreenContext screenContext_;
    state::Container& container_;
    NewOrderStart start_;
    // Kept for the life of the page: the inputs point at the clock, and the disposal's last
    // draft write needs the database after the container has let go of it.
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<db::AppDatabase> database_;
    NewOrderScreenState state_;
    CounterInputs inputs_;
    std::unique_ptr<NewOrderPageContext> context_;
    state::RebuildScheduler* scheduler_ = nullptr;
    QtAutosaveTimer autosaveTimer_;
    std::optional<std::string> watchedCustomerId_;
    bool rebuildPending_ = false;
    bool sellPackagePending_ = false;
    bool leaveDialogOpen_ = false;
    bool twoColumns_ = false;
    bool shownOnce_ = false;
    // The page opened before there was anything to put the cursor in (the tiles still loading):
    // the start is looked for again after each rebuild, while nobody put the cursor elsewhere.
    bool startPending_ = false;
    int rebuilds_ = 0;

    QLabel* title_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* leftScroll_ = nullptr;
    QWidget* divider_ = nullptr;
    QScrollArea* panelScroll_ = nullptr;
    QScrollArea* oneScroll_ = nullptr;
    QVBoxLayout* leftHolder_ = nullptr;
    QVBoxLayout* panelHolder_ = nullptr;
    QVBoxLayout* oneHolder_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* orderCard_ = nullptr;
    // The item grid's part: when the customer's part above it changes height, the column
    // scrolls by as much, so the tiles stay under the pointer.
    QWidget* itemGridSlot_ = nullptr;
    // The parts in the order they are rebuilt: the left column's top to bottom, then the items
    // panel's. Parts that make controls as they show keep them in the keyboard's order so.
    std::vector<NewOrderSection*> sections_;

    QPushButton* saveButton_ = nullptr;

    // From a change of the customer made while the pointer is over the column, for
    // kGridHoldMs, the column scrolls by as much as the grid moves within it (as far as the
    // column scrolls).
    static constexpr int kGridHoldMs = 1500;
    void holdGridWhileTheCustomerChanges();
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::string gridCustomerId_;
    bool gridHeld_ = false;
    int gridHolds_ = 0;
};

} // namespace vp::counter::ui
