/*
 * Words a package as text and shows it as a card that is itself a button. packageCardTexts makes
 * the texts without touching a widget; PackageCard puts them into labels and paints only what lies
 * around them: the card, a tint for hover and press, and a focus ring. The copy button sits inside
 * the card, so the card's own click area leaves it out.
 */
#include "customers/ui/packages_tab_card.h"

#include "shell/formatters.h"
#include "kit/card.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::customers::ui {

using namespace kit;

// An inactive package of 30 days gives the title "name (no longer sold) · price", then what it
// covers, then "30 days · " with the services, then the note if there is one. The first line is
// left out when empty, so lines[0] is not always the coverage.
PackageCardTexts packageCardTexts(const db::Package& package, const GarmentTypeNames& names,
                                  const std::string& servicesText)
{
    PackageCardTexts texts;
    texts.title = package.name + (package.active ? "" : " (no longer sold)") + " \u00b7 " +
                  shell::formatMoney(package.price);
    // Damaged contents read as none, so the first line may say nothing at all.
    const std::string covers =
        describePackageContents(parsePackageContents(package.contents), names, package.pickups, package.deliveries);
    if (!covers.empty())
        texts.lines.push_back(covers);
    texts.lines.push_back(std::to_string(package.days) + " days \u00b7 " + servicesText);
    if (package.note)
        texts.lines.push_back(*package.note);
    return texts;
}

PackageCard::PackageCard(const db::Package& package, const PackageCardTexts& texts, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName("packageCard");
    setProperty("packageId", QString::fromStdString(package.id));
    // Kept for the accessible name: paintEvent does not draw the button's own text, the labels
    // show it.
    setText(QString::fromStdString(texts.title));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    // Room for the shadow is added to the padding, so the content keeps its distance from the
    // drawn card and not from the widget's edge.
    row->setContentsMargins(kListRowPadX + kCardShadowSide, kListRowPadY, space::sm + kCardShadowSide,
                            kListRowPadY + kCardShadowBottom);
    row->setSpacing(space::sm);
    auto* column = new QVBoxLayout;
    column->setSpacing(space::xxs);
    auto* title = plainText(texts.title, TextStyle::body, this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    title->setObjectName("packageTitle");
    column->addWidget(title);
    QString lines;
    // The break goes in front of each line but the first, so the label neither starts nor ends
    // with an empty line.
    for (const std::string& line : texts.lines)
        lines += (lines.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(line);
    auto* below = plainText(lines.toStdString(), TextStyle::body, this, true);
    below->setObjectName("packageLines");
    column->addWidget(below);
    row->addLayout(column, 1);
    copy_ = iconButton("content_copy", QStringLiteral("Duplicate (a new package to change)"),
                       QStringLiteral("copyPackageButton"), this);
    row->addWidget(copy_, 0, Qt::AlignVCenter);
}

QSize PackageCard::sizeHint() const { return layout()->sizeHint(); }
QSize PackageCard::minimumSizeHint() const { return layout()->minimumSize(); }

// QAbstractButton asks this to decide whether the mouse is on the button. copy_ is a direct child,
// so its geometry is in the same coordinates as pos.
bool PackageCard::hitButton(const QPoint& pos) const
{
    return rect().contains(pos) && !copy_->geometry().contains(pos);
}

void PackageCard::focusInEvent(QFocusEvent* event)
{
    // The ring is for the keyboard's place; a click needs none.
    keyboardFocus_ = focusByKeyboard(event);
    QAbstractButton::focusInEvent(event);
}

void PackageCard::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

// Painted from back to front: the card, the tint over it, then the ring, which would otherwise be
// tinted too.
void PackageCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF box = cardRect(this);
    const auto& colours = currentAppTheme().colors;
    paintCard(p, box, colours.surfaceContainerLow);
    if (underMouse() || isDown()) {
        QColor veil = colours.onSurface;
        // Pressed wins over hover: with the mouse over a pressed card the tint is 0.12, not 0.06.
        veil.setAlphaF(isDown() ? 0.12f : 0.06f);
        QPainterPath path;
        path.addRoundedRect(box, kCardRadius, kCardRadius);
        p.fillPath(path, veil);
    }
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(colours.primary, 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide covers 1 on each side of its line, so moving the line in by 1 keeps the
        // ring inside the card: a left edge at 4 puts the line at 5 and the ring from 4 to 6. The
        // radius shrinks by 1 to follow the card's corner.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    }
}

} // namespace vp::customers::ui
