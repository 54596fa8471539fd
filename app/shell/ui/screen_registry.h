#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vp::shell::ui {

class ScreenRegistry;

// The least a user's role must be for an entry to be offered to them.
enum class LowestRole {
    everyone,
    manager, // managers and owners
    owner,
};

// Whether the user's role reaches `lowest`. Roles compare exactly: "Owner" is no owner.
bool roleReaches(const db::User& user, LowestRole lowest);

// What a screen is built with.
struct ScreenContext {
    state::Container& container;
    db::User user; // the signed-in user
    const ScreenRegistry& screens;
    // Selects a tab of the home shell by its id; empty outside the home shell.
    std::function<void(const std::string& tabId)> selectTab;
};

// Makes a new screen; the caller owns it.
using ScreenFactory = std::function<QWidget*(const ScreenContext&)>;

// The entries are filled with designated initialisers; the empty braces let fields be left out.

// A destination of the home shell.
struct TabEntry {
    std::string id{};
    std::string label{};
    std::string icon{}; // the icon's name in the program's icon set
    LowestRole lowestRole = LowestRole::everyone;
    ScreenFactory makePage{};
    // Put it just before the tab with this id (registered earlier) instead of last.
    std::string before{};
};

// A line of the More tab: opens the registered page `pageId`, or runs `action`.
struct MoreEntry {
    std::string id{};
    std::string title{};
    std::string subtitle{};
    std::string icon{};
    LowestRole lowestRole = LowestRole::everyone;
    std::string pageId{};
    std::function<void(const ScreenContext&)> action{};
    // Put it just before the entry with this id (registered earlier) instead of last.
    std::string before{};
};

// A full page pushed over the home shell, reachable by its id.
struct PageEntry {
    std::string id{};
    std::string label{};
    std::string icon{};
    LowestRole lowestRole = LowestRole::everyone;
    ScreenFactory makePage{};
};

// Something that lives as long as the home shell of a signed-in user and watches over all its
// screens (a listener of the whole program, say): made once when the shell is built, with the
// shell as the parent of whatever it makes, so it goes when the user signs out.
using ShellCompanionFactory = std::function<void(const ScreenContext&, QWidget* shell)>;

// The tabs, More entries and pages each part of the program offers, so the home shell and the
// More menu show them without knowing the screens. Entries keep the order they were added in
// (or the place `before` gives them). Everything is added at start, on the UI thread, before
// the first screen reads it.
class ScreenRegistry {
public:
    // Each throws std::logic_error, adding nothing, for an empty id, an id already used by an
    // entry of the same kind, a missing factory, an unknown `before`, and (More entries) a
    // page that is not registered yet or both or neither of a page and an action.
    void addTab(TabEntry tab);
    // Gives a registered tab the page of the part of the program that owns it, in place of the
    // shell's title-only page; label, icon, role and place stay. Throws std::logic_error for an
    // unknown id or a missing factory.
    void replaceTabPage(const std::string& id, ScreenFactory makePage);
    void addMoreEntry(MoreEntry entry);
    void addPage(PageEntry page);
    // Throws std::logic_error, adding nothing, for a missing factory.
    void addShellCompanion(ShellCompanionFactory makeCompanion);

    // The entries the user's role reaches, in their order.
    std::vector<TabEntry> tabsFor(const db::User& user) const;
    std::vector<MoreEntry> moreEntriesFor(const db::User& user) const;

    // Null when no page has the id.
    const PageEntry* page(const std::string& id) const;
    const std::vector<ShellCompanionFactory>& shellCompanions() const { return companions_; }
    // A new instance of the page. Throws std::logic_error for an unknown id and
    // PermissionError when the context's user does not reach the page's role, so a page is
    // never built for someone the menus would not offer it to.
    QWidget* makePage(const std::string& id, const ScreenContext& context) const;

    bool empty() const
    {
        return tabs_.empty() && moreEntries_.empty() && pages_.empty() && companions_.empty();
    }

private:
    std::vector<TabEntry> tabs_;
    std::vector<MoreEntry> moreEntries_;
    std::vector<PageEntry> pages_;
    std::vector<ShellCompanionFactory> companions_;
};

// The program's registry, filled at start (registerShellScreens and its likes).
ScreenRegistry& screenRegistry();

} // namespace vp::shell::ui
