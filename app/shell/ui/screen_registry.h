#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"

#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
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
    // It opens something outside the program (the browser, WhatsApp): the line ends with a mark
    // that says so.
    bool opensOutside = false;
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

// A key combination of the signed-in program (Ctrl+N for a new order, Ctrl+S to save the New
// order page), offered by the part whose action it is. The home shell hears the keys over every
// page of its window while its user is signed in, never behind the lock screen (which takes its
// place) nor while a dialog or a menu is open, and asks the entries of those keys, in the order
// they were added, until one takes them.
struct ShortcutEntry {
    std::string id{};
    // Each combination in QKeySequence's portable text: "Ctrl+S", "Ctrl+Return".
    std::vector<std::string> keys{};
    LowestRole lowestRole = LowestRole::everyone;
    // Does what the keys are for on `page`, the page on screen (the page pushed on top, else the
    // selected tab's); false when it has nothing to do there, so the next entry is asked.
    std::function<bool(const ScreenContext&, QWidget* page)> run{};
};

// How a route is opened: pushes its page, puts up its dialog, or whatever the feature that
// offers it does, for the screen that asks (the context) and the route's fields.
template <class Route>
using RouteOpener = std::function<void(const ScreenContext&, const Route&)>;

// A route is a plain struct that a feature declares in its ui/routes.h: what another feature
// may open of it, with the fields it is opened with. A slot is a struct declared with the page
// it belongs to, naming the type of what other features put there (`Slot::Contribution`).

// The tabs, More entries and pages each part of the program offers, so the home shell and the
// More menu show them without knowing the screens; and the routes and slots through which one
// feature's screens open or fill another's without knowing them. Entries keep the order they
// were added in (or the place `before` gives them); a slot's contributions keep theirs.
// Everything is added at start, on the UI thread, before the first screen reads it.
class ScreenRegistry {
public:
    // Each throws std::logic_error, adding nothing, for an empty id, an id already used by an
    // entry of the same kind, a missing factory, an unknown `before`, and (More entries) a
    // page that is not registered yet or both or neither of a page and an action.
    void addTab(TabEntry tab);
    void addMoreEntry(MoreEntry entry);
    void addPage(PageEntry page);
    // Throws std::logic_error, adding nothing, for a missing factory.
    void addShellCompanion(ShellCompanionFactory makeCompanion);
    // Throws std::logic_error, adding nothing, for an empty or used id, no keys, a key text
    // that is not one combination, and a missing action.
    void addShortcut(ShortcutEntry shortcut);

    // The entries the user's role reaches, in their order.
    std::vector<TabEntry> tabsFor(const db::User& user) const;
    std::vector<MoreEntry> moreEntriesFor(const db::User& user) const;
    std::vector<ShortcutEntry> shortcutsFor(const db::User& user) const;

    // Null when no page has the id.
    const PageEntry* page(const std::string& id) const;
    const std::vector<ShellCompanionFactory>& shellCompanions() const { return companions_; }
    // A new instance of the page. Throws std::logic_error for an unknown id and
    // PermissionError when the context's user does not reach the page's role, so a page is
    // never built for someone the menus would not offer it to.
    QWidget* makePage(const std::string& id, const ScreenContext& context) const;

    // Offers the route. Throws std::logic_error, adding nothing, for a missing opener and for a
    // route someone already offers: one route has one screen.
    template <class Route>
    void addRoute(RouteOpener<Route> open)
    {
        if (!open)
            throw std::logic_error("The route " + routeName(typeid(Route)) + " has no opener");
        if (!routes_.try_emplace(std::type_index(typeid(Route)), std::move(open)).second)
            throw std::logic_error("The route " + routeName(typeid(Route)) + " is already offered");
    }
    // Whether some feature offers the route; a screen whose target is missing hides the button
    // that would open it.
    template <class Route>
    bool offers() const
    {
        return routes_.count(std::type_index(typeid(Route))) != 0;
    }
    // Opens the route for the screen of `context`. Throws std::logic_error when no feature
    // offers it, so a caller that may run without it asks offers() first.
    template <class Route>
    void open(const ScreenContext& context, const Route& route) const
    {
        const auto it = routes_.find(std::type_index(typeid(Route)));
        if (it == routes_.end())
            throw std::logic_error("No screen offers the route " + routeName(typeid(Route)));
        std::any_cast<const RouteOpener<Route>&>(it->second)(context, route);
    }

    // Adds a contribution to another feature's page, after those added before it. Throws
    // std::logic_error, adding nothing, for an empty one.
    template <class Slot>
    void fill(typename Slot::Contribution contribution)
    {
        if (!contribution)
            throw std::logic_error("An empty contribution to the slot " + routeName(typeid(Slot)));
        auto& held = slots_[std::type_index(typeid(Slot))];
        if (!held.has_value())
            held = std::vector<typename Slot::Contribution>();
        std::any_cast<std::vector<typename Slot::Contribution>&>(held).push_back(std::move(contribution));
    }
    // The slot's contributions in the order they were added; none when nobody filled it.
    template <class Slot>
    const std::vector<typename Slot::Contribution>& contributions() const
    {
        static const std::vector<typename Slot::Contribution> none;
        const auto it = slots_.find(std::type_index(typeid(Slot)));
        return it == slots_.end() ? none : std::any_cast<const std::vector<typename Slot::Contribution>&>(it->second);
    }

    bool empty() const
    {
        return tabs_.empty() && moreEntries_.empty() && pages_.empty() && companions_.empty() && shortcuts_.empty() &&
               routes_.empty() && slots_.empty();
    }

private:
    // The route's or slot's type as its declaration spells it, for the messages.
    static std::string routeName(const std::type_info& type);

    std::vector<TabEntry> tabs_;
    std::vector<MoreEntry> moreEntries_;
    std::vector<PageEntry> pages_;
    std::vector<ShellCompanionFactory> companions_;
    std::vector<ShortcutEntry> shortcuts_;
    // Each holds a RouteOpener<Route>.
    std::unordered_map<std::type_index, std::any> routes_;
    // Each holds a std::vector<Slot::Contribution>.
    std::unordered_map<std::type_index, std::any> slots_;
};

// The program's registry, filled at start (registerShellScreens and its likes).
ScreenRegistry& screenRegistry();

} // namespace vp::shell::ui
