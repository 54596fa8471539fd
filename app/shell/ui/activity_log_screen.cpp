#include "shell/ui/activity_log_screen.h"

#include "shell/activity_log.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/staff.h"
#include "shell/ui/async_value_view.h"
#include "shell/ui/navigator.h"
#include "shell/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace vp::shell::ui {

namespace {

// Wider rows are hard to read; the rest of the width stays empty on both sides.
constexpr int kMaxContentWidth = 840;
constexpr int kSidePadding = 16;
constexpr int kRowPadding = 12;
constexpr int kIconSize = 24;
constexpr int kIconGap = 16;
constexpr int kChevronZone = 40;
constexpr int kMoreRowHeight = 72;

const char* const kEmptyText =
    "Nothing here yet. Discounts, refunds, cancellations, removed items, order changes, price "
    "changes and wrong PINs show here, with who did them (kept for 2 years). Sign-ins are under "
    "\"Sign-ins\" (kept for 90 days).";

ActivityOrderPageFactory& orderPageFactory()
{
    static ActivityOrderPageFactory factory;
    return factory;
}

// The part of a row's width that holds its content.
QRect contentColumn(const QRect& row)
{
    if (row.width() <= kMaxContentWidth)
        return row;
    return QRect(row.left() + (row.width() - kMaxContentWidth) / 2, row.top(), kMaxContentWidth, row.height());
}

// A short arrow head at `tip`, pointing along `direction`.
void arrowHead(QPainterPath& path, QPointF tip, QPointF direction, double length = 4.0)
{
    const double norm = std::hypot(direction.x(), direction.y());
    const QPointF d(direction.x() / norm, direction.y() / norm);
    const double c = std::cos(std::numbers::pi / 4), s = std::sin(std::numbers::pi / 4);
    const QPointF back(-d.x(), -d.y());
    const QPointF left(back.x() * c - back.y() * s, back.x() * s + back.y() * c);
    const QPointF right(back.x() * c + back.y() * s, -back.x() * s + back.y() * c);
    path.moveTo(tip + left * length);
    path.lineTo(tip);
    path.lineTo(tip + right * length);
}

// A point on a circle at a Qt angle (degrees, counter-clockwise from three o'clock).
QPointF onCircle(QPointF centre, double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

// Line drawings on a 24 x 24 grid, scaled into `box`. `background` is what the few filled
// shapes cut their inner mark out with.
void paintActivityIcon(QPainter& p, const QRectF& box, ActivityIcon icon, const QColor& colour,
                       const QColor& background)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    const QPointF mid(12, 12);

    switch (icon) {
    case ActivityIcon::enterDoor:
        path.moveTo(13, 4);
        path.lineTo(18, 4);
        path.quadTo(20, 4, 20, 6);
        path.lineTo(20, 18);
        path.quadTo(20, 20, 18, 20);
        path.lineTo(13, 20);
        path.moveTo(3.5, 12);
        path.lineTo(14, 12);
        arrowHead(path, {14, 12}, {1, 0}, 5);
        break;
    case ActivityIcon::padlock:
        path.addRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7.5);
        path.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        path.lineTo(16, 10.5);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 15.5), 1.5, 1.5);
        p.restore();
        return;
    case ActivityIcon::shieldQuestion: {
        path.moveTo(12, 3);
        path.lineTo(19.5, 6);
        path.lineTo(19.5, 11);
        path.cubicTo(19.5, 15.5, 16.5, 19, 12, 21);
        path.cubicTo(7.5, 19, 4.5, 15.5, 4.5, 11);
        path.lineTo(4.5, 6);
        path.closeSubpath();
        path.moveTo(9.8, 9.8);
        path.arcTo(QRectF(9.8, 7.4, 4.4, 4.4), 180, -220);
        path.quadTo(12, 12.3, 12, 13.5);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 16.3), 1.1, 1.1);
        p.restore();
        return;
    }
    case ActivityIcon::percent:
        path.addEllipse(QPointF(7.5, 7.5), 2.5, 2.5);
        path.addEllipse(QPointF(16.5, 16.5), 2.5, 2.5);
        path.moveTo(18.5, 5.5);
        path.lineTo(5.5, 18.5);
        break;
    case ActivityIcon::undo:
        path.moveTo(4.5, 9);
        path.lineTo(14.5, 9);
        path.cubicTo(17.5, 9, 20, 11.5, 20, 14.5);
        path.cubicTo(20, 17.5, 17.5, 20, 14.5, 20);
        path.lineTo(10, 20);
        arrowHead(path, {4.5, 9}, {-1, 0}, 5);
        break;
    case ActivityIcon::shoppingBag:
        path.moveTo(5.5, 8);
        path.lineTo(18.5, 8);
        path.lineTo(19.5, 20.5);
        path.lineTo(4.5, 20.5);
        path.closeSubpath();
        path.moveTo(9, 11);
        path.lineTo(9, 7);
        path.arcTo(QRectF(9, 4, 6, 6), 180, -180);
        path.lineTo(15, 11);
        break;
    case ActivityIcon::crossedCircle:
        path.addEllipse(mid, 8.5, 8.5);
        path.moveTo(onCircle(mid, 8.5, 135));
        path.lineTo(onCircle(mid, 8.5, -45));
        break;
    case ActivityIcon::circleMinus:
    case ActivityIcon::circlePlus:
        path.addEllipse(mid, 8.5, 8.5);
        path.moveTo(8, 12);
        path.lineTo(16, 12);
        if (icon == ActivityIcon::circlePlus) {
            path.moveTo(12, 8);
            path.lineTo(12, 16);
        }
        break;
    case ActivityIcon::membershipCard:
        path.addRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        path.moveTo(3, 9.5);
        path.lineTo(21, 9.5);
        path.moveTo(6.5, 14.5);
        path.lineTo(11, 14.5);
        break;
    case ActivityIcon::noEntry:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(mid, 9, 9);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(7, 10.8, 10, 2.4), 1.2, 1.2);
        p.restore();
        return;
    case ActivityIcon::pencil:
        path.moveTo(4, 20);
        path.lineTo(5, 15.5);
        path.lineTo(15.5, 5);
        path.lineTo(19, 8.5);
        path.lineTo(8.5, 19);
        path.closeSubpath();
        path.moveTo(13, 7.5);
        path.lineTo(16.5, 11);
        break;
    case ActivityIcon::notePencil:
        path.moveTo(11.5, 20);
        path.lineTo(6, 20);
        path.quadTo(4, 20, 4, 18);
        path.lineTo(4, 6);
        path.quadTo(4, 4, 6, 4);
        path.lineTo(15, 4);
        path.quadTo(17, 4, 17, 6);
        path.lineTo(17, 9.5);
        path.moveTo(7.5, 8.5);
        path.lineTo(13.5, 8.5);
        path.moveTo(7.5, 12.5);
        path.lineTo(11, 12.5);
        path.moveTo(13.5, 21);
        path.lineTo(14, 18);
        path.lineTo(19.5, 12.5);
        path.lineTo(22, 15);
        path.lineTo(16.5, 20.5);
        path.closeSubpath();
        break;
    case ActivityIcon::uTurn:
        path.moveTo(6.5, 20.5);
        path.lineTo(6.5, 10);
        path.arcTo(QRectF(6.5, 4.5, 11, 11), 180, -180);
        path.lineTo(17.5, 17);
        arrowHead(path, {17.5, 17}, {0, 1}, 4.5);
        break;
    case ActivityIcon::personTick:
        path.addEllipse(QPointF(9.5, 8), 3.5, 3.5);
        path.moveTo(3, 20);
        path.cubicTo(3, 16, 5.8, 14, 9.5, 14);
        path.cubicTo(11, 14, 12.3, 14.3, 13.3, 14.9);
        path.moveTo(14.5, 17.5);
        path.lineTo(16.8, 19.8);
        path.lineTo(21.3, 15.3);
        break;
    case ActivityIcon::syncWarning: {
        const double r = 8;
        QRectF circle(mid.x() - r, mid.y() - r, 2 * r, 2 * r);
        path.arcMoveTo(circle, 160);
        path.arcTo(circle, 160, -125);
        QPointF tip = onCircle(mid, r, 35);
        arrowHead(path, tip, {std::sin(35 * std::numbers::pi / 180), std::cos(35 * std::numbers::pi / 180)}, 4);
        path.arcMoveTo(circle, 340);
        path.arcTo(circle, 340, -125);
        tip = onCircle(mid, r, 215);
        arrowHead(path, tip, {std::sin(215 * std::numbers::pi / 180), std::cos(215 * std::numbers::pi / 180)}, 4);
        path.moveTo(12, 8.5);
        path.lineTo(12, 12.5);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 15.5), 1.1, 1.1);
        p.restore();
        return;
    }
    case ActivityIcon::priceTag:
        path.moveTo(3.5, 4.5);
        path.quadTo(3.5, 3.5, 4.5, 3.5);
        path.lineTo(12, 3.5);
        path.lineTo(20.5, 12);
        path.lineTo(12, 20.5);
        path.lineTo(3.5, 12);
        path.closeSubpath();
        path.addEllipse(QPointF(8, 8), 1.5, 1.5);
        break;
    case ActivityIcon::megaphone:
        path.moveTo(3.5, 9.5);
        path.lineTo(7, 9.5);
        path.lineTo(15, 5);
        path.lineTo(15, 19);
        path.lineTo(7, 14.5);
        path.lineTo(3.5, 14.5);
        path.closeSubpath();
        path.moveTo(7, 14.5);
        path.lineTo(8.5, 20);
        path.moveTo(18, 12);
        path.lineTo(21, 12);
        path.moveTo(17.8, 8);
        path.lineTo(20.3, 6.5);
        path.moveTo(17.8, 16);
        path.lineTo(20.3, 17.5);
        break;
    }
    p.drawPath(path);
    p.restore();
}

