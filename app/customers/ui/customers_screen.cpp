/*
 * Shows a searchable customer list: the text in the search field picks a provider, and the state
 * of its result decides which widget fills the body. The list and the "No customers yet" note are
 * built once and used again, while asyncValueView() supplies the views for loading and failure.
 * rebuild() runs at the start, on each change of the text and whenever the scheduler asks, and
 * keeps one search watched at a time.
 */
#include "customers/ui/customers_screen.h"

#include "customers/customer_providers.h"
#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_list_view.h"
#include "shell/error_hooks.h"
#include "kit/shortcut_keys.h"
#include "kit/body_slot.h"
#include "kit/async_value_view.h"
#include "kit/centred_row.h"
#include "kit/empty_list_note.h"
#include "kit/floating_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/tab_page_title.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;
using shell::runScreenGuarded;

namespace {


} // namespace

CustomersScreen::CustomersScreen(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("customersScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title = new TabPageTitle(QStringLiteral("Customers"), this);
    outer->addWidget(
        centredRow(title, this, QMargins(space::xxl, kTabPageTitleTop, space::xxl, space::sm), kBodyMaxWidth));

    search_ = new QLineEdit;
    search_->setObjectName("customerSearch");
    search_->setAccessibleName(QStringLiteral("Name or phone"));
    search_->setPlaceholderText(QStringLiteral("Name or phone"));
    kit::markSearchField(search_);
    search_->setMinimumHeight(kFieldHeight);
    search_->setClearButtonEnabled(true);
    search_->addAction(icon("search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    outer->addWidget(centredRow(search_, this, QMargins(space::xxl, space::xs, space::xxl, space::sm), kBodyMaxWidth));

    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName("customersBody");
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder_, 1);

    list_ = new CustomerListView(bodyHolder_);
    list_->setObjectName("customerList");
    list_->setAccessibleName(QStringLiteral("Customers"));
    // Leaves space under the last row, so it can be scrolled clear of the floating button.
    list_->setBottomRoom(kFloatingButtonRoom);
    // Hidden until a result says whether the list or the note belongs in the body.
    list_->hide();

    empty_ = emptyListNote(QStringLiteral("No customers yet"), "customersEmpty", "customersEmptyText", bodyHolder_);

    addButton_ = new FloatingButton(QStringLiteral("person_add"), QStringLiteral("Add customer"), this);
    addButton_->setObjectName("addCustomerButton");
    addButton_->setAccessibleName(QStringLiteral("Add customer"));
    // The list watches the table, so the new customer shows without being passed on.
    connect(addButton_, &QAbstractButton::clicked, this,
            guarded([this] { openCustomerDialog(this, container_, std::nullopt, {}, {}); }));

    // rebuild() and showBody() use the field, the list, the note and the add button, so these must
    // all exist before the first call below.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { rebuild(); }); });
    connect(search_, &QLineEdit::textChanged, this, guarded([this] { runScreenGuarded([this] { rebuild(); }); }));
    runScreenGuarded([this] { rebuild(); });
    addButton_->placeInCorner();
}

void CustomersScreen::rebuild()
{
    const std::string text = search_->text().toStdString();
    // Moving to another text lets the last one's query go once this screen no longer shows it.
    if (watching_ && text != watchedText_)
        scheduler_->unwatch(customerSearchProvider(watchedText_));
    watchedText_ = text;
    // An empty text is a search too, so watchedText_ alone can't tell whether anything is watched
    // yet; this flag does.
    watching_ = true;
    // Typing "an" and then "ann" ends the watch on "an" and starts one on "ann"; a rebuild with
    // the text unchanged keeps to the same provider.
    const CustomerSearchValue& found = scheduler_->watch(customerSearchProvider(text));

    // A new text's list is on its way: the last list stays rather than a spinner per keystroke.
    if (found.isLoading() && (body_ == list_ || body_ == empty_))
        return;
    // A loading result gets this far only when neither the list nor the note is on screen, as on
    // the first draw or after a failure.
    QWidget* view = asyncValueView(
        found,
        [&](const std::vector<db::Customer>& customers) -> QWidget* {
            // The model is filled even when the result is empty, so the hidden list keeps no rows
            // from an earlier search.
            list_->customerModel()->setCustomers(customers);
            return customers.empty() ? empty_ : list_;
        },
        bodyHolder_);
    showBody(view);
}

void CustomersScreen::showBody(QWidget* widget)
{
    // The list and the note are named here because later rebuilds show these same two widgets
    // again.
    replaceBody(bodyLayout_, body_, widget, {list_, empty_});
    // Keeps the button above the body it overlaps, where it can be seen and clicked.
    addButton_->raise();
}

} // namespace vp::customers::ui
