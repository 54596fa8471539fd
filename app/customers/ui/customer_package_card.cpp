/*
 * Turns a finished card model into widgets once, in the constructor: a header that always shows
 * and a content box under it with the table, notes, links and cancel button. Opening and closing
 * the card hides or shows that box and swaps the button's icon, so no widget is rebuilt. The model
 * isn't changed after construction; new data needs a new card. Clicks leave the card through the
 * public callbacks, which are looked up at the moment of the click, so the owner can assign them
 * after construction or leave them empty.
 */
#include "customers/ui/customer_package_card.h"

#include "shell/error_hooks.h"
#include "kit/card.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A link to an order: its text in the primary colour, on one line that ends in "…" when it
// does not fit, underlined under the pointer and while the keyboard has it. Enter and Space
// open it as a click does.
class OrderLink : public QAbstractButton {
public:
    OrderLink(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        // The full text stays readable here when paintEvent has to cut it short.
        setToolTip(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint the link when the pointer enters or leaves. paintEvent reads
        // underMouse(), so without this the underline could lag behind the pointer.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Measured with the widget's current font, so the font that link() sets after construction
    // counts. With a text 16 pixels high the link is 16 + 2 * 2 = 20 high.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()), fm.height() + 2 * kPad};
    }
    // Far narrower than the text, so a layout may squeeze a long link and leave paintEvent to end
    // it in "…" instead of the link forcing the card wider.
    QSize minimumSizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(QStringLiteral("#…")), fm.height() + 2 * kPad};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont f = font();
        f.setUnderline(underMouse() || keyboardFocus_);
        p.setFont(f);
        p.setPen(themeColour(ThemeRole::primary));
        const QRect area = rect();
        // Cut to the width of this very paint, with the same font the painter uses, so a resize
        // gives a longer or shorter text without any stored state.
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, area.width()));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Both Enter keys click at once, on key down. Other keys, Space among them, go on to
        // QAbstractButton, which has its own press and release handling.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // How the focus arrived is told by this event alone, so it is kept for paintEvent. With
        // StrongFocus a mouse click gives focus too, and hasFocus() could not tell the two apart.
        keyboardFocus_ = focusByKeyboard(event);
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        keyboardFocus_ = false;
        QAbstractButton::focusOutEvent(event);
        update();
    }

private:
    static constexpr int kPad = 2; // above and below the text
    bool keyboardFocus_ = false;
};

// The theme role for a tone of the model. The switch has no default, so a compiler with that
// warning on points out a tone added later; a value outside the enum ends as nullopt, the same "no
// role" that the title's run uses.
std::optional<TextRole> toneRole(PackageStateTone tone)
{
    switch (tone) {
    case PackageStateTone::primary: return TextRole::primary;
    case PackageStateTone::muted: return TextRole::onSurfaceVariant;
    case PackageStateTone::error: return TextRole::error;
    }
    return std::nullopt;
}

// One text of the table. `muted` changes two things together, the smaller label style and the
// softer colour, and is used for the headings; `semiBold` sets the "Left" numbers apart. Callers
// give the horizontal alignment and the vertical centring is added here.
QLabel* cell(const QString& text, QWidget* parent, Qt::Alignment align, bool muted = false, bool semiBold = false)
{
    auto* label = plainLabel(text, parent);
    QFont f = themeFont(muted ? TextStyle::label : TextStyle::body, parent->font());
    if (semiBold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setAlignment(align | Qt::AlignVCenter);
    if (muted)
        setTextRole(label, TextRole::onSurfaceVariant);
    return label;
}

} // namespace

// The order matters: header() makes expandButton_ and content() returns content_, and
// setExpanded() uses both without a null check, so it comes last. Calling setExpanded() rather
// than toggle() means the starting state isn't reported through onExpandedChanged.
CustomerPackageCard::CustomerPackageCard(CustomerPackageCardModel model, bool expanded, QWidget* parent)
    : QFrame(parent), model_(std::move(model)), expanded_(expanded)
{
    setObjectName("customerPackageCard");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(space::md, space::sm, space::sm, space::md);
    col->setSpacing(space::sm);
    col->addWidget(header());
    content_ = content();
    col->addWidget(content_);
    setExpanded(expanded_);
}