QIcon backArrowIcon(const QColor& colour)
{
    QPixmap pm(48, 48);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(19, 12);
    path.lineTo(5, 12);
    arrowHead(path, {5, 12}, {-1, 0}, 6.5);
    p.drawPath(path);
    return QIcon(pm);
}

// Rows painted as the list's look: icon, text, the date and who under it, a chevron for those
// that open an order, a thin line between rows. Everything is drawn as plain text.
class ActivityRowDelegate : public QStyledItemDelegate {
public:
    ActivityRowDelegate(QListView* view, ActivityListModel* model)
        : QStyledItemDelegate(view), view_(view), model_(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = view_->viewport()->width() > 0 ? view_->viewport()->width() : 600;
        if (model_->isMoreRow(index.row()))
            return {width, kMoreRowHeight};
        const auto* e = model_->entry(index.row());
        if (!e)
            return {width, 0};
        const Texts t = layoutTexts(QRect(0, 0, width, 0), *e);
        return {width, std::max(56, kRowPadding * 2 + t.details.height() + 4 + t.meta.height())};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* e = model_->entry(index.row());
        if (!e)
            return;
        const auto& colours = currentAppTheme().colors;
        const QColor background = view_->viewport()->palette().color(view_->viewport()->backgroundRole());
        const bool opens = !e->orderId.isEmpty();
        if (opens && (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))) {
            QColor wash = colours.onSurface;
            wash.setAlphaF(option.state & QStyle::State_HasFocus ? 0.12 : 0.08);
            p->fillRect(option.rect, wash);
        }
        const QRect column = contentColumn(option.rect);
        const Texts t = layoutTexts(option.rect, *e);

