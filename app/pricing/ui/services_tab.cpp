/*
 * Builds the Services tab as one column: a card for each service, then a card of express options
 * and a card of discounts. Nothing is stored or changed here; a click runs one of the caller's
 * ServicesTabActions with a copy of the value or index its row was built from. A tab therefore
 * goes on showing and sending the old data until it is built anew. RowButton is the row used in
 * all three places, and the small helpers give the two lower cards the same frame.
 */
#include "pricing/ui/services_tab.h"

#include "pricing/service_writes.h"
#include "pricing/speed_and_discount_writes.h"
#include "pricing/service_tag_code.h"
#include "shell/error_hooks.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

// The title is set as the button's text to feed the accessible name, but a child widget draws it,
// since paintEvent paints no text. The layout sits on the button itself, so the area around the
// texts belongs to the button and is clickable too.
RowButton::RowButton(const std::string& title, const std::optional<std::string>& subtitle, QWidget* trailing,
                     QWidget* parent, bool boldTitle)
    : QAbstractButton(parent)
{
    setText(QString::fromStdString(title));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(space::lg, 10, space::sm, 10);
    row->setSpacing(space::sm);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(space::xxs);
    QFont titleFont = themeFont(TextStyle::body);
    if (boldTitle)
        titleFont.setWeight(QFont::DemiBold);
    auto* titleText = new ClampedText({{text(), titleFont, std::nullopt}}, 1, this);
    titleText->setObjectName("rowTitle");
    texts->addWidget(titleText);
    if (subtitle) {
        auto* sub = new ClampedText(
            {{QString::fromStdString(*subtitle), themeFont(TextStyle::small), TextRole::onSurfaceVariant}}, 2,
            this);
        sub->setObjectName("rowSubtitle");
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing) {
        // The row becomes the owner, which is why callers here make the trailing widget without a
        // parent.
        trailing->setParent(this);
        row->addWidget(trailing);
    }
}

// Both sizes come from the layout the constructor installs, so a subtitle or a tall trailing
// widget makes the row higher. The layout must stay in place, as neither method checks for null.
QSize RowButton::sizeHint() const { return layout()->sizeHint(); }
QSize RowButton::minimumSizeHint() const { return layout()->minimumSize(); }

// Paints only a veil, and nothing at all while the row is neither hovered, pressed nor focused, so
// what lies behind shows through. Pressing gives 12% of the text colour and wins over hover and
// focus, which share 6%. The texts are children and are painted after it, on top of the veil.
void RowButton::paintEvent(QPaintEvent*)
{
    if (!underMouse() && !isDown() && !hasFocus())
        return;
    QPainter p(this);
    QColor veil = currentAppTheme().colors.onSurface;
    veil.setAlphaF(isDown() ? 0.12 : 0.06);
    p.fillRect(rect(), veil);
}

// Uses the same serviceTagCode as the editor's hint. For a service with no stored code both make
// the same call, so the card shows the code that the hint promises.
std::string serviceCardTitle(const db::Service& service)
{
    return service.name + "  \u00b7  " + serviceTagCode(service.name, service.shortCode);
}

// The words in brackets qualify the express time: an express option with hours of its own does not
// use the service's.
std::string serviceCardSubtitle(const db::Service& service)
{
    return "Normal: ready in " + hoursLabel(service.turnaroundHours) + " \u00b7 Express: ready in " +
           hoursLabel(service.expressHours) + " (unless the option sets its own time)";
}

namespace {

QWidget* cardHeading(const char* iconName, IconColour colour, const QString& title, QWidget* parent)
{
    auto* heading = new QWidget(parent);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::sm);
    row->addWidget(new IconMark(iconName, 22, heading, colour));
    auto* text = plainLabel(title, heading);
    QFont f = themeFont(TextStyle::title);
    f.setWeight(QFont::DemiBold);
    text->setFont(f);
    row->addWidget(text, 1);
    return heading;
}

// A slot that runs the screen's action with these values, when the screen gave one.
template <typename Action, typename... Values>
auto runAction(const Action& action, const Values&... values)
{
    // Action and values are captured by copy, because the click comes after the building function
    // has returned and its arguments may be gone. Calling an empty std::function would throw, so
    // an action left unset makes the click do nothing.
    return guarded([action, values...] {
        if (action)
            action(values...);
    });
}

// The column of a card's body: the heading over the intro text; the rows follow.
QVBoxLayout* sectionColumn(QWidget* body, const char* iconName, IconColour colour, const QString& title,
                           const std::string& intro, const char* introName)
{
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(space::lg, 14, space::md, space::sm);
    col->setSpacing(space::snug);
    col->addWidget(cardHeading(iconName, colour, title, body));
    auto* text = plainText(intro, TextStyle::body, body, true);
    text->setObjectName(introName);
    col->addWidget(text);
    return col;
}

QWidget* sectionCard(QWidget* body, const char* objectName, QWidget* parent)
{
    auto* card = new SectionCard(std::nullopt, body, nullptr, parent);
    card->setObjectName(objectName);
    return card;
}

// The stretch before the button pushes it to the far end of its line. The button is returned
// unconnected, and each caller wires it to its own action.
QPushButton* addButtonAtEnd(QVBoxLayout* col, const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = textButton(text, QString::fromLatin1(objectName), parent);
    button->setIcon(icon("add", ThemeRole::primary));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    col->addLayout(row);
    return button;
}

