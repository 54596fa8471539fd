#include "customers/ui/customers_screen.h"

#include "customers/customer_providers.h"
#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_list_view.h"
#include "shell/error_hooks.h"
#include "shell/ui/kit/async_value_view.h"
#include "shell/ui/kit/icon.h"
#include "shell/ui/kit/plain_text.h"
#include "shell/ui/kit/theme.h"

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

// Room under the last row so the floating button never covers it.
constexpr int kBottomRoom = 88;
constexpr int kMaxBodyWidth = 720;

// The floating action: symbol and text on a raised, rounded tile at the page's corner.
class FloatingAddButton : public QAbstractButton {
public:
    FloatingAddButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }
    QSize sizeHint() const override
    {
        return {kShadow * 2 + 16 + 24 + 12 + fontMetrics().horizontalAdvance(text()) + 20, kShadow * 2 + 56};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& c = currentAppTheme().colors;
        const QRectF tile = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
        p.setPen(Qt::NoPen);
        for (int i = 1; i <= kShadow; ++i) {
            QColor s = c.shadow;
            s.setAlphaF(0.05 * (kShadow + 1 - i) / kShadow);
            p.setBrush(s);
            p.drawRoundedRect(tile.adjusted(-i, -i + 3, i, i + 3), 16 + i, 16 + i);
        }
        p.setBrush(c.primaryContainer);
        p.drawRoundedRect(tile, 16, 16);
        if (isDown() || underMouse()) {
            QColor veil = c.onPrimaryContainer;
            veil.setAlphaF(isDown() ? 0.12 : 0.08);
            p.setBrush(veil);
            p.drawRoundedRect(tile, 16, 16);
        }
        if (hasFocus()) {
            p.setPen(QPen(c.onPrimaryContainer, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 15, 15);
        }
        paintIcon(p, "person_add", QRectF(tile.left() + 16, tile.center().y() - 12, 24, 24), c.onPrimaryContainer);
        p.setPen(c.onPrimaryContainer);
        p.setFont(font());
        p.drawText(tile.adjusted(16 + 24 + 12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr int kShadow = 6;
};

// A row that centres its one widget in a column of the body's width.
QWidget* centred(QWidget* child, QWidget* parent, const QMargins& margins)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(margins);
    child->setParent(holder);
    child->setMaximumWidth(kMaxBodyWidth);
    child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
    row->addStretch(1);
    row->addWidget(child, 100);
    row->addStretch(1);
    return holder;
}

} // namespace

CustomersScreen::CustomersScreen(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("customersScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title = plainLabel(QStringLiteral("Customers"), this);
    title->setObjectName("pageTitle");
    title->setFont(themeFont(TextStyle::headlineSmall));
    outer->addWidget(centred(title, this, QMargins(32, 20, 32, 8)));

    search_ = new QLineEdit;
    search_->setObjectName("customerSearch");
    search_->setAccessibleName(QStringLiteral("Name or phone"));
    search_->setPlaceholderText(QStringLiteral("Name or phone"));
    search_->setMinimumHeight(44);
    search_->setClearButtonEnabled(true);
    search_->addAction(icon("search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    outer->addWidget(centred(search_, this, QMargins(32, 4, 32, 8)));

    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName("customersBody");
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder_, 1);

    list_ = new CustomerListView(bodyHolder_);
    list_->setObjectName("customerList");
    list_->setAccessibleName(QStringLiteral("Customers"));
    list_->setBottomRoom(kBottomRoom);
    list_->hide();

    empty_ = new QWidget(bodyHolder_);
    empty_->setObjectName("customersEmpty");
    auto* emptyCol = new QVBoxLayout(empty_);
    auto* emptyText = plainLabel(QStringLiteral("No customers yet"), empty_);
    emptyText->setObjectName("customersEmptyText");
    emptyText->setAlignment(Qt::AlignCenter);
    setTextColour(emptyText, currentAppTheme().colors.onSurfaceVariant);
    emptyCol->addStretch();
    emptyCol->addWidget(emptyText);
    emptyCol->addStretch();
    empty_->hide();

    addButton_ = new FloatingAddButton(QStringLiteral("Add customer"), this);
    addButton_->setObjectName("addCustomerButton");
    addButton_->setAccessibleName(QStringLiteral("Add customer"));
    // The list watches the table, so the new customer shows without being passed on.
    connect(addButton_, &QAbstractButton::clicked, this,
            guarded([this] { openCustomerDialog(this, container_, std::nullopt, {}, {}); }));

    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { rebuild(); }); });
    connect(search_, &QLineEdit::textChanged, this, guarded([this] { runScreenGuarded([this] { rebuild(); }); }));
    runScreenGuarded([this] { rebuild(); });
    placeAddButton();
}

void CustomersScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void CustomersScreen::placeAddButton()
{
    const QSize size = addButton_->sizeHint();
    addButton_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                            size.height());
    addButton_->raise();
}

void CustomersScreen::rebuild()
{
    const std::string text = search_->text().toStdString();
    // Moving to another text lets the last one's query go once this screen no longer shows it.
    if (watching_ && text != watchedText_)
        scheduler_->unwatch(customerSearchProvider(watchedText_));
    watchedText_ = text;
    watching_ = true;
    const CustomerSearchValue& found = scheduler_->watch(customerSearchProvider(text));

    // A new text's list is on its way: the last list stays rather than a spinner per keystroke.
    if (found.isLoading() && (body_ == list_ || body_ == empty_))
        return;
    QWidget* view = asyncValueView(
        found,
        [&](const std::vector<db::Customer>& customers) -> QWidget* {
            list_->customerModel()->setCustomers(customers);
            return customers.empty() ? empty_ : list_;
        },
        bodyHolder_);
    showBody(view);
}

void CustomersScreen::showBody(QWidget* widget)
{
    if (widget == body_)
        return;
    if (body_) {
        bodyLayout_->removeWidget(body_);
        if (body_ == list_ || body_ == empty_)
            body_->hide();
        else
            body_->deleteLater();
    }
    body_ = widget;
    bodyLayout_->addWidget(body_);
    body_->show();
    addButton_->raise();
}

} // namespace vp::customers::ui