        const int iconTop = t.details.top() + std::max(0, (QFontMetrics(bodyFont()).height() - kIconSize) / 2);
        paintActivityIcon(*p, QRectF(column.left() + kSidePadding, iconTop, kIconSize, kIconSize), e->icon,
                          colours.primary, background);

        p->save();
        p->setFont(bodyFont());
        p->setPen(colours.onSurface);
        p->drawText(t.details, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e->details);
        p->setFont(metaFont());
        p->setPen(colours.onSurfaceVariant);
        p->drawText(t.meta, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e->meta);
        if (opens) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(colours.onSurfaceVariant, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c(column.right() - kSidePadding - 8, option.rect.center().y() + 0.5);
            const QPointF points[] = {c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)};
            p->drawPolyline(points, 3);
        }
        if (index.row() + 1 < model_->entryCount()) {
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setPen(QPen(colours.outlineVariant, 1));
            p->drawLine(column.left(), option.rect.bottom(), column.right(), option.rect.bottom());
        }
        p->restore();
    }

private:
    struct Texts {
        QRect details;
        QRect meta;
    };

    static QFont bodyFont() { return themeFont(TextStyle::body); }
    static QFont metaFont() { return themeFont(TextStyle::small); }

    static Texts layoutTexts(const QRect& row, const ActivityListModel::Entry& e)
    {
        const QRect column = contentColumn(row);
        const int left = column.left() + kSidePadding + kIconSize + kIconGap;
        const int right = column.right() - (e.orderId.isEmpty() ? kSidePadding : kChevronZone);
        const int width = std::max(40, right - left);
        const QRect detailsBox = QFontMetrics(bodyFont()).boundingRect(
            QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e.details);
        const QRect metaBox = QFontMetrics(metaFont()).boundingRect(
            QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e.meta);
        Texts t;
        t.details = QRect(left, row.top() + kRowPadding, width, detailsBox.height());
        t.meta = QRect(left, t.details.bottom() + 1 + 4, width, metaBox.height());
        return t;
    }

    QListView* view_;
    ActivityListModel* model_;
};

