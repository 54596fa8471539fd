/*
 * Writes shortcut keys into tooltips and moves the cursor between the search fields of a page.
 * markSearchField sets a dynamic property on a field, and focusSearchField later finds the fields
 * by that property among the page's descendants, so no list of them is kept.
 */
#include "kit/shortcut_keys.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>

namespace vp::kit {

namespace {

constexpr const char* kSearchFieldProperty = "vpPageSearch";

} // namespace

QString withKeys(const QString& tip, std::initializer_list<const char*> keys)
{
    QStringList shown;
    for (const char* k : keys)
        shown << QKeySequence::fromString(QString::fromLatin1(k), QKeySequence::PortableText)
                     .toString(QKeySequence::NativeText);
    if (shown.isEmpty())
        return tip;
    // Three keys A, B and C give "tip (A, B or C)"; a single key gives "tip (A)".
    QString list = shown.last();
    if (shown.size() > 1)
        list = QStringList(shown.begin(), shown.end() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + list;
    return tip + QStringLiteral(" (") + list + QLatin1Char(')');
}

void markSearchField(QLineEdit* field)
{
    if (!field)
        return;
    field->setProperty(kSearchFieldProperty, true);
    field->setToolTip(withKeys(field->placeholderText(), {kFindKeys}));
}

bool focusSearchField(QWidget* page)
{
    if (!page)
        return false;
    QList<QLineEdit*> shown;
    for (QLineEdit* field : page->findChildren<QLineEdit*>())
        if (field->property(kSearchFieldProperty).toBool() && field->isVisible() && field->isEnabled())
            shown.append(field);
    if (shown.isEmpty())
        return false;
    // In the order the keyboard reaches them, which is the order of the page.
    QList<QLineEdit*> ordered;
    // The focus chain is a ring, so the walk ends on coming back to the page, or sooner once each
    // shown field is found.
    for (QWidget* w = page->nextInFocusChain(); w && w != page && ordered.size() < shown.size(); w = w->nextInFocusChain())
        if (auto* field = qobject_cast<QLineEdit*>(w); field && shown.contains(field) && !ordered.contains(field))
            ordered.append(field);
    for (QLineEdit* field : shown)
        if (!ordered.contains(field))
            ordered.append(field);
    // With three fields and the cursor in the last, (2 + 1) % 3 goes back to the first; focus
    // elsewhere gives -1 and also starts at the first.
    const qsizetype current = ordered.indexOf(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    QLineEdit* next = ordered[current < 0 ? 0 : (current + 1) % ordered.size()];
    next->setFocus(Qt::ShortcutFocusReason);
    next->selectAll();
    return true;
}

} // namespace vp::kit
