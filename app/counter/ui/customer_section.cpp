/*
 * Draws the customer part of the New order page: either the search with unfinished orders and
 * matches, or the card of the chosen customer. The page's state decides which; handlers change
 * that state and call changed(), and rebuild() brings the widgets in line with it. Drafts and
 * matches come in through provider watches, are kept in drafts_ and results_, and are drawn again
 * only when their rows would differ. Repeating the last order reads the database asynchronously,
 * then works through the steps in turn and stops for a dialog at each weighed item.
 */
#include "counter/ui/customer_section.h"

#include "counter/item_lines.h"

#include "counter/order_checks.h"
#include "counter/packages_panel.h"
#include "counter/unfinished_orders.h"
#include "counter/ui/counter_flows.h"
#include "counter/ui/weight_dialog.h"
#include "customers/ui/routes.h"
#include "database/database_providers.h"
#include "platform/while_alive.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/problem_log.h"
#include "kit/shortcut_keys.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::counter::ui {

using kit::ThemeRole;

namespace {

// The customer dialog, through the page; nothing opens where the program offers none.
void openCustomerForm(const NewOrderPageContext& page, customers::ui::CustomerForm form)
{
    // The callable may be empty, and calling an empty std::function would throw.
    if (page.openCustomerForm)
        page.openCustomerForm(std::move(form));
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Containers that are refilled later must get their layout here, because the refilling code casts
// w->layout() to QVBoxLayout without a check.
QVBoxLayout* column(QWidget* w, int spacing)
{
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

// Deleting a child widget also takes it out of the layout, which itself stays for the next
// filling. Only direct children are listed: a deeper search would also return widgets that die
// with their parent, and they would then be deleted twice.
void clearLayout(QWidget* w)
{
    for (auto* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
}

QFrame* line(QWidget* parent)
{
    auto* d = new QFrame(parent);
    d->setFrameShape(QFrame::HLine);
    d->setFixedHeight(1);
    // The colour ends up as plain text in the style sheet, so it is looked up inside the callback,
    // from the theme that is current when the callback runs.
    kit::followTheme(d, [d] {
        d->setStyleSheet("background: " + kit::cssColour(kit::currentAppTheme().colors.outlineVariant) + "; border: none;");
    });
    return d;
}

kit::ClampedText* oneLine(const std::string& text, kit::TextStyle style, QWidget* parent, bool muted = false)
{
    kit::ClampedText::Run run{qs(text), kit::themeFont(style, parent->font()), std::nullopt};
    if (muted)
        run.colour = kit::TextRole::onSurfaceVariant;
    return new kit::ClampedText({run}, 1, parent);
}

// The card's round avatar: a person on the primary container colour.
class PersonAvatar : public QWidget {
public:
    explicit PersonAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(kit::kAvatarSize, kit::kAvatarSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colours are read at each painting and not stored, so a repaint is enough to show a
        // new theme.
        const auto& c = kit::currentAppTheme().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.primaryContainer);
        p.drawEllipse(rect());
        kit::paintIcon(p, "person", QRectF(kit::space::sm, kit::space::sm, kit::kIconSize, kit::kIconSize), c.onPrimaryContainer);
    }
};

// A tick box drawn like the rest of the kit: an outlined square, filled with the primary colour
// and a check mark while ticked.
class TickBox : public QAbstractButton {
public:
    // QAbstractButton brings no look or size of its own. The 40 pixel square is the area that can
    // be clicked, larger than the box drawn in it, and being checkable is what makes a click
    // toggle it.
    explicit TickBox(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = kit::currentAppTheme().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::overlay(c.surfaceContainerLow, c.onSurface, 0.08));
            p.drawEllipse(rect());
        }
        // The box is centred in the fixed size from the constructor: 11 + 18 + 11 = 40. Change one
        // and the other has to follow.
        const QRectF box(11, 11, 18, 18);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawRoundedRect(box, 2, 2);
            kit::paintIcon(p, "check", box.adjusted(1, 1, -1, -1), c.onPrimary);
        } else {
            // A pen 2 pixels wide paints one pixel to each side of its path, so drawing one pixel
            // further in keeps the outline within the same square that the ticked box fills.
            p.setPen(QPen(c.onSurfaceVariant, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

SectionRow::SectionRow(std::string iconName, QString title, QString subtitle, QWidget* parent)
    : QAbstractButton(parent), iconName_(std::move(iconName)), title_(std::move(title)), subtitle_(std::move(subtitle))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The texts are painted by hand and not held by labels, so assistive tools learn them only
    // from this name.
    setAccessibleName(subtitle_.isEmpty() ? title_ : title_ + ", " + subtitle_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Separate from the keyboard focus: result rows never take the focus, so this mark shows which one
// Enter will choose while the cursor stays in the search field.
void SectionRow::setHighlighted(bool on)
{
    if (highlighted_ == on)
        return;
    highlighted_ = on;
    update();
}

// Painted text does not know about child widgets, so a row that carries a button at its right end
// reserves the room here. Draft rows reserve 44 pixels for their Discard button.
void SectionRow::setTrailingSpace(int pixels)
{
    trailing_ = pixels;
    update();
}

// The height is binding, since the constructor sets a fixed vertical size policy: 48 pixels for
// one line, 60 with a subtitle.
QSize SectionRow::sizeHint() const
{
    return QSize(200, subtitle_.isEmpty() ? 48 : 60);
}

void SectionRow::paintEvent(QPaintEvent*)
{
    const auto& c = kit::currentAppTheme().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (highlighted_ || isDown() || underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::overlay(c.surfaceContainerLow, c.onSurface, isDown() ? 0.12 : 0.08));
        p.drawRoundedRect(rect(), 8, 8);
    }
    kit::paintIcon(p, iconName_, QRectF(kit::space::md, height() / 2.0 - kit::kIconSize / 2, kit::kIconSize, kit::kIconSize),
                   c.onSurfaceVariant);
    const int left = 52;
    // A row 300 pixels wide with 44 reserved leaves 300 - 52 - 44 = 204 for text, less the right
    // margin. A very narrow row gives 0 and not a negative width.
    const int width = std::max(0, this->width() - left - kit::space::md - trailing_);
    const QFont titleFont = kit::themeFont(kit::TextStyle::body, font());
    const QFontMetrics tm(titleFont);
    p.setFont(titleFont);
    p.setPen(c.onSurface);
    // Names are user text: drawn as typed, cut with "…" when they do not fit.
    if (subtitle_.isEmpty()) {
        p.drawText(QRect(left, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   tm.elidedText(title_, Qt::ElideRight, width));
        return;
    }
    const QFont subFont = kit::themeFont(kit::TextStyle::small, font());
    const QFontMetrics sm(subFont);
    // Centres both lines and their 2 pixel gap as one block. In a row 60 high with lines of 20 and
    // 16, the top is (60 - 20 - 16 - 2) / 2 = 11, which leaves 11 below as well.
    const int top = (height() - tm.height() - sm.height() - 2) / 2;
    p.drawText(QRect(left, top, width, tm.height()), Qt::AlignLeft | Qt::TextSingleLine,
               tm.elidedText(title_, Qt::ElideRight, width));
    p.setFont(subFont);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(left, top + tm.height() + 2, width, sm.height()), Qt::AlignLeft | Qt::TextSingleLine,
               sm.elidedText(subtitle_, Qt::ElideRight, width));
}

// ---------------------------------------------------------------------------------------------

CustomerSection::CustomerSection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("customerSection");
    auto* col = column(this, kit::space::md);
    // Both parts are built before the watch below is set up, because its callback draws into their
    // widgets.
    buildSearchPart();
    buildCard();
    col->addWidget(searchPart_);
    col->addWidget(card_);

    // The watch takes care of later changes, and the read after it picks up a list that is already
    // there. That read draws nothing, as rebuild() does so. A value that holds no list counts as
    // no drafts.
    draftsWatch_ = page.container.listen(orderDraftsProvider, std::function<void(const OrderDraftsValue&)>(
                                                                  [this](const OrderDraftsValue& value) {
                                                                      const auto* list = value.valueOrNull();
                                                                      drafts_ = list ? *list : std::vector<OrderDraft>{};
                                                                      shell::runGuarded([this] { showDrafts(); });
                                                                  }));
    if (const auto* list = page.container.read(orderDraftsProvider).valueOrNull())
        drafts_ = *list;
}

CustomerSection::~CustomerSection() = default;

void CustomerSection::buildSearchPart()
{
    searchPart_ = new QWidget(this);
    searchPart_->setObjectName("customerSearchPart");
    auto* col = column(searchPart_, kit::space::sm);

    draftRows_ = new QWidget;
    draftRows_->setObjectName("unfinishedOrderRows");
    column(draftRows_, 0);
    draftsCard_ = new kit::SectionCard(std::string("Unfinished orders"), draftRows_, nullptr, searchPart_);
    draftsCard_->setObjectName("unfinishedOrdersCard");
    col->addWidget(draftsCard_);

    search_ = new QLineEdit(searchPart_);
    search_->setObjectName("customerSearchField");
    search_->setPlaceholderText("Customer phone or name");
    kit::markSearchField(search_);
    search_->setAccessibleName("Customer phone or name");
    search_->setMinimumHeight(48);
    search_->addAction(kit::icon("person_search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    search_->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so showSearchPart() can write
    // into the field without starting another rebuild. The highlight is dropped because it is an
    // index into the matches of the earlier text.
    connect(search_, &QLineEdit::textEdited, this, shell::guarded([this](const QString& text) {
                page().state.customerSearch = text.toStdString();
                highlighted_ = -1;
                page().changed();
            }));
    col->addWidget(search_);

    resultRows_ = new QWidget(searchPart_);
    resultRows_->setObjectName("customerResultRows");
    column(resultRows_, 0);
    col->addWidget(resultRows_);
}

void CustomerSection::buildCard()
{
    // The card is built once without any customer data; showCard() fills in the texts and decides
    // which parts are visible.
    auto* inner = new QWidget;
    auto* col = column(inner, kit::space::sm);
    card_ = new kit::SectionCard(std::nullopt, inner, nullptr, this);
    card_->setObjectName("customerCard");

    auto* row = new QHBoxLayout;
    row->setSpacing(kit::space::md);
    avatar_ = new PersonAvatar(inner);
    row->addWidget(avatar_, 0, Qt::AlignTop);
    auto* texts = new QWidget(inner);
    auto* textCol = column(texts, 2);
    nameText_ = oneLine("", kit::TextStyle::title, texts);
    nameText_->setObjectName("customerCardName");
    phoneText_ = oneLine("", kit::TextStyle::body, texts, true);
    phoneText_->setObjectName("customerCardPhone");
    prefersText_ = oneLine("", kit::TextStyle::body, texts, true);
    prefersText_->setObjectName("customerCardPrefers");
    static_cast<kit::ClampedText*>(prefersText_)->setMaxLines(2);
    textCol->addWidget(nameText_);
    textCol->addWidget(phoneText_);
    textCol->addWidget(prefersText_);
    row->addWidget(texts, 1);

    // Two buttons for one action, a wide one with text and a narrow icon. applyWidth() shows one
    // of them at most.
    repeatText_ = kit::textButton("Repeat last", "repeatLastButton", inner);
    repeatText_->setIcon(kit::icon("replay", ThemeRole::primary));
    repeatText_->setToolTip("Repeat last order");
    connect(repeatText_, &QPushButton::clicked, this, shell::guarded([this] { repeatLastOrder(); }));
    row->addWidget(repeatText_, 0, Qt::AlignTop);
    repeatIcon_ = kit::iconButton("replay", "Repeat last order", "repeatLastIconButton", inner);
    connect(repeatIcon_, &QToolButton::clicked, this, shell::guarded([this] { repeatLastOrder(); }));
    row->addWidget(repeatIcon_, 0, Qt::AlignTop);
    change_ = kit::iconButton("close", "Change customer", "changeCustomerButton", inner);
    connect(change_, &QToolButton::clicked, this, shell::guarded([this] { changeCustomer(); }));
    row->addWidget(change_, 0, Qt::AlignTop);
    col->addLayout(row);

    addAddress_ = kit::textButton("No address saved. Add one", "addAddressButton", inner);
    addAddress_->setIcon(kit::icon("add_location", ThemeRole::primary));
    connect(addAddress_, &QPushButton::clicked, this, shell::guarded([this] { addAddress(); }));
    col->addWidget(addAddress_, 0, Qt::AlignLeft);

    packagesDivider_ = line(inner);
    col->addWidget(packagesDivider_);
    packagesPart_ = new QWidget(inner);
    packagesPart_->setObjectName("packagesPanel");
    column(packagesPart_, kit::space::xs);
    col->addWidget(packagesPart_);
}

void CustomerSection::rebuild()
{
    // The top-level window can be another one than at the last rebuild, so the filter moves along
    // with it. Its resize events are what make applyWidth() choose between the two repeat buttons
    // again.
    if (window() != widthSource_) {
        if (widthSource_)
            widthSource_->removeEventFilter(this);
        widthSource_ = window();
        widthSource_->installEventFilter(this);
    }
    const bool withCustomer = page().state.customer.has_value();
    searchPart_->setVisible(!withCustomer);
    card_->setVisible(withCustomer);
    if (withCustomer) {
        searchShown_ = false;
        // The watch and the remembered query go together. If the query stayed, watchQuery() would
        // take the same text for already watched when the search comes back, and no matches would
        // arrive.
        searchWatch_.reset();
        watchedQuery_.reset();
        showCard();
    } else {
        showSearchPart();
    }
}

// --- without a customer ----------------------------------------------------------------------

void CustomerSection::showSearchPart()
{
    const QString typed = qs(page().state.customerSearch);
    // Setting the same text again would send the cursor to the end of the field while the cashier
    // is typing in the middle.
    if (search_->text() != typed)
        search_->setText(typed);
    const std::string query = customerQuery(page().state.customerSearch);
    // Text that is not to be searched is passed on as an empty query, which ends the watch and
    // clears the matches. showResults() still works from what was typed, so the row for adding a
    // customer does not depend on a search.
    watchQuery(searchesCustomers(query) ? query : std::string());
    showDrafts();
    showResults();
    // The field takes the focus when it appears, not at every rebuild: the cashier may be
    // typing in another field of the page meanwhile.
    if (!searchShown_ && isVisible() && !QApplication::activeModalWidget()) {
        // Set only when the focus is really given. While the section is hidden or a modal dialog
        // is open it stays false, so a later rebuild tries again.
        searchShown_ = true;
        search_->setFocus();
    }
}

void CustomerSection::watchQuery(const std::string& query)
{
    // The remembered query is an optional: when it is unset it equals no text, not even an empty
    // one, so the first call after a reset gets through.
    if (watchedQuery_ == query)
        return;
    watchedQuery_ = query;
    // The old watch ends before the new one begins, so that an answer to the previous query does
    // not land among the matches of this one.
    searchWatch_.reset();
    results_.clear();
    if (query.empty())
        return;
    const auto take = [this](const customers::CustomerSearchValue& value) {
        const auto* found = value.valueOrNull();
        // Cleared before looking at the value, so one that holds no list leaves no old matches
        // behind. A longer list is cut to kCustomerResultsShown.
        results_.clear();
        if (found)
            results_.assign(found->begin(), found->begin() + std::min(found->size(), kCustomerResultsShown));
    };
    searchWatch_ = page().container.listen(customers::customerSearchProvider(query), std::function<void(const customers::CustomerSearchValue&)>(
                                                         [this, take](const customers::CustomerSearchValue& value) {
                                                             take(value);
                                                             shell::runGuarded([this] { showResults(); });
                                                         }));
    // Takes a result that is already there. Nothing is drawn here, because showSearchPart() calls
    // showResults() right after; only answers that come later redraw by themselves.
    take(page().container.read(customers::customerSearchProvider(query)));
}

void CustomerSection::showDrafts()
{
    const auto rows = unfinishedOrderRows(drafts_, page().state.draftId.value_or(""));
    // Each entry joins the id and both texts of a row, so a changed title redraws the list while
    // an unchanged one keeps its widgets.
    std::vector<std::string> ids;
    for (const auto& r : rows)
        ids.push_back(r.draftId + "\n" + r.title + "\n" + r.subtitle);
    // Done before the early return: an empty list matches the empty record from the start, and the
    // card would otherwise stay visible with no rows.
    draftsCard_->setVisible(!rows.empty());
    if (ids == shownDraftIds_)
        return;
    shownDraftIds_ = ids;
    static_cast<kit::SectionCard*>(draftsCard_)->titleLabel()->setText(qs(unfinishedOrdersTitle(rows.size())));
    clearLayout(draftRows_);
    auto* col = static_cast<QVBoxLayout*>(draftRows_->layout());
    for (const auto& r : rows) {
        auto* row = new SectionRow("sticky_note_2", qs(r.title), qs(r.subtitle), draftRows_);
        row->setObjectName(qs("draftRow_" + r.draftId));
        row->setTrailingSpace(44);
        // The handler keeps the id and looks the draft up when clicked, because drafts_ may have
        // been replaced by then. A draft that has gone in the meantime is ignored.
        const std::string id = r.draftId;
        connect(row, &QAbstractButton::clicked, this, shell::guarded([this, id] {
                    const auto it = std::find_if(drafts_.begin(), drafts_.end(),
                                                 [&](const OrderDraft& d) { return d.id == id; });
                    if (it != drafts_.end())
                        openDraft(*it);
                }));
        auto* discard = kit::iconButton("delete", "Discard", qs("discardDraft_" + r.draftId), row);
        // The row paints its own content, so this layout holds just the Discard button, pushed by
        // the stretch into the space reserved above.
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, kit::space::xs, 0);
        rowLayout->addStretch(1);
        rowLayout->addWidget(discard, 0, Qt::AlignVCenter);
        connect(discard, &QToolButton::clicked, this, shell::guarded([this, id] { discardDraft(id); }));
        col->addWidget(row);
    }
}

void CustomerSection::showResults()
{
    const std::string query = customerQuery(page().state.customerSearch);
    const auto addLabel = addCustomerLabel(query, !results_.empty());
    std::vector<std::string> ids;
    for (const auto& c : results_)
        ids.push_back(c.id + "\n" + c.name + "\n" + c.phone);
    if (ids == shownResultIds_ && addLabel == shownAddLabel_)
        return;
    shownResultIds_ = ids;
    shownAddLabel_ = addLabel;
    // Keeps the highlight within the new rows. Three matches and the add row allow up to index 3,
    // three matches alone up to 2, and no rows at all give -1, which means none.
    highlighted_ = std::min(highlighted_, static_cast<int>(results_.size()) - (addLabel ? 0 : 1));
    clearLayout(resultRows_);
    auto* col = static_cast<QVBoxLayout*>(resultRows_->layout());
    for (std::size_t i = 0; i < results_.size(); ++i) {
        const auto& c = results_[i];
        auto* row = new SectionRow("person", qs(c.name), qs(shell::formatPhone(c.phone)), resultRows_);
        row->setObjectName(QString("customerResult_%1").arg(i));
        // Without focus of their own the rows leave the cursor in the search field, whose arrow
        // keys move the highlight.
        row->setFocusPolicy(Qt::NoFocus);
        // The handler gets its own copy, since results_ is emptied and refilled as the query
        // changes.
        const db::Customer picked = c;
        connect(row, &QAbstractButton::clicked, this, shell::guarded([this, picked] { pickCustomer(picked); }));
        col->addWidget(row);
    }
    if (addLabel) {
        auto* row = new SectionRow("person_add", qs(*addLabel), {}, resultRows_);
        row->setObjectName("addCustomerRow");
        row->setFocusPolicy(Qt::NoFocus);
        connect(row, &QAbstractButton::clicked, this, shell::guarded([this] { addNewCustomer(); }));
        col->addWidget(row);
    }
    // A step of 0 moves nothing; it puts the kept highlight on the rows just made.
    moveHighlight(0);
}

void CustomerSection::moveHighlight(int step)
{
    const auto rows = resultRows_->findChildren<SectionRow*>(Qt::FindDirectChildrenOnly);
    const int count = static_cast<int>(rows.size());
    if (count == 0) {
        highlighted_ = -1;
        return;
    }
    // With nothing highlighted (-1), both Down and Up lead to the first row: -1 + 1 = 0, and -1 -
    // 1 = -2 is raised to 0. There is no wrapping, so Down on the last row stays there.
    if (step != 0)
        highlighted_ = std::clamp(highlighted_ + step, 0, count - 1);
    // The layout holds the rows in their order; children lists keep creation order too.
    for (int i = 0; i < count; ++i)
        rows[i]->setHighlighted(i == highlighted_);
}

bool CustomerSection::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: it still goes on to the base class at the end, unlike the keys
    // handled below.
    if (watched == widthSource_ && event->type() == QEvent::Resize)
        shell::runGuarded([this] { applyWidth(); });
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            moveHighlight(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The add row is among these, so with no matches Enter opens the form for a new
            // customer. With no rows at all the key goes on to the base class.
            const auto rows = resultRows_->findChildren<SectionRow*>(Qt::FindDirectChildrenOnly);
            if (!rows.isEmpty()) {
                // Enter without a row chosen picks the first.
                rows[std::max(0, highlighted_)]->click();
                return true;
            }
        }
    }
    return NewOrderSection::eventFilter(watched, event);
}

void CustomerSection::pickCustomer(const db::Customer& customer)
{
    setCustomer(page().state, customer);
    page().changed();
}

void CustomerSection::addNewCustomer()
{
    const std::string query = customerQuery(page().state.customerSearch);
    // The form can report back after this section is gone or the order is done, so its callback
    // checks both before it picks the customer.
    QPointer<CustomerSection> self(this);
    openCustomerForm(page(), {.over = pageWidget(), .initialText = query,
                              .done = [self](std::optional<db::Customer> saved) {
                                  if (!self || !saved || self->page().state.done)
                                      return;
                                  self->pickCustomer(*saved);
                              }});
}

void CustomerSection::openDraft(const OrderDraft& draft)
{
    if (page().openDraft)
        page().openDraft(draft);
}

void CustomerSection::discardDraft(const std::string& draftId)
{
    // No widget is changed here: the row goes when orderDraftsProvider delivers a list without it.
    // The continuation uses nothing of this section, so it can still run after the page is closed.
    auto database = page().container.read(db::databaseProvider);
    database->run([draftId](sql::Connection& c) { deleteDraftRow(c, draftId); })
        .then(QCoreApplication::instance(), [](QFuture<void> removal) {
            shell::runGuarded([&] {
                try {
                    // The removal has already ended by now; the call is there because it throws
                    // again what the job threw.
                    removal.waitForFinished();
                } catch (...) {
                    // The row stays in the list, where discarding it can be tried again.
                    shell::writeLog("new order", std::current_exception(), shell::captureStackTrace());
                }
            });
        });
}

// --- with a customer -------------------------------------------------------------------------

void CustomerSection::showCard()
{
    // Needs a customer to be set; rebuild() calls this only then.
    const db::Customer& customer = *page().state.customer;
    const bool adding = page().state.addingItems();
    auto* name = static_cast<kit::ClampedText*>(nameText_);
    if (name->text() != qs(customer.name))
        name->setRuns({{qs(customer.name), kit::themeFont(kit::TextStyle::title, font()), std::nullopt}});
    const QString phone = qs(shell::formatPhone(customer.phone));
    auto* phoneText = static_cast<kit::ClampedText*>(phoneText_);
    if (phoneText->text() != phone)
        phoneText->setRuns({{phone, kit::themeFont(kit::TextStyle::body, font()),
                             kit::TextRole::onSurfaceVariant}});
    phoneText_->setVisible(!phone.isEmpty());
    // Preferences that are missing or blank give no value, and their line is hidden instead of
    // showing an empty "Prefers:".
    const auto prefers = shell::blankToNull(customer.preferences);
    auto* prefersText = static_cast<kit::ClampedText*>(prefersText_);
    const QString prefersLine = prefers ? qs("Prefers: " + *prefers) : QString();
    if (prefersText->text() != prefersLine)
        prefersText->setRuns({{prefersLine, kit::themeFont(kit::TextStyle::body, font()),
                               kit::TextRole::onSurfaceVariant}});
    prefersText_->setVisible(prefers.has_value());
    // Items being added belong to an order that exists, so its customer cannot be changed here.
    change_->setVisible(!adding);
    applyWidth();

    // Only an order that is fetched or delivered needs the address.
    bool needsAddress = false;
    // An order type whose id is not in the list leaves needsAddress false, and the button stays
    // hidden.
    for (const auto& type : page().inputs.orderTypes.entries)
        if (type.id == page().state.orderType)
            needsAddress = type.pickup || type.delivery;
    addAddress_->setVisible(needsAddress && !shell::blankToNull(customer.address) && !adding);
    showPackages();
}

void CustomerSection::applyWidth()
{
    // Checked here as well as in rebuild(), because a resize of the window calls this at any time,
    // also while no customer is chosen.
    if (!page().state.customer || page().state.addingItems()) {
        repeatText_->setVisible(false);
        repeatIcon_->setVisible(false);
        return;
    }
    // The width of the whole window counts, not that of this section. At exactly kRepeatTextWidth
    // the button with text is shown.
    const bool wide = window()->width() >= kRepeatTextWidth;
    repeatText_->setVisible(wide);
    repeatIcon_->setVisible(!wide);
}

void CustomerSection::showPackages()
{
    const PackagesPanel panel = packagesPanel(page().state, page().inputs);
    packagesDivider_->setVisible(panel.shown);
    packagesPart_->setVisible(panel.shown);
    // Unlike the drafts and matches, these rows are made anew at each rebuild, so no pointer to
    // one of them may be kept.
    clearLayout(packagesPart_);
    if (!panel.shown)
        return;
    auto* col = static_cast<QVBoxLayout*>(packagesPart_->layout());
    for (const auto& r : panel.rows) {
        auto* row = new QWidget(packagesPart_);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(kit::space::sm);
        if (r.kind == PackagePanelRow::Kind::noActivePackage) {
            row->setObjectName("noActivePackageRow");
            rowLayout->addWidget(new kit::IconMark("info", 20, row, ThemeRole::primary), 0, Qt::AlignVCenter);
            rowLayout->addWidget(kit::plainText(r.text, kit::TextStyle::body, row), 1);
            col->addWidget(row);
            continue;
        }
        row->setObjectName(qs("packageRow_" + r.packageId));
        auto* tick = new TickBox(row);
        tick->setObjectName(qs("packageTick_" + r.packageId));
        // The tick is set before the signal is connected. The other way round, showing a stored
        // tick would count as a change by the user and start another rebuild.
        tick->setChecked(r.ticked);
        tick->setAccessibleName(qs(r.text));
        const std::string id = r.packageId;
        connect(tick, &QAbstractButton::toggled, this, shell::guarded([this, id](bool on) {
                    setPackageTicked(page().state, id, on);
                    page().changed();
                }));
        rowLayout->addWidget(tick, 0, Qt::AlignVCenter);
        std::vector<kit::ClampedText::Run> runs;
        runs.reserve(2);
        runs.push_back({qs(r.text), kit::themeFont(kit::TextStyle::body, font()), std::nullopt});
        if (r.warning) {
            QFont bold = kit::themeFont(kit::TextStyle::body, font());
            bold.setWeight(QFont::DemiBold);
            runs.push_back({qs(*r.warning), bold, kit::TextRole::error});
        }
        auto* text = new kit::ClampedText(std::move(runs), 0, row);
        text->setObjectName(qs("packageText_" + r.packageId));
        rowLayout->addWidget(text, 1, Qt::AlignVCenter);
        if (r.dontSellButton) {
            auto* dontSell = kit::iconButton("close", kDontSellLabel, "dontSellButton", row);
            connect(dontSell, &QToolButton::clicked, this, shell::guarded([this] {
                        dontSellPackage(page().state);
                        page().changed();
                    }));
            rowLayout->addWidget(dontSell, 0, Qt::AlignVCenter);
        }
        col->addWidget(row);
    }
    if (panel.note)
        col->addWidget(kit::plainText(*panel.note, kit::TextStyle::small, packagesPart_, true));
    if (panel.sellButton) {
        auto* sell = kit::textButton(qs(*panel.sellButton), "sellPackageButton", packagesPart_);
        sell->setIcon(kit::icon("card_giftcard", ThemeRole::primary));
        connect(sell, &QPushButton::clicked, this, shell::guarded([this] {
                    // The page's own changed is handed over, so the screen rebuilds after a
                    // package is chosen and not when the dialog is closed without one.
                    sellPackage(pageWidget(), page().state, page().inputs, page().changed);
                }));
        col->addWidget(sell, 0, Qt::AlignLeft);
    }
}

void CustomerSection::changeCustomer()
{
    // Clearing the customer is enough to bring the search back, since rebuild() looks at nothing
    // else to choose the part shown.
    setCustomer(page().state, std::nullopt);
    page().changed();
}

void CustomerSection::addAddress()
{
    if (!page().state.customer)
        return;
    // The id is noted before the form opens, so that the callback can tell if another customer was
    // chosen in the meantime and then leave the order alone.
    const std::string customerId = page().state.customer->id;
    QPointer<CustomerSection> self(this);
    openCustomerForm(page(), {.over = pageWidget(), .customer = page().state.customer,
                              .done = [self, customerId](std::optional<db::Customer> saved) {
                                  if (!self || !saved || self->page().state.done)
                                      return;
                                  auto& state = self->page().state;
                                  // The packages chosen and the notes stay: it is the same
                                  // customer with an address now.
                                  if (!state.customer || state.customer->id != customerId)
                                      return;
                                  state.customer = *saved;
                                  self->page().changed();
                              }});
}

void CustomerSection::repeatLastOrder()
{
    // repeating_ stays true from the click through the read and any weight dialogs, so a second
    // click cannot add the same clothes twice. Each way out has to clear it, or the button no
    // longer does anything.
    if (repeating_ || !page().state.customer)
        return;
    repeating_ = true;
    const std::string customerId = page().state.customer->id;
    auto database = page().container.read(db::databaseProvider);
    // The database job gets only a copy of the customer id and touches no widget. What follows
    // uses this section, so it is wrapped in whileAlive and runs in the application object's
    // thread.
    database->run([customerId](sql::Connection& c) { return lastOrderItems(c, customerId); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<std::vector<db::OrderItem>> read) {
            shell::runGuarded([&] {
                std::vector<db::OrderItem> items;
                try {
                    // result() throws again what the read threw. The flag is cleared first, so the
                    // cashier can try again, and the exception then goes on to runGuarded.
                    items = read.result();
                } catch (...) {
                    repeating_ = false;
                    throw;
                }
                // The order may have been finished while the read was running, and nothing may be
                // added to it then.
                if (page().state.done) {
                    repeating_ = false;
                    return;
                }
                if (items.empty()) {
                    repeating_ = false;
                    kit::showMessage(this, kNoPreviousOrder);
                    return;
                }
                // The same list serves the matching and the count of skipped lines, so the message
                // agrees with what was left out.
                const auto orderable = orderableGarmentTypes(page().inputs);
                // Shared, because the steps must outlive this callback: the handler of each weight
                // dialog holds on to them until the last one is through.
                auto steps = std::make_shared<std::vector<RepeatStep>>(
                    repeatSteps(items, orderable, page().inputs.services, page().inputs.prices));
                if (steps->empty()) {
                    // Nothing changes; without a word the button would look broken.
                    repeating_ = false;
                    kit::showMessage(this, nothingRepeatedMessage(repeatSkips(items, orderable, page().inputs.services,
                                                                              page().inputs.prices)));
                    return;
                }
                repeatFrom(steps, 0);
            });
        }));
}

void CustomerSection::repeatFrom(std::shared_ptr<std::vector<RepeatStep>> steps, std::size_t next)
{
    // Adds pieces until it meets a weighed step, then opens a dialog and returns; when that
    // closes, the function is called again for the step after it. With a shirt, a weighed carpet
    // and a coat, the first call adds step 0 and asks about step 1, and the second starts at 2 and
    // adds the coat.
    for (std::size_t i = next; i < steps->size(); ++i) {
        const RepeatStep& step = (*steps)[i];
        if (!step.byWeight()) {
            addRepeatedPieces(page().state, page().inputs, step);
            continue;
        }
        // Rebuilds first, so the pieces added so far are already on the page behind the dialog.
        page().changed();
        // The weight is asked again: yesterday's weighing says nothing about today's load.
        QDialog* dialog = askWeightAndAdd(page(), pageWidget(), step.item, step.service, step.price);
        QPointer<CustomerSection> self(this);
        // finished comes whether the dialog was accepted or cancelled, and its result is not
        // looked at: a cancelled weight does not stop the steps after it.
        connect(dialog, &QDialog::finished, this, shell::guarded([self, steps, i](int) {
                    if (!self)
                        return;
                    if (self->page().state.done) {
                        self->repeating_ = false;
                        return;
                    }
                    self->repeatFrom(steps, i + 1);
                }));
        return;
    }
    // Reached only when no step is left, perhaps several dialogs after the click. One rebuild
    // shows all pieces added since the last dialog.
    repeating_ = false;
    page().changed();
}

} // namespace vp::counter::ui
