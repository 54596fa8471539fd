#pragma once

// A look at the Trash page as a person sees it: its sections, the rows each shows and the text
// of an empty one, for the tests of the price list's sections and of those added from elsewhere.

#include "pricing/price_list_providers.h"
#include "shell/ui/trash_sections.h"
#include "kit/clamped_text.h"
#include "platform/state/container.h"

#include <QLabel>
#include <QWidget>

#include <ostream>
#include <string>
#include <vector>

namespace vp::pricing::ui::trash_test {

using shell::ui::TrashSection;

struct RowTexts {
    std::string title;
    std::string subtitle;
    friend bool operator==(const RowTexts&, const RowTexts&) = default;
};

inline void PrintTo(const RowTexts& r, std::ostream* os) { *os << "{" << r.title << " | " << r.subtitle << "}"; }

inline TrashSection* section(QWidget* page, const char* name) { return page->findChild<TrashSection*>(name); }

inline std::vector<QWidget*> visibleRows(TrashSection* s)
{
    std::vector<QWidget*> out;
    for (QWidget* row : s->body()->findChildren<QWidget*>("trashRow", Qt::FindDirectChildrenOnly))
        if (row->isVisible())
            out.push_back(row);
    return out;
}

// The title and subtitle of each row shown, top to bottom; a missing text reads as empty.
template <class Texts = RowTexts>
std::vector<Texts> rows(TrashSection* s)
{
    std::vector<Texts> out;
    for (QWidget* row : visibleRows(s)) {
        Texts t;
        if (auto* title = row->findChild<kit::ClampedText*>("trashRowTitle"))
            t.title = title->text().toStdString();
        if (auto* subtitle = row->findChild<kit::ClampedText*>("trashRowSubtitle"))
            t.subtitle = subtitle->text().toStdString();
        out.push_back(t);
    }
    return out;
}

// The text a section shows when it has no rows; empty while it has some.
inline std::string emptyText(TrashSection* s)
{
    for (auto* l : s->body()->findChildren<QLabel*>("trashEmptyText"))
        if (l->isVisible())
            return l->text().toStdString();
    return {};
}

// The deleted items, services and packages are in, as the price list's sections need them.
inline bool priceListTrashLoaded(state::Container& container)
{
    return container.read(deletedGarmentTypesProvider).hasValue() &&
           container.read(deletedServicesProvider).hasValue() && container.read(deletedPackagesProvider).hasValue();
}

} // namespace vp::pricing::ui::trash_test
