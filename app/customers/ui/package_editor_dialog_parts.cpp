/*
 * Builds and tends the small widgets that the package dialogs are put together from: a summary
 * box, search and number fields, captions, chips and error lines. The builders give each widget a
 * parent and an object name, and place it only where a column or area is passed in. Chips need an
 * area that already has its layout, and a field must have its object name before
 * addCaptionedField. The other helpers work on parts already made: one fits a scroll area to its
 * content, two collect and chain the Tab stops.
 */
#include "customers/ui/package_editor_dialog_parts.h"

#include "kit/affix_field.h"
#include "kit/chip.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/shortcut_keys.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"
#include "kit/wrap_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vp::customers::ui {

using namespace kit;

QLabel* addSummaryBox(QVBoxLayout* column, QWidget* parent, const char* iconName)
{
    auto* box = new QFrame(parent);
    box->setObjectName("summaryBox");
    // The colour is read inside the callback, so each run takes it from the theme of that moment;
    // a sheet set once would keep the old colour.
    followTheme(box, [box] {
        box->setStyleSheet(QStringLiteral("QFrame#summaryBox { background: %1; border-radius: %2px; }")
                               .arg(cssColour(currentAppTheme().colors.secondaryContainer))
                               .arg(static_cast<int>(kCardRadius)));
    });
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(space::md, space::md, space::lg, space::md);
    row->setSpacing(space::md);
    if (iconName)
        row->addWidget(new IconMark(iconName, 20, box, ThemeRole::onSecondaryContainer), 0, Qt::AlignTop);
    auto* text = plainText(std::string(), TextStyle::body, box);
    QFont bold = text->font();
    bold.setWeight(QFont::DemiBold);
    text->setFont(bold);
    text->setObjectName("summaryText");
    setTextRole(text, TextRole::onSecondaryContainer);
    row->addWidget(text, 1);
    column->addWidget(box);
    return text;
}

QLineEdit* findItemField(QWidget* parent)
{
    auto* search = new QLineEdit(parent);
    search->setObjectName("findItem");
    search->setPlaceholderText(QStringLiteral("Find an item"));
    search->setAccessibleName(QStringLiteral("Find an item"));
    search->setClearButtonEnabled(true);
    search->addAction(icon("search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    markSearchField(search);
    return search;
}

AffixField* countField(const QString& suffix, const QString& label, const char* objectName, QWidget* parent)
{
    auto* field = new AffixField(suffix, AffixField::Side::suffix, parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setMinimumHeight(kControlHeight);
    return field;
}

void addCaptionedField(QVBoxLayout* column, const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(space::xs);
    // The caption's object name is made from the field's: "totalField" gives "totalFieldCaption".
    // A field without a name would give just "Caption".
    box->addWidget(fieldCaption(caption, parent, (field->objectName() + "Caption").toLatin1().constData()));
    box->addWidget(field);
    column->addLayout(box);
}

QWidget* chipArea(const char* objectName, QWidget* parent)
{
    auto* area = new QWidget(parent);
    area->setObjectName(objectName);
    // Given its parent, the layout installs itself on the area. addChip depends on that, as it
    // adds through area->layout().
    new WrapLayout(area, space::snug);
    return area;
}

Chip* addChip(QWidget* area, const QString& text, const char* objectName)
{
    auto* chip = new Chip(text, QString::fromLatin1(objectName), area, Chip::Look::compact);
    area->layout()->addWidget(chip);
    return chip;
}

void fitScrollToContent(QScrollArea* scroll, QWidget* content, int maxHeight)
{
    QLayout* layout = content->layout();
    // Works in pending changes first, such as labels just shown or hidden, so that the height
    // below is not a stale one.
    layout->activate();
    // Wrapped text makes the height depend on the width, so the content must have its final width
    // before this call.
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(content->width()) : layout->totalSizeHint().height();
    // A little room to spare, so that a rounding of a wrapped line never brings a scroll bar.
    const int wanted = height + space::xs;
    // With maxHeight 500, a wanted height of 500 still goes without a bar; 501 is cut to 500 and
    // scrolls.
    scroll->setVerticalScrollBarPolicy(wanted <= maxHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(std::min(wanted, maxHeight));
}

std::vector<QWidget*> tabStops(QWidget* widget)
{
    std::vector<QWidget*> stops;
    if (!widget)
        return stops;
    // The whole mask is compared because StrongFocus holds the Tab bit along with others;
    // ClickFocus lacks it and is left out.
    const auto takesTab = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; };
    if (takesTab(widget))
        stops.push_back(widget);
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (takesTab(child))
            stops.push_back(child);
    return stops;
}

void chainTabOrder(const std::vector<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        // Moves on past real widgets only, so {a, null, b} still links a to b.
        previous = w;
    }
}

QLabel* errorLine(const char* objectName, QWidget* parent)
{
    auto* line = plainText(std::string(), TextStyle::body, parent);
    line->setObjectName(objectName);
    setTextRole(line, TextRole::error);
    line->hide();
    return line;
}

void showError(QLabel* line, const QString& text)
{
    line->setText(text);
    // A hidden label takes no room in a layout, so an empty text closes the gap as well.
    line->setVisible(!text.isEmpty());
}

} // namespace vp::customers::ui
