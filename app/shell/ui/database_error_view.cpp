/*
 * Builds the page shown when the database could not be opened: the error, where the data lies,
 * advice, and buttons to open the folder or quit. The constructor lays out everything from what it
 * is given, leaving out the path and the folder button when there is no folder. An empty layout
 * between advice and buttons is kept as a member for a later addition. Afterwards the one changing
 * part is the note at the bottom, which openFolder fills or hides.
 */
#include "shell/ui/database_error_view.h"

#include "platform/url_opener.h"
#include "shell/error_hooks.h"
#include "kit/filled_button.h"
#include "kit/metrics.h"
#include "kit/scroll_column.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

namespace {

// Plain text matters here because error texts and paths can hold characters such as "<" that a
// label might otherwise take for markup. Word wrap lets long texts grow downwards.
QLabel* paragraph(const QString& text, const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

DatabaseErrorView::DatabaseErrorView(const std::string& errorText, std::optional<std::string> dataFolder,
                                     std::shared_ptr<UrlOpener> opener, std::function<void()> quit, QWidget* parent)
    : QWidget(parent), dataFolder_(std::move(dataFolder)), opener_(std::move(opener))
{
    setObjectName("databaseErrorView");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* column = addCentredScrollColumn(outer, kBodyMaxWidth).column;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(space::xl, space::xxl, space::xl, space::xl);
    col->setSpacing(space::md);
    // This stretch and the one at the end share the spare height, so a short page stands in the
    // middle.
    col->addStretch();

    auto* heading = paragraph(QString::fromStdString("Could not open the database: " + errorText), "databaseError", column);
    heading->setFont(themeFont(TextStyle::title));
    setTextRole(heading, TextRole::error);
    col->addWidget(heading);

    // Without a folder the lead sentence itself says so, and no path line follows.
    const QString where = dataFolder_
                              ? QString::fromStdString("The shop's data is in this folder:")
                              : QStringLiteral("The program could not find its data folder.");
    col->addWidget(paragraph(where, "dataFolderLead", column));
    if (dataFolder_) {
        auto* path = paragraph(QString::fromStdString(*dataFolder_), "dataFolderPath", column);
        // The path can be selected with the mouse, so it can be copied when the folder button does
        // not help.
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        path->setFont(themeFont(TextStyle::label));
        col->addWidget(path);
    }
    col->addWidget(paragraph(
        "What to do next: keep that folder as it is and do not delete anything in it. Close the program and "
        "start it again; if this message comes back, ask for help and show this message. Once the shop has "
        "backups, a backup can be restored from here.",
        "databaseErrorAdvice", column));

    // "Restore from a backup" is added here by the backups once they exist.
    restoreSlot_ = new QVBoxLayout();
    restoreSlot_->setContentsMargins(0, 0, 0, 0);
    restoreSlot_->setSpacing(space::sm);
    col->addLayout(restoreSlot_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(space::sm);
    // The button needs both a folder and an opener. openFolder uses both without a check of its
    // own, so this condition is what keeps it from reading an empty value.
    if (dataFolder_ && opener_) {
        auto* open = new QPushButton("Open the data folder", column);
        open->setObjectName("openDataFolderButton");
        open->setAutoDefault(false);
        FilledButtonStyle{std::nullopt, QSize(0, kControlHeight)}.applyTo(*open);
        connect(open, &QPushButton::clicked, this, guarded([this] { openFolder(); }));
        buttons->addWidget(open);
    }
    auto* close = textButton("Close the program", "quitButton", column);
    close->setMinimumHeight(kControlHeight);
    // The callback moves into the handler and lives as long as the connection. An empty one makes
    // the button do nothing instead of throwing.
    connect(close, &QPushButton::clicked, this, guarded([quit = std::move(quit)] {
                if (quit)
                    quit();
            }));
    buttons->addWidget(close);
    buttons->addStretch();
    col->addSpacing(space::xs);
    col->addLayout(buttons);

    folderNote_ = paragraph("", "dataFolderNote", column);
    folderNote_->setFont(themeFont(TextStyle::small));
    setTextRole(folderNote_, TextRole::error);
    // Hidden until an attempt fails, so the empty note takes no room on the page.
    folderNote_->hide();
    col->addWidget(folderNote_);
    col->addStretch();
}

// Tries to show the folder and brings both kinds of failure, a false result and a refusal, into
// one text for the note. Other exceptions leave this method and reach the guarded handler of the
// button.
void DatabaseErrorView::openFolder()
{
    std::string problem;
    try {
        if (!opener_->openFolder(*dataFolder_))
            problem = "The folder could not be shown. Open it yourself: " + *dataFolder_;
    } catch (const UrlRefused& e) {
        problem = e.what();
    }
    // Success leaves the text empty, which also hides the note of an earlier failed attempt.
    folderNote_->setText(QString::fromStdString(problem));
    folderNote_->setVisible(!problem.empty());
}

} // namespace vp::shell::ui