QWidget* speedOptionsSection(const shell::SpeedOptions& speeds, const ServicesTabActions& actions, QWidget* parent)
{
    auto* body = new QWidget;
    auto* col = sectionColumn(body, "bolt", QColor(0xF5, 0x7C, 0x00), QStringLiteral("Express options"),
                              "Faster than normal, on every service. The price is the normal price plus the %, "
                              "rounded up to the nearest 50. Staff choose one for each item on an order.",
                              "speedOptionsIntro");
    // This filtered list is local to the function. The rows may refer to it only while they are
    // built; the slots outlive it and rely on the copy runAction takes.
    const shell::SpeedOptions visible = shell::visibleSpeeds(speeds);
    for (const auto& option : visible) {
        auto* edit = new IconMark("edit", 20, nullptr, ThemeRole::onSurfaceVariant);
        auto* row = new RowButton(speedOptionTitle(option), speedOptionSubtitle(option), edit, body);
        row->setObjectName("speedRow");
        row->setProperty("speedId", QString::fromStdString(option.id));
        QObject::connect(row, &QAbstractButton::clicked, row, runAction(actions.editSpeed, option));
        col->addWidget(row);
    }
    // Tests the filtered list and not `speeds`, so a shop whose options are all filtered out also
    // gets this line instead of an empty card.
    if (visible.empty()) {
        auto* none = plainText(std::string(kNoSpeedOptions), TextStyle::body, body, true);
        none->setObjectName("noSpeedOptions");
        col->addWidget(none);
    }
    auto* add = addButtonAtEnd(col, QStringLiteral("Add express option"), "addSpeedButton", body);
    QObject::connect(add, &QPushButton::clicked, add, runAction(actions.editSpeed, std::nullopt));
    return sectionCard(body, "speedOptionsCard", parent);
}

// Rows send the preset's index and not the preset, so they hold only for the list they were built
// from. With three presets, removing index 0 moves the second one to 0 while its old row would
// still send 1; the section must be built anew after such a change.
QWidget* discountPresetsSection(const DiscountPresets& presets, const ServicesTabActions& actions, QWidget* parent)
{
    auto* body = new QWidget;
    auto* col = sectionColumn(body, "percent", ThemeRole::onSurface, QStringLiteral("Discounts"),
                              "The only discounts cashiers can give. Each one is recorded in the Activity log.",
                              "discountsIntro");
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // This button sits inside the clickable row but takes its own clicks, so removing a
        // discount does not also open its editor.
        auto* remove = iconButton("delete", QStringLiteral("Remove"), QStringLiteral("removeDiscountButton"), nullptr);
        auto* row = new RowButton(presets[i].label(), std::nullopt, remove, body);
        row->setObjectName("discountRow");
        QObject::connect(row, &QAbstractButton::clicked, row, runAction(actions.editDiscount, i));
        QObject::connect(remove, &QToolButton::clicked, remove, runAction(actions.removeDiscount, i));
        col->addWidget(row);
    }
    auto* add = addButtonAtEnd(col, QStringLiteral("Add discount"), "addDiscountButton", body);
    // Adding is told by an empty index, since 0 already means the first preset.
    QObject::connect(add, &QPushButton::clicked, add, runAction(actions.editDiscount, std::nullopt));
    return sectionCard(body, "discountsCard", parent);
}

} // namespace

QWidget* servicesTab(const std::vector<db::Service>& services, const shell::SpeedOptions& speeds,
                     const DiscountPresets& presets, const ServicesTabActions& actions, QWidget* parent)
{
    auto* tab = new QWidget(parent);
    tab->setObjectName("servicesTab");
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::sm);
    auto* intro = plainText("These are the buttons at the top of a new order.", TextStyle::body, tab, true);
    intro->setObjectName("servicesIntro");
    col->addWidget(intro);
    // With fewer than two services there is no order to change, so the button is left out.
    if (services.size() >= 2) {
        auto* reorder = textButton(QStringLiteral("Change the order"), QStringLiteral("reorderServicesButton"), tab);
        reorder->setIcon(icon("swap_vert", ThemeRole::primary));
        QObject::connect(reorder, &QPushButton::clicked, reorder, runAction(actions.reorderServices));
        auto* row = new QHBoxLayout;
        row->addWidget(reorder);
        row->addStretch();
        col->addLayout(row);
    }
    for (const auto& service : services) {
        auto* edit = new IconMark("edit", 20, nullptr, ThemeRole::onSurfaceVariant);
        // The row itself is the card's body, so the card's content is one button that opens the
        // editor for this service.
        auto* row = new RowButton(serviceCardTitle(service), serviceCardSubtitle(service), edit, nullptr, true);
        row->setObjectName("serviceRow");
        QObject::connect(row, &QAbstractButton::clicked, row, runAction(actions.editService, service));
        auto* card = new SectionCard(std::nullopt, row, nullptr, tab);
        card->setObjectName("serviceCard");
        card->setProperty("serviceId", QString::fromStdString(service.id));
        col->addWidget(card);
    }
    col->addSpacing(space::lg);
    col->addWidget(speedOptionsSection(speeds, actions, tab));
    col->addSpacing(space::lg);
    col->addWidget(discountPresetsSection(presets, actions, tab));
    // Takes up spare height, so the cards stay together at the top instead of spreading over a
    // tall page.
    col->addStretch();
    return tab;
}

} // namespace vp::pricing::ui
