/*
 * Builds the More page once, in the constructor, for one user: a title, the user's card with its
 * lock button, and a button for each entry the registry returns for that user. A click runs the
 * entry's action or, when it has none, makes its page and pushes it through openScreen. Second
 * lines can follow live values: a watcher reruns one shared function that asks the contributed
 * line makers again and rewrites the labels. Who sees the note about settings is decided here by
 * canManage.
 */
#include "shell/ui/more_menu.h"

#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/lock_model.h"
#include "shell/staff.h"
#include "kit/avatar.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/scroll_column.h"
#include "kit/tab_page_title.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

namespace vp::shell::ui {

using namespace kit;

namespace {

// A readable line length on a wide screen; narrower windows use their whole width.

QLabel* plain(const std::string& text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Takes over the screen: the navigator gets it, or it is deleted when there is none, so the caller
// must not delete it afterwards.
void MoreMenu::openScreen(QWidget* screen)
{
    if (auto* nav = navigator())
        nav->push(screen);
    else
        delete screen;
}

MoreMenu::MoreMenu(state::Container& container, db::User user, const ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("moreMenu");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The title and the list share one column, so on a wide screen they stay together and
    // the lines keep a readable length.
    auto* head = new QWidget(this);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(space::sm, 0, space::sm, 0);
    // The title has the only stretch, so it widens first; once it reaches its maximum width, the
    // empty space on both sides shares the rest and keeps it centred.
    headRow->addStretch();
    auto* title = new TabPageTitle(QStringLiteral("More"), head);
    title->setContentsMargins(space::sm, space::lg, space::sm, space::xs);
    title->setMaximumWidth(kWideMaxWidth);
    headRow->addWidget(title, 1);
    headRow->addStretch();
    outer->addWidget(head);
    QWidget* body =
        addCentredScrollColumn(outer, kWideMaxWidth, QMargins(space::sm, space::sm, space::sm, space::sm)).column;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::xs);

    auto* card = new QFrame(body);
    card->setObjectName("userCard");
    // The colour is written into the style sheet as text, so a new theme needs the sheet set
    // again. The selector names the card, which keeps the background off its children.
    followTheme(card, [card] {
        card->setStyleSheet(QString("#userCard { background: %1; border-radius: 12px; }")
                                .arg(currentAppTheme().colors.surfaceContainerLow.name()));
    });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(space::lg, space::md, space::lg, space::md);
    row->setSpacing(space::lg); // as between the entries' icons and titles
    row->addWidget(new InitialAvatar(user.name, 44, card));
    auto* who = new QVBoxLayout;
    who->setSpacing(space::snug); // not the row's 16, which a nested layout would take over
    auto* name = plain(user.name, card);
    name->setObjectName("userName");
    name->setFont(themeFont(TextStyle::title));
    who->addWidget(name);
    auto* role = plain(roleLabel(user.role), card);
    role->setObjectName("userRole");
    who->addWidget(role);
    row->addLayout(who, 1);
    auto* lock = new QPushButton("Lock", card);
    lock->setObjectName("lockButton");
    lock->setIcon(icon("lock", ThemeRole::onSecondaryContainer));
    lock->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    lock->setProperty("vpFill", "tonal");
    lock->setMinimumHeight(kControlHeight);
    connect(lock, &QPushButton::clicked, this, guarded([&container] {
                container.read(currentUserProvider)->signOut();
            }));
    row->addWidget(lock);
    col->addWidget(card);
    col->addSpacing(space::sm);

    const ScreenContext context{container, user, screens, {}};
    // The second lines that follow live values, redrawn when one of those values changes.
    std::vector<std::pair<std::string, QLabel*>> liveLines;
    // Cashiers read why the settings are missing right after "Report a problem", the entry they
    // would reach for; at the end when that entry is not there.
    bool cashierNoteShown = false;
    const auto addCashierNote = [&] {
        auto* note = plain("Ask the owner or a manager to change prices or settings.", body);
        note->setObjectName("cashierNote");
        note->setContentsMargins(space::md, space::sm, space::md, space::sm);
        col->addWidget(note);
        cashierNoteShown = true;
    };
    for (const MoreEntry& entry : screens.moreEntriesFor(user)) {
        auto* b = new QPushButton(body);
        b->setObjectName(QString::fromStdString("entry_" + entry.title));
        b->setFlat(true);
        // A button takes its size from its own text, which is empty here, and not from the layout
        // inside it, so the height for the two lines is set by hand.
        b->setMinimumHeight(68);
        b->setStyleSheet("QPushButton { text-align: left; padding: 0px; }");
        auto* line = new QHBoxLayout(b);
        line->setContentsMargins(space::md, space::snug, space::md, space::snug);
        line->setSpacing(space::lg);
        auto* mark = new IconMark(entry.icon, 24, b);
        mark->setObjectName("entryIcon");
        // The parts of an entry let the mouse through, so a click on them reaches the button.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        auto* lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(space::xxs);
        line->addLayout(lines, 1);
        auto* t = plain(entry.title, b);
        t->setFont(themeFont(TextStyle::title));
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* s = plain(entry.subtitle, b);
        s->setObjectName(QString::fromStdString("entryLine_" + entry.id));
        // Every entry's second line is noted, with or without a live value; the makers tell by the
        // id.
        liveLines.emplace_back(entry.id, s);
        s->setFont(themeFont(TextStyle::small));
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(t);
        lines->addWidget(s);
        if (entry.opensOutside) {
            auto* outside = new IconMark("open_in_new", kSmallIconSize, b);
            outside->setObjectName("opensOutsideMark");
            outside->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(outside);
        }
        // Copies of context and entry, since the loop's references are gone by the time of a
        // click.
        connect(b, &QPushButton::clicked, this, guarded([context, entry] {
                    if (entry.action)
                        entry.action(context);
                    else
                        openScreen(context.screens.makePage(entry.pageId, context));
                }));
        col->addWidget(b);
        // The id is matched as text: were it renamed, the note would move to the end of the list.
        if (entry.id == "problem_report" && !canManage(user))
            addCashierNote();
    }
    if (!canManage(user) && !cashierNoteShown)
        addCashierNote();
    col->addStretch();

    const auto& lineMakers = screens.contributions<MoreEntryLineSlot>();
    if (!lineMakers.empty()) {
        // The function needs the watcher and the watcher needs the function, so an empty one is
        // shared first and filled in afterwards. The direct call at the end draws the first lines
        // and, by reading through the watcher, tells it which values to follow.
        auto redraw = std::make_shared<std::function<void()>>();
        auto* watcher = new state::RebuildScheduler(this, container, [redraw] { runScreenGuarded(*redraw); });
        *redraw = [watcher, lineMakers, liveLines] {
            // The first maker that answers for an id wins, and the rest are not asked. When none
            // answers, the label keeps the text it has, which at first is the entry's subtitle.
            for (const auto& [id, label] : liveLines)
                for (const auto& make : lineMakers)
                    if (auto line = make(id, *watcher)) {
                        label->setText(QString::fromStdString(*line));
                        break;
                    }
        };
        (*redraw)();
    }
}

} // namespace vp::shell::ui
