/*
 * Lets the user find a customer by phone or name, or add one, and returns the choice. Typing leads
 * to searchChanged(), which watches the search for the current query and copies its first results
 * into listed_; showRows() then rebuilds the rows from that state. A clicked row and a newly saved
 * customer both end in choose(), which stores the customer and accepts the dialog.
 * openCustomerPicker() reads the stored choice when the dialog finishes, so it must be set before
 * accept().
 */
#include "orders/ui/customer_picker_dialog.h"

#include "customers/customer_providers.h"
#include "customers/ui/routes.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// One row of the list: an icon, the title and a muted line under it, each cut with "…" when
// too long; the whole row clicks.
class PickerRow : public QAbstractButton {
public:
    PickerRow(std::string iconName, QString title, QString subtitle, QWidget* parent)
        : QAbstractButton(parent), iconName_(std::move(iconName)), subtitle_(std::move(subtitle))
    {
        setText(title);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The painted title may be cut and the subtitle is not part of the button's text, so a
        // screen reader gets both in full here.
        setAccessibleName(subtitle_.isEmpty() ? title : title + ", " + subtitle_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    const QString& subtitle() const { return subtitle_; }

    // The vertical size policy is Fixed, so this height is the row's real height: 48 for a title
    // alone, 60 with a second line.
    QSize sizeHint() const override { return QSize(200, subtitle_.isEmpty() ? 48 : 60); }
    QSize minimumSizeHint() const override { return QSize(96, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = currentAppTheme().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pressed, hovered and focused rows share one tinted background, stronger while pressed.
        // Focus counts too, so the row reached by keyboard can be seen.
        if (isDown() || underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(overlay(c.surface, c.onSurface, isDown() ? 0.12 : 0.08));
            p.drawRoundedRect(rect(), 8, 8);
        }
        paintIcon(p, iconName_, QRectF(12, height() / 2.0 - 12, 24, 24), c.onSurfaceVariant);
        // The icon ends at 36, which leaves a gap of 16 before the text. With 12 kept free on the
        // right, a row 200 wide has 136 for its text; the max() keeps a very narrow row from a
        // negative width.
        const int left = 52;
        const int width = std::max(0, this->width() - left - 12);
        const QFont titleFont = themeFont(TextStyle::body, font());
        const QFont subFont = themeFont(TextStyle::small, font());
        const QFontMetrics tm(titleFont);
        const QFontMetrics sm(subFont);
        // The height of both lines and the 2 between them, or of the title alone, so that what is
        // shown is centred as one block.
        const int block = tm.height() + (subtitle_.isEmpty() ? 0 : 2 + sm.height());
        int y = (height() - block) / 2;
        p.setFont(titleFont);
        p.setPen(c.onSurface);
        p.drawText(QRect(left, y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(text(), Qt::ElideRight, width));
        if (!subtitle_.isEmpty()) {
            y += tm.height() + 2;
            p.setFont(subFont);
            p.setPen(c.onSurfaceVariant);
            p.drawText(QRect(left, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(subtitle_, Qt::ElideRight, width));
        }
    }

    bool event(QEvent* e) override
    {
        // The background depends on underMouse(), so the row must be repainted when the pointer
        // comes or goes. The event still goes on to the base class.
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
            update();
        return QAbstractButton::event(e);
    }

private:
    std::string iconName_;
    QString subtitle_;
};

// The search text, trimmed, when it is long enough to list customers; else empty.
std::string searchQuery(const QString& typed)
{
    // "  Jo " gives "Jo" and a single "J" gives nothing. One emoji can take two UTF-16 units but
    // counts as one character, so it does not start a search either.
    const QString trimmed = typed.trimmed();
    // Characters as a person counts them, not UTF-16 units.
    return trimmed.toUcs4().size() >= 2 ? trimmed.toStdString() : std::string();
}

} // namespace

CustomerPickerDialog::CustomerPickerDialog(const shell::ui::ScreenContext& context, QWidget* parent)
    : QDialog(parent), context_(context), container_(context.container)
{
    setObjectName("customerPickerDialog");
    const QString title = QStringLiteral("Choose the right customer");
    setWindowTitle(title);
    setFixedWidth(420);

    auto* col = dialogColumn(this, title, 0);
    col->addSpacing(space::lg);

    search_ = new QLineEdit(this);
    search_->setObjectName("customerSearch");
    search_->setPlaceholderText(QStringLiteral("Phone or name"));
    search_->setAccessibleName(QStringLiteral("Phone or name"));
    search_->setMinimumHeight(kControlHeight);
    search_->addAction(icon("person_search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    col->addWidget(search_);

    rows_ = new QWidget(this);
    rows_->setObjectName("customerRows");
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, space::sm, 0, 0);
    rowsLayout_->setSpacing(0);
    rows_->hide();
    col->addWidget(rows_);

    addDialogButtons(this, col, 16);

    connect(search_, &QLineEdit::textChanged, this, guarded([this] { searchChanged(); }));
    search_->setFocus();
}

void CustomerPickerDialog::choose(const db::Customer& customer)
{
    // Stored first: accept() emits finished, and the handler in openCustomerPicker() reads the
    // choice at that moment.
    chosen_ = customer;
    accept();
}

void CustomerPickerDialog::addNewCustomer()
{
    if (!context_.screens.offers<customers::ui::CustomerForm>())
        return;
    // The form answers later, when the picker may have been destroyed or may be closed and still
    // waiting for deletion. The QPointer covers the first case and isVisible() the second, so a
    // late answer does not accept a finished dialog.
    QPointer<CustomerPickerDialog> self(this);
    context_.screens.open(context_, customers::ui::CustomerForm{.over = this,
                                                                .initialText = search_->text().trimmed().toStdString(),
                                                                .done = [self](std::optional<db::Customer> saved) {
                                                                    if (saved && self && self->isVisible())
                                                                        self->choose(*saved);
                                                                }});
}

void CustomerPickerDialog::searchChanged()
{
    const std::string query = searchQuery(search_->text());
    // A change that leaves the trimmed query the same, such as a space at the end, keeps the
    // current watch and results.
    if (query != query_) {
        query_ = query;
        // The old watch goes before the new query is listed, and the list is emptied with it, so
        // customers of the previous query are not offered under the new one.
        watch_.reset();
        listed_.clear();
        if (!query_.empty()) {
            const auto& member = customers::customerSearchProvider(query_);
            // A value without a result leaves the list empty. Otherwise at most
            // kPickerCustomersShown customers are copied, the shorter of the two lengths keeping
            // the end iterator in range.
            const auto take = [this](const customers::CustomerSearchValue& value) {
                listed_.clear();
                if (const auto* found = value.valueOrNull())
                    listed_.assign(found->begin(),
                                   found->begin() + static_cast<std::ptrdiff_t>(std::min(found->size(), kPickerCustomersShown)));
            };
            // Listening covers later values and draws the rows itself. The value present now is
            // read once below, and the showRows() at the end of the method draws it.
            watch_ = container_.listen(member, std::function<void(const customers::CustomerSearchValue&)>(
                                                  [this, take](const customers::CustomerSearchValue& value) {
                                                      take(value);
                                                      shell::runGuarded([this] { showRows(); });
                                                  }));
            take(container_.read(member));
        }
    }
    showRows();
}

void CustomerPickerDialog::showRows()
{
    while (auto* item = rowsLayout_->takeAt(0)) {
        if (auto* w = item->widget()) {
            // A row may be the sender of the click being handled.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not the row it holds, so the two are disposed of
        // separately.
        delete item;
    }
    // The offer to add someone appears with a long enough query, whether or not customers were
    // found, and only where a customer form can be opened.
    offersNew_ = !query_.empty() && context_.screens.offers<customers::ui::CustomerForm>();
    for (const auto& customer : listed_) {
        auto* row = new PickerRow("person", qs(customer.name), qs(shell::formatPhone(customer.phone)), rows_);
        row->setObjectName("customerChoice");
        row->setProperty("customerId", qs(customer.id));
        // The customer is captured by copy, as listed_ can be replaced while the row still exists.
        connect(row, &QAbstractButton::clicked, this, guarded([this, customer] { choose(customer); }));
        rowsLayout_->addWidget(row);
    }
    if (offersNew_) {
        auto* add = new PickerRow("person_add", QStringLiteral("Add a new customer"), QString(), rows_);
        add->setObjectName("addCustomerRow");
        connect(add, &QAbstractButton::clicked, this, guarded([this] { addNewCustomer(); }));
        rowsLayout_->addWidget(add);
    }
    rows_->setVisible(!query_.empty());
    adjustSize();
}

CustomerPickerDialog* openCustomerPicker(QWidget* parent, const shell::ui::ScreenContext& context,
                                         std::function<void(std::optional<db::Customer>)> done)
{
    auto* dialog = new CustomerPickerDialog(context, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for an accepted and for a dismissed dialog alike, so this one handler reports
    // both. WA_DeleteOnClose deletes through the event loop, so the dialog can still be read here.
    QObject::connect(dialog, &QDialog::finished, dialog, guarded([dialog, done = std::move(done)](int) {
                         if (done)
                             done(dialog->chosen());
                     }));
    dialog->open();
    dialog->searchField()->setFocus();
    return dialog;
}

} // namespace vp::orders::ui
