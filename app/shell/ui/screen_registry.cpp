/*
 * Keeps what the parts of the program offer and hands it out by user or by id. Each add method
 * makes its checks before it touches a list, so a throw leaves the registry as it was. The order
 * of registration matters: a page comes before the More entry that opens it, and the target of
 * `before` comes before the entry that names it. The lists for a user are filtered copies, while
 * page() points into the registry itself. makePage() checks the role again, so knowing an id is
 * not enough to build a page.
 */
#include "shell/ui/screen_registry.h"

#include "shell/permissions.h"
#include "shell/staff.h"

#include <QKeySequence>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace vp::shell::ui {

namespace {

// Ids are compared exactly, and end() means no match. checkNewId() keeps ids unique within a list,
// so the first match is the only one.
template <class Entry>
typename std::vector<Entry>::const_iterator findId(const std::vector<Entry>& entries, const std::string& id)
{
    return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
}

// Each list is checked on its own, so a tab and a page may share an id. `kind` only words the
// message.
template <class Entry>
void checkNewId(const std::vector<Entry>& entries, const std::string& id, const char* kind)
{
    if (id.empty())
        throw std::logic_error(std::string("A ") + kind + " needs an id");
    if (findId(entries, id) != entries.end())
        throw std::logic_error(std::string("A ") + kind + " with the id \"" + id + "\" is already registered");
}

// Where an entry goes: just before `before`, or last.
template <class Entry>
typename std::vector<Entry>::iterator placeFor(std::vector<Entry>& entries, const std::string& before, const char* kind)
{
    if (before.empty())
        return entries.end();
    const auto it = findId(entries, before);
    if (it == entries.end())
        throw std::logic_error(std::string("No ") + kind + " \"" + before + "\" to place an entry before");
    // findId() gives a const_iterator, so its distance from the start is added to a mutable one. A
    // match at index 2 gives begin() + 2, and inserting there moves the matched entry to index 3.
    return entries.begin() + (it - entries.cbegin());
}

template <class Entry>
std::vector<Entry> reachedBy(const std::vector<Entry>& entries, const db::User& user)
{
    std::vector<Entry> result;
    for (const auto& e : entries)
        if (roleReaches(user, e.lowestRole))
            result.push_back(e);
    return result;
}

} // namespace

bool roleReaches(const db::User& user, LowestRole lowest)
{
    switch (lowest) {
    case LowestRole::everyone:
        return true;
    case LowestRole::manager:
        return canManage(user);
    case LowestRole::owner:
        return isOwner(user);
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

void ScreenRegistry::addTab(TabEntry tab)
{
    checkNewId(tabs_, tab.id, "tab");
    if (!tab.makePage)
        throw std::logic_error("The tab \"" + tab.id + "\" has no page");
    const auto at = placeFor(tabs_, tab.before, "tab");
    tabs_.insert(at, std::move(tab));
}

std::string ScreenRegistry::routeName(const std::type_info& type)
{
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle allocates the text with malloc, so it is released with free. The returned
    // string is a copy made before that.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && readable)
        return readable.get();
#endif
    return type.name();
}

void ScreenRegistry::addMoreEntry(MoreEntry entry)
{
    checkNewId(moreEntries_, entry.id, "More entry");
    // Both sides are equal when neither is given (true == true) or both are (false == false), so
    // exactly one of the two passes.
    if (entry.pageId.empty() == !entry.action)
        throw std::logic_error("The More entry \"" + entry.id + "\" needs either a page or an action");
    if (!entry.pageId.empty() && !page(entry.pageId))
        throw std::logic_error("The More entry \"" + entry.id + "\" opens the page \"" + entry.pageId +
                               "\", which is not registered");
    const auto at = placeFor(moreEntries_, entry.before, "More entry");
    moreEntries_.insert(at, std::move(entry));
}

void ScreenRegistry::addPage(PageEntry page)
{
    checkNewId(pages_, page.id, "page");
    if (!page.makePage)
        throw std::logic_error("The page \"" + page.id + "\" has no factory");
    pages_.push_back(std::move(page));
}

std::vector<TabEntry> ScreenRegistry::tabsFor(const db::User& user) const
{
    return reachedBy(tabs_, user);
}

std::vector<MoreEntry> ScreenRegistry::moreEntriesFor(const db::User& user) const
{
    return reachedBy(moreEntries_, user);
}

void ScreenRegistry::addShellCompanion(ShellCompanionFactory makeCompanion)
{
    if (!makeCompanion)
        throw std::logic_error("A shell companion needs a factory");
    companions_.push_back(std::move(makeCompanion));
}

void ScreenRegistry::addShortcut(ShortcutEntry shortcut)
{
    // Only the id has to be new. Two shortcuts may share keys, and their order in the list is then
    // the order they were added in.
    checkNewId(shortcuts_, shortcut.id, "shortcut");
    if (shortcut.keys.empty())
        throw std::logic_error("The shortcut \"" + shortcut.id + "\" has no keys");
    for (const auto& keys : shortcut.keys) {
        const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
        // The count is tested first, so sequence[0] exists when it is read. "Ctrl+K, Ctrl+S"
        // parses as two combinations and is refused, as is an empty text with none.
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
            throw std::logic_error("The shortcut \"" + shortcut.id + "\" has keys that are not one combination: \"" +
                                   keys + "\"");
    }
    if (!shortcut.run)
        throw std::logic_error("The shortcut \"" + shortcut.id + "\" has no action");
    shortcuts_.push_back(std::move(shortcut));
}

std::vector<ShortcutEntry> ScreenRegistry::shortcutsFor(const db::User& user) const
{
    return reachedBy(shortcuts_, user);
}

const PageEntry* ScreenRegistry::page(const std::string& id) const
{
    const auto it = findId(pages_, id);
    // The pointer leads into pages_, so a later addPage() may leave it dangling when the vector
    // grows. Use it at once rather than keeping it.
    return it == pages_.end() ? nullptr : &*it;
}

QWidget* ScreenRegistry::makePage(const std::string& id, const ScreenContext& context) const
{
    const PageEntry* entry = page(id);
    if (!entry)
        throw std::logic_error("No page \"" + id + "\" is registered");
    const std::string what = "open " + entry->label;
    switch (entry->lowestRole) {
    case LowestRole::everyone:
        break;
    case LowestRole::manager:
        requireManager(context.user, what);
        break;
    case LowestRole::owner:
        requireOwner(context.user, what);
        break;
    }
    return entry->makePage(context);
}

ScreenRegistry& screenRegistry()
{
    // Made on the first call, so code that registers during start-up does not depend on the order
    // in which static objects are built.
    static ScreenRegistry registry;
    return registry;
}

} // namespace vp::shell::ui