QWidget* CustomerPackageCard::header()
{
    header_ = new QWidget(this);
    header_->setObjectName("packageHeader");
    header_->setCursor(Qt::PointingHandCursor);
    // Makes the whole header clickable through eventFilter(). An ordinary click on the expand
    // button is consumed by the button itself, so it doesn't reach the header as well and toggle
    // the card twice.
    header_->installEventFilter(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::sm);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(space::xxs);
    QFont semiBold = themeFont(TextStyle::body, font());
    semiBold.setWeight(QFont::DemiBold);
    auto* title = new ClampedText({{qs(model_.title), semiBold, std::nullopt}}, 1, header_);
    title->setObjectName("packageTitle");
    texts->addWidget(title);

    const QFont body = themeFont(TextStyle::small, font());
    QFont bold = body;
    bold.setWeight(QFont::Bold);
    // The model's pieces after the state word bring their own leading " · ", so they are put one
    // after another with nothing between: "Active", " · ₦5,000", " · ₦3,500 owed", " · until 25
    // Dec". A piece that is left out therefore leaves no stray separator. Each piece is its own
    // run because weight and colour differ.
    std::vector<ClampedText::Run> runs = {{qs(model_.stateWord), bold, toneRole(model_.stateTone)},
                                          {qs(model_.price), body, TextRole::onSurfaceVariant}};
    if (model_.owed)
        runs.push_back({qs(*model_.owed), body, TextRole::error});
    if (!model_.ending.empty())
        runs.push_back({qs(model_.ending), body, TextRole::onSurfaceVariant});
    auto* subtitle = new ClampedText(std::move(runs), 1, header_);
    subtitle->setObjectName("packageSubtitle");
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    // The icon and text given here are placeholders for the closed state; setExpanded() at the end
    // of the constructor replaces them with those of the real state.
    expandButton_ = iconButton("expand_more", QStringLiteral("Show what it includes"), "packageExpandButton", header_);
    connect(expandButton_, &QToolButton::clicked, this, guarded([this] { toggle(); }));
    row->addWidget(expandButton_, 0, Qt::AlignVCenter);
    return header_;
}

// Everything is built even when the card starts closed, so opening it later is a mere change of
// visibility. Besides returning the box it sets cancelButton_, which stays null when the model
// offers no cancelling.
QWidget* CustomerPackageCard::content()
{
    auto* box = new QWidget(this);
    box->setObjectName("packageContent");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, space::sm, 0);
    col->setSpacing(space::sm);
    col->addWidget(table(box));

    if (!model_.removedItemsNote.empty()) {
        auto* note = new QWidget(box);
        note->setObjectName("removedItemsNoteRow");
        auto* noteRow = new QHBoxLayout(note);
        noteRow->setContentsMargins(0, 0, 0, 0);
        noteRow->setSpacing(space::sm);
        auto* info = new QLabel(note);
        info->setPixmap(icon("info", ThemeRole::onSurfaceVariant).pixmap(kSmallIconSize, kSmallIconSize));
        noteRow->addWidget(info, 0, Qt::AlignTop);
        auto* text = plainText(model_.removedItemsNote, TextStyle::small, note, /*muted=*/true);
        text->setObjectName("removedItemsNote");
        noteRow->addWidget(text, 1);
        col->addWidget(note);
    }

    if (model_.soldOn)
        col->addWidget(link(*model_.soldOn, "soldOnLink", box));

    if (model_.usedOn.empty()) {
        auto* none = plainText("Not used on any order yet.", TextStyle::small, box, /*muted=*/true);
        none->setObjectName("notUsedYet");
        col->addWidget(none);
    } else {
        auto* usedOn = plainText("Used on:", TextStyle::small, box, /*muted=*/true);
        usedOn->setObjectName("usedOnLabel");
        col->addWidget(usedOn);
        // The links of one list sit close together, under their heading.
        auto* links = new QVBoxLayout;
        links->setContentsMargins(0, 0, 0, 0);
        links->setSpacing(0);
        for (const auto& use : model_.usedOn)
            links->addWidget(link(use, "usedOnLink", box));
        col->addLayout(links);
    }

    if (model_.offersCancel) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        auto* cancel = textButton(QStringLiteral("Cancel package"), "cancelPackageButton", box);
        cancel->setIcon(icon("block", ThemeRole::error));
        setTextRole(cancel, TextRole::error);
        // onCancel is tested inside the handler and not while connecting, as the owner assigns it
        // after the constructor has returned.
        connect(cancel, &QPushButton::clicked, this, guarded([this] {
                    if (onCancel)
                        onCancel();
                }));
        row->addWidget(cancel);
        col->addLayout(row);
        // Kept so that setCancelling() can disable the button later.
        cancelButton_ = cancel;
    }
    return box;
}

