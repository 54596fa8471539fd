#include "orders/ui/hand_over_check_dialog.h"

#include "orders/ui/tag_scan_listener.h"

#include "database/database_providers.h"
#include "orders/hand_over_check.h"
#include "orders/tag_codes.h"
#include "platform/platform_services.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/staff.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

namespace {

// The subtitle of a tag's row: its service, the package it was drawn from, its notes.
std::string tagSubtitle(const OrderDetails& details, const db::OrderItem& item, const Clock& clock)
{
    std::vector<std::string> parts;
    if (!item.serviceName.empty())
        parts.push_back(item.serviceName);
    if (const auto source = packageSourceLabel(details, item, clock))
        parts.push_back("from " + *source);
    if (item.notes && !item.notes->empty())
        parts.push_back(*item.notes);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? " · " : "") + parts[i];
    return out;
}

// Takes Enter in a field for its own action, so it goes no further to the dialog's default
// button.
class FieldEnter final : public QObject {
public:
    FieldEnter(QLineEdit* field, std::function<void()> action) : QObject(field), action_(std::move(action))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        shell::runGuarded(action_);
        return true;
    }

private:
    std::function<void()> action_;
};

} // namespace

QDialog* runHandOverCheck(QWidget* parent, state::Container& container, const OrderDetails& details,
                          std::function<void(bool passed)> done)
{
    auto state = std::make_shared<HandOverCheckState>(newHandOverCheck(details));

    // Raised before the dialog shows; lowered once, on whichever of finishing or going away
    // comes first.
    ++openHandOverChecks;
    auto lowered = std::make_shared<bool>(false);
    const auto lower = [lowered] {
        if (*lowered)
            return;
        *lowered = true;
        --openHandOverChecks;
    };

    // Lowered before the answer goes out, so a flow that goes on from it finds the scanner back.
    std::function<void(std::optional<bool>)> answer = [lower, done = std::move(done)](std::optional<bool> passed) {
        lower();
        if (done)
            done(passed.value_or(false));
    };
    const QString title = QString::fromStdString(handOverCheckTitle(*state));
    auto [dialog, result] = newAnswerDialog<bool>(parent, "handOverCheckDialog", title, std::move(answer));
    // A dialog that goes with its parent never finishes.
    QObject::connect(dialog, &QObject::destroyed, lower);
    dialog->setFixedWidth(460);
    dialog->setModal(true);

    auto* col = dialogColumn(dialog, title, 0);
    auto* heading = dialog->findChild<QLabel*>("dialogTitle");
    col->addSpacing(space::sm);
    auto* intro = plainText("Scan each tag (or tick it) before handing the clothes over.", TextStyle::body, dialog);
    intro->setObjectName("introText");
    col->addWidget(intro);

    col->addSpacing(space::md);
    const QString fieldLabel = QStringLiteral("Scan or type a tag, e.g. 0412-3");
    auto* caption = plainLabel(fieldLabel, dialog);
    caption->setObjectName("tagFieldLabel");
    caption->setFont(themeFont(TextStyle::label));
    setTextRole(caption, TextRole::onSurfaceVariant);
    col->addWidget(caption);
    col->addSpacing(space::snug);
    auto* field = new QLineEdit(dialog);
    field->setObjectName("tagField");
    field->setAccessibleName(fieldLabel);
    field->setMinimumHeight(kControlHeight);
    caption->setBuddy(field);
    col->addWidget(field);

    auto* feedback = plainLabel(QString(), dialog);
    feedback->setObjectName("feedbackText");
    feedback->setWordWrap(true);
    QFont bold = themeFont(TextStyle::body);
    bold.setBold(true);
    feedback->setFont(bold);
    feedback->hide();
    col->addSpacing(space::sm);
    col->addWidget(feedback);

    col->addSpacing(space::sm);
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("tagList");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(space::snug);
    const auto clock = container.read(clockProvider);
    std::vector<QCheckBox*> boxes;
    for (const auto& tag : state->tags) {
        auto* row = new QWidget(list);
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        auto* box = new QCheckBox(QString::fromStdString(tag.code + "  " + tag.item.itemName), row);
        box->setObjectName("tagBox");
        box->setProperty("tagCode", QString::fromStdString(tag.code));
        box->setFont(themeFont(TextStyle::body));
        lines->addWidget(box);
        const auto subtitle = tagSubtitle(details, tag.item, *clock);
        if (!subtitle.empty()) {
            auto* sub = plainText(subtitle, TextStyle::small, row, true);
            sub->setObjectName("tagSubtitle");
            sub->setContentsMargins(26, 0, 0, 0);
            lines->addWidget(sub);
        }
        rows->addWidget(row);
        boxes.push_back(box);
    }
    rows->addStretch();
    scroll->setWidget(list);
    scroll->setMinimumHeight(std::min<int>(static_cast<int>(state->tags.size()), 5) * 44 + 4);
    scroll->setMaximumHeight(320);
    scroll->setVisible(!state->tags.empty());
    col->addWidget(scroll, 1);

    const auto buttons = addDialogButtons(dialog, col, 16);
    auto* skip = textButton(QStringLiteral("Skip check"), "skipButton", dialog);
    buttons.row->insertWidget(1, skip);
    auto* allHere = addMainButton(buttons, QStringLiteral("All here"), "allHereButton");

    // Shows the state: the title, the feedback, the boxes and which buttons are offered. The
    // signed-in user decides on "Skip check", so it is watched.
    auto refresh = std::make_shared<std::function<void()>>();
    auto* watcher = new state::RebuildScheduler(dialog, container, [refresh] { (*refresh)(); });
    *refresh = [=] {
        const QString t = QString::fromStdString(handOverCheckTitle(*state));
        dialog->setWindowTitle(t);
        if (heading)
            heading->setText(t);
        feedback->setVisible(state->message.has_value());
        feedback->setText(QString::fromStdString(state->message.value_or("")));
        setTextRole(feedback, state->messageIsError ? TextRole::error : TextRole::primary);
        for (auto* box : boxes) {
            const bool on = state->ticked.contains(box->property("tagCode").toString().toStdString());
            if (box->isChecked() != on) {
                QSignalBlocker quiet(box);
                box->setChecked(on);
            }
        }
        const auto& user = watcher->watch(shell::currentUserProvider)->state();
        const bool all = state->allTicked();
        skip->setVisible(user && shell::canManage(*user) && !all);
        allHere->setEnabled(all);
    };
    (*refresh)();

    for (auto* box : boxes)
        QObject::connect(box, &QCheckBox::toggled, dialog, guarded([state, refresh, box](bool on) {
                             setTagTicked(*state, box->property("tagCode").toString().toStdString(), on);
                             (*refresh)();
                         }));

    const auto finishWith = [dialog, result](bool passed) {
        if (result->has_value())
            return;
        *result = passed;
        dialog->accept();
    };
    QObject::connect(skip, &QPushButton::clicked, dialog, guarded([finishWith] { finishWith(true); }));
    QObject::connect(allHere, &QPushButton::clicked, dialog, guarded([finishWith, allHere] {
                         if (allHere->isEnabled())
                             finishWith(true);
                     }));

    auto database = container.read(db::databaseProvider);
    QPointer<QDialog> open(dialog);
    // A tag typed or scanned: ticked, or told why not.
    const auto check = [=](const std::string& text) {
        field->clear();
        field->setFocus();
        const auto code = checkScannedTag(*state, text);
        (*refresh)();
        if (!code)
            return;
        database->run([number = orderNumberOfTag(*code)](sql::Connection& c) { return findOrderByTag(c, number); })
            .then(QCoreApplication::instance(), [=](QFuture<std::optional<OrderWithCustomer>> found) {
                shell::runGuarded([&] {
                    const auto row = found.result();
                    // A dialog closed meanwhile has no one to tell.
                    if (!open || !open->isVisible())
                        return;
                    tagLookedUp(*state, *code, row);
                    (*refresh)();
                });
            });
    };
    // Enter in the empty field, once every tag is ticked, is "All here"; with text in it, the
    // text is a typed tag, and the dialog stays open whatever it says. The field keeps that
    // Enter from the default button.
    new FieldEnter(field, [=] {
        if (field->text().trimmed().isEmpty() && state->allTicked()) {
            finishWith(true);
            return;
        }
        check(field->text().toStdString());
    });
    // The scanner's keys never land in the field: the scan comes here whole, wherever the focus
    // is in the dialog.
    new ScanTaker(dialog, [check](const std::string& scanned) { shell::runGuarded([&] { check(scanned); }); });

    field->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::orders::ui