// Enter opens the current entry, as a click does.
class ActivityListView : public QListView {
public:
    using QListView::QListView;
    std::function<void(const QModelIndex&)> onOpen;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
            onOpen) {
            onOpen(currentIndex());
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

void setActivityOrderPageFactory(ActivityOrderPageFactory factory)
{
    orderPageFactory() = std::move(factory);
}

// ---- ActivityListModel ----

void ActivityListModel::setEntries(std::vector<Entry> entries, bool endsWithMore)
{
    beginResetModel();
    entries_ = std::move(entries);
    endsWithMore_ = endsWithMore;
    endResetModel();
}

const ActivityListModel::Entry* ActivityListModel::entry(int row) const
{
    if (row < 0 || row >= entryCount())
        return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

int ActivityListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return entryCount() + (endsWithMore_ ? 1 : 0);
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == kActivityIsMoreRole)
        return isMoreRow(index.row());
    const Entry* e = entry(index.row());
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e->details;
    case kActivityMetaRole:
    case Qt::AccessibleDescriptionRole:
        return e->meta;
    case kActivityOrderIdRole:
        return e->orderId;
    case kActivityActionRole:
        return e->action;
    default:
        return {};
    }
}

// ---- ActivityLogScreen ----

ActivityLogScreen::ActivityLogScreen(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("activityLogScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title bar and the chips share the list's centred column.
    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* topColumn = new QWidget(top);
    topColumn->setMaximumWidth(kMaxContentWidth);
    topRow->addStretch();
    topRow->addWidget(topColumn, 1);
    topRow->addStretch();
    auto* topCol = new QVBoxLayout(topColumn);
    topCol->setContentsMargins(8, 8, 8, 4);
    topCol->setSpacing(4);
    outer->addWidget(top);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    auto* back = new QToolButton(topColumn);
    back->setObjectName("backButton");
    back->setToolTip("Back");
    back->setAccessibleName("Back");
    back->setAutoRaise(true);
    back->setIcon(backArrowIcon(currentAppTheme().colors.onSurface));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(40, 40);
    connect(back, &QToolButton::clicked, this, guarded([] {
                if (auto* nav = navigator())
                    nav->pop();
            }));
    bar->addWidget(back);
    auto* title = new QLabel("Activity log", topColumn);
    title->setObjectName("pageTitle");
    title->setFont(themeFont(TextStyle::headlineSmall));
    bar->addWidget(title, 1);
    topCol->addLayout(bar);

    chipRow_ = new QScrollArea(topColumn);
    chipRow_->setObjectName("categoryChips");
    chipRow_->setFrameShape(QFrame::NoFrame);
    chipRow_->setWidgetResizable(true);
    chipRow_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipRow_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipRow_->viewport()->setAutoFillBackground(false);
    auto* chipStrip = new QWidget;
    chipStrip->setObjectName("categoryChipStrip");
    auto* chipLayout = new QHBoxLayout(chipStrip);
    chipLayout->setContentsMargins(kSidePadding - 8, 4, kSidePadding - 8, 8);
    chipLayout->setSpacing(8);
    auto addChip = [&](std::optional<std::string> key, const QString& label) {
        auto* chip = new QPushButton(label, chipStrip);
        chip->setObjectName(QString::fromStdString("chip_" + key.value_or("all")));
        chip->setProperty("vpChip", true);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, guarded([this, key] { choose(key); }));
        chipLayout->addWidget(chip);
        chips_.emplace_back(std::move(key), chip);
    };
    addChip(std::nullopt, "All");
    for (const auto& category : activityCategories())
        addChip(std::string(category.key), QString::fromUtf8(category.label.data(), category.label.size()));
    chipLayout->addStretch();
    chipRow_->setWidget(chipStrip);
    chipRow_->viewport()->installEventFilter(this);
    topCol->addWidget(chipRow_);

    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName("activityBody");
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder_, 1);

    auto* list = new ActivityListView(bodyHolder_);
    list_ = list;
    list_->setObjectName("activityList");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setFocusPolicy(Qt::TabFocus);
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->viewport()->setBackgroundRole(QPalette::Window);
    model_ = new ActivityListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new ActivityRowDelegate(list_, model_));
    list->onOpen = [this](const QModelIndex& index) { runGuarded([&] { openEntry(index); }); };
    connect(list_, &QListView::clicked, this, guarded([this](const QModelIndex& index) { openEntry(index); }));
    connect(list_, &QListView::entered, this, guarded([this](const QModelIndex& index) {
                const bool opens = !index.data(kActivityOrderIdRole).toString().isEmpty();
                list_->viewport()->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
            }));
    list_->hide();

    auto* empty = new QWidget(bodyHolder_);
    empty_ = empty;
    empty_->setObjectName("activityEmpty");
    auto* emptyRow = new QHBoxLayout(empty);
    emptyRow->setContentsMargins(32, 24, 32, 24);
    auto* emptyText = new QLabel(kEmptyText, empty);
    emptyText->setObjectName("activityEmptyText");
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setMaximumWidth(480);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The text takes up to its maximum width; only what is left over goes to the sides.
    emptyRow->addStretch(1);
    emptyRow->addWidget(emptyText, 100);
    emptyRow->addStretch(1);
    empty_->hide();

    styleChips();
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();
}

void ActivityLogScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        runScreenGuarded([this] {
            styleChips();
            if (auto* back = findChild<QToolButton*>("backButton"))
                back->setIcon(backArrowIcon(currentAppTheme().colors.onSurface));
        });
}

void ActivityLogScreen::styleChips()
{
    const auto& k = currentAppTheme().colors;
    QColor hover = k.onSurface;
    hover.setAlphaF(0.08);
    // The chips' own scroll bar stays slim: it is only there for a window too narrow for all six.
    const QString css =
        QStringLiteral(
            "QPushButton[vpChip=\"true\"] { border: 1px solid %1; border-radius: 8px; padding: 5px 14px;"
            " min-height: 20px; background: transparent; color: %2; font-weight: 500; }"
            "QPushButton[vpChip=\"true\"]:hover { background: %5; }"
            "QPushButton[vpChip=\"true\"]:checked { background: %3; color: %4; border-color: %3; }"
            "QPushButton[vpChip=\"true\"]:focus { border: 2px solid %6; padding: 4px 13px; }"
            "QScrollArea#categoryChips { background: transparent; }"
            "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0 8px; }"
            "QScrollBar::handle:horizontal { background: %7; border-radius: 3px; min-width: 32px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
            .arg(k.outline.name(), k.onSurfaceVariant.name(), k.secondaryContainer.name(),
                 k.onSecondaryContainer.name(), hover.name(QColor::HexArgb), k.primary.name(),
                 k.outlineVariant.name());
    chipRow_->setStyleSheet(css);
}

bool ActivityLogScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A plain mouse wheel moves the chips sideways; they have no other direction to go.
    if (watched == chipRow_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        auto* bar = chipRow_->horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ActivityLogScreen::choose(std::optional<std::string> category)
{
    filter_ = ActivityFilter{std::move(category), kActivityPageSize};
    refresh();
}

void ActivityLogScreen::showOlder()
{
    filter_.limit += kActivityPageSize;
    refresh();
}

void ActivityLogScreen::openEntry(const QModelIndex& index)
{
    const std::string orderId = index.data(kActivityOrderIdRole).toString().toStdString();
    if (orderId.empty() || !orderPageFactory())
        return;
    auto* nav = navigator();
    if (!nav)
        return;
    nav->push(orderPageFactory()(container_, orderId));
}

void ActivityLogScreen::refresh()
{
    for (auto& [key, chip] : chips_)
        chip->setChecked(key == filter_.category);

    const auto& names = scheduler_->watch(userNamesProvider);
    const auto& value = scheduler_->watch(activityLogProvider(filter_));

    // A longer list of the same category is on its way: the shorter one stays meanwhile, so
    // the place the owner was reading does not vanish under a spinner.
    if (value.isLoading() && body_ == list_ && shownFilter_ && shownFilter_->category == filter_.category) {
        for (auto* more : list_->findChildren<QPushButton*>("showOlderButton"))
            more->setEnabled(false);
        return;
    }
    QWidget* next = asyncValueView(
        value,
        [&](const std::vector<db::Activity>& rows) -> QWidget* {
            if (rows.empty()) {
                shownFilter_ = filter_;
                shownRows_.clear();
                return empty_;
            }
            fillList(rows, names);
            return list_;
        },
        bodyHolder_);
    showBody(next);
}

void ActivityLogScreen::fillList(const std::vector<db::Activity>& rows, const std::map<std::string, std::string>& names)
{
    if (shownFilter_ == filter_ && shownRows_ == rows && shownNames_ == names && body_ == list_)
        return;
    const bool sameCategory = shownFilter_ && shownFilter_->category == filter_.category && body_ == list_;
    const int scroll = list_->verticalScrollBar()->value();

    std::vector<ActivityListModel::Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        ActivityListModel::Entry e;
        e.details = QString::fromStdString(row.details);
        e.meta = QString::fromStdString(formatDateTime(row.createdAt) + " \u00B7 " + activityActorText(row, names));
        e.orderId = QString::fromStdString(row.orderId.value_or(""));
        e.action = QString::fromStdString(row.action);
        e.icon = activityIconOf(row.action);
        entries.push_back(std::move(e));
    }
    const bool more = static_cast<std::int64_t>(rows.size()) >= filter_.limit;
    model_->setEntries(std::move(entries), more);

    if (more) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(16, 12, 16, 12);
        auto* button = new QPushButton("Show older entries", holder);
        button->setObjectName("showOlderButton");
        button->setProperty("vpFill", "primary");
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, guarded([this] { showOlder(); }));
        row->addStretch();
        row->addWidget(button);
        row->addStretch();
        list_->setIndexWidget(model_->index(model_->entryCount()), holder);
    }
    if (sameCategory) {
        list_->doItemsLayout();
        list_->verticalScrollBar()->setValue(scroll);
    } else {
        list_->scrollToTop();
    }

    shownFilter_ = filter_;
    shownRows_ = rows;
    shownNames_ = names;
}

void ActivityLogScreen::showBody(QWidget* widget)
{
    if (widget == body_)
        return;
    if (body_) {
        bodyLayout_->removeWidget(body_);
        if (body_ == list_ || body_ == empty_)
            body_->hide();
        else
            delete body_;
    }
    body_ = widget;
    if (body_) {
        bodyLayout_->addWidget(body_);
        body_->show();
    }
}

} // namespace vp::shell::ui