// Builds a grid with the headings in row 0 and the model's rows from row 1 on. The numbers are
// shown as the model gives them; an overdrawn package can read 5 included, 7 used, 0 left, so the
// columns need not add up.
QWidget* CustomerPackageCard::table(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName("packageTable");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(space::lg);
    grid->setVerticalSpacing(space::xs);
    const Qt::Alignment numbers = Qt::AlignRight;
    // The first heading is empty because the labels' column needs none, yet it still takes its
    // cell so that the headings line up with columns 0 to 3.
    const char* headings[] = {"", "Included", "Used", "Left"};
    for (int c = 0; c < 4; ++c) {
        auto* h = cell(QString::fromUtf8(headings[c]), box, c == 0 ? Qt::AlignLeft : numbers, /*muted=*/true);
        h->setObjectName("packageTableHeading");
        grid->addWidget(h, 0, c);
    }
    int r = 1;
    for (const auto& row : model_.rows) {
        QFont f = themeFont(TextStyle::body, box->font());
        auto* label = new ClampedText({{qs(row.label), f, std::nullopt}}, 1, box);
        label->setObjectName("packageRowLabel");
        grid->addWidget(label, r, 0);
        grid->addWidget(cell(QString::number(row.included), box, numbers), r, 1);
        grid->addWidget(cell(QString::number(row.used), box, numbers), r, 2);
        grid->addWidget(cell(QString::number(row.left), box, numbers, false, /*semiBold=*/true), r, 3);
        ++r;
    }
    // The label column takes the spare width, which keeps the three number columns narrow and
    // together at the right edge.
    grid->setColumnStretch(0, 1);
    return box;
}

// Makes one clickable order line, used for both the sale and the uses; objectName tells them
// apart. The handler holds its own copy of the order's id, so it doesn't depend on the reference
// passed in here.
QWidget* CustomerPackageCard::link(const PackageOrderLink& link, const char* objectName, QWidget* parent)
{
    auto* button = new OrderLink(qs(link.text), parent);
    button->setObjectName(objectName);
    button->setFont(themeFont(TextStyle::body, parent->font()));
    const std::string orderId = link.orderId;
    connect(button, &QAbstractButton::clicked, this, guarded([this, orderId] {
                if (onOpenOrder)
                    onOpenOrder(orderId);
            }));
    return button;
}

// Shows the given state without telling the owner; toggle() is the one that reports. The button
// has an icon and no text, so its accessible name has to change along with the tooltip for a
// screen reader to say what a click will do.
void CustomerPackageCard::setExpanded(bool expanded)
{
    expanded_ = expanded;
    content_->setVisible(expanded);
    expandButton_->setIcon(icon(expanded ? "expand_less" : "expand_more", ThemeRole::onSurfaceVariant));
    const QString what = expanded ? QStringLiteral("Hide what it includes") : QStringLiteral("Show what it includes");
    expandButton_->setToolTip(what);
    expandButton_->setAccessibleName(what);
}

void CustomerPackageCard::setCancelling(bool cancelling)
{
    // A card whose model offers no cancelling has no such button, and the call then does nothing.
    if (cancelButton_)
        cancelButton_->setEnabled(!cancelling);
}

// The path for changes made by the person, from the button or the header. The new state is applied
// first, so the callback receives the state the card now shows.
void CustomerPackageCard::toggle()
{
    setExpanded(!expanded_);
    if (onExpandedChanged)
        onExpandedChanged(expanded_);
}

bool CustomerPackageCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it. The rectangle test lets a person drag off the header to give up the click; other
        // mouse buttons fall through to the base class.
        if (mouse->button() == Qt::LeftButton && header_->rect().contains(mouse->position().toPoint())) {
            shell::runGuarded([this] { toggle(); });
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CustomerPackageCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& k = currentAppTheme().colors;
    p.setPen(QPen(k.outlineVariant, 1));
    p.setBrush(k.surfaceContainerLowest);
    // A one-pixel pen is centred on its path, so the rectangle is drawn in by half a pixel on each
    // side: on a card 200 wide it runs from 0.5 to 199.5 and the line fills exactly the outermost
    // pixels. Without that, half the line would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
}

} // namespace vp::customers::ui
