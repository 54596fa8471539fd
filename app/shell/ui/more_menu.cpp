#include "shell/ui/more_menu.h"

#include "platform/app_version.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/lock_model.h"
#include "shell/staff.h"
#include "shell/ui/navigator.h"
#include "shell/ui/shared_parts.h"
#include "shell/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vp::shell::ui {

namespace {

QLabel* plain(const std::string& text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// The symbol shown for an entry's icon.
std::string iconSymbol(const std::string& name)
{
    if (name == "linear_scale")
        return "\u21C9";
    if (name == "badge")
        return "\u263A";
    if (name == "manage_search")
        return "\u2315";
    if (name == "qr_code")
        return "\u25A6";
    if (name == "storefront")
        return "\u2302";
    return "\u2022";
}

} // namespace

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
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel("More", this);
    title->setFont(themeFont(TextStyle::headlineSmall));
    title->setContentsMargins(16, 16, 16, 4);
    outer->addWidget(title);
    outer->addWidget(scroll);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(4);
    scroll->setWidget(body);

    auto* card = new QFrame(body);
    card->setObjectName("userCard");
    card->setStyleSheet(QString("#userCard { background: %1; border-radius: 12px; }")
                            .arg(currentAppTheme().colors.surfaceContainerLow.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(new InitialAvatar(user.name, 44, card));
    auto* who = new QVBoxLayout;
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
    lock->setProperty("vpFill", "tonal");
    lock->setMinimumHeight(40);
    connect(lock, &QPushButton::clicked, this, guarded([&container] {
                container.read(currentUserProvider)->signOut();
            }));
    row->addWidget(lock);
    col->addWidget(card);
    col->addSpacing(8);

    const ScreenContext context{container, user, screens, {}};
    for (const MoreEntry& entry : screens.moreEntriesFor(user)) {
        auto* b = new QPushButton(body);
        b->setObjectName(QString::fromStdString("entry_" + entry.title));
        b->setFlat(true);
        b->setMinimumHeight(68);
        b->setStyleSheet("QPushButton { text-align: left; padding: 0px; }");
        auto* line = new QHBoxLayout(b);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(16);
        auto* icon = plain(iconSymbol(entry.icon), b);
        QFont iconFont = themeFont(TextStyle::headlineSmall);
        icon->setFont(iconFont);
        icon->setFixedWidth(28);
        icon->setAlignment(Qt::AlignCenter);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        auto* lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        line->addLayout(lines, 1);
        auto* t = plain(entry.title, b);
        t->setFont(themeFont(TextStyle::title));
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* s = plain(entry.subtitle, b);
        s->setFont(themeFont(TextStyle::small));
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(t);
        lines->addWidget(s);
        connect(b, &QPushButton::clicked, this, guarded([context, entry] {
                    if (entry.action)
                        entry.action(context);
                    else
                        openScreen(context.screens.makePage(entry.pageId, context));
                }));
        col->addWidget(b);
    }
    if (!canManage(user)) {
        auto* note = plain("Ask the owner or a manager to change prices or settings.", body);
        note->setObjectName("cashierNote");
        note->setContentsMargins(12, 8, 12, 8);
        col->addWidget(note);
    }
    auto* version = plain("Vostrapine " + appVersion(), body);
    version->setObjectName("versionLine");
    version->setFont(themeFont(TextStyle::small));
    version->setContentsMargins(12, 12, 12, 8);
    col->addWidget(version);
    col->addStretch();
}

} // namespace vp::shell::ui
