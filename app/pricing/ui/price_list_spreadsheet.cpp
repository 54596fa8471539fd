/*
 * Moves the price list out to a CSV file and back in, as chains of futures that alternate between
 * the database worker and the application's thread. Export and template first build their text on
 * the worker, then share saveCsvFile to ask for a place and write it. Import picks a file, turns
 * it into a plan on the worker, shows that plan in a dialog and applies it in a second job;
 * nothing is stored before the user confirms. Steps that need the screen test a QPointer first,
 * because it can close between any two of them.
 */
#include "pricing/ui/price_list_spreadsheet.h"

#include "database/database_providers.h"
#include "platform/file_dialogs.h"
#include "platform/platform_services.h"
#include "pricing/price_list_csv.h"
#include "pricing/price_list_queries.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/ui/choose_save_location.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "kit/switch.h"
#include "kit/theme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace vp::pricing::ui {

using namespace kit;

namespace {

const std::vector<FileTypeGroup> kCsvTypes{{"Spreadsheet (CSV)", {"csv"}}};

// Asks where to save, then writes the text there on the worker; says so while `screen` exists.
void saveCsvFile(QWidget* screen, state::Container& container, std::string text, std::string suggestedName,
                 std::string hint)
{
    QPointer<QWidget> page(screen);
    // Fetched up front, so the later write needs neither the screen nor the container.
    auto database = container.read(db::databaseProvider);
    shell::ui::chooseSaveLocation(container, kCsvTypes, suggestedName)
        .then(QCoreApplication::instance(), [page, database, text = std::move(text), hint = std::move(hint)](QFuture<ChosenPath> chosen) {
            shell::runGuarded([&] {
                const ChosenPath path = chosen.result();
                // No path means the user cancelled, which ends the export without a message.
                if (!path)
                    return;
                // The file is written even when the page has gone meanwhile; only the message waits on it.
                database->run([path = *path, text](sql::Connection&) { writeCsvFile(path, text); })
                    .then([page, path = *path, hint](QFuture<void> written) {
                        shell::runGuarded([&] {
                            // Gives no value but throws again what the write threw, so a failed
                            // write never reaches the message that the file was saved.
                            written.waitForFinished();
                            if (page)
                                showMessage(page, csvSavedMessage(QFileInfo(QString::fromStdString(path)).fileName().toStdString(),
                                                                  hint));
                        });
                    });
            });
        });
}

} // namespace

void exportPriceList(QWidget* screen, state::Container& container)
{
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    const auto clock = container.read(clockProvider);
    container.read(db::databaseProvider)
        ->run([](sql::Connection& conn) { return currentPriceListCsv(conn); })
        .then(QCoreApplication::instance(), [page, c, clock](QFuture<std::string> text) {
            shell::runGuarded([&] {
                // Taken before the page check, so a failed read is reported even when the screen
                // has gone. Only then is a place to save asked for.
                std::string csv = text.result();
                if (page)
                    saveCsvFile(page, *c, std::move(csv), priceListFileName(*clock), {});
            });
        });
}

void downloadPriceListTemplate(QWidget* screen, state::Container& container)
{
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    const auto clock = container.read(clockProvider);
    // The template depends on the stored services alone; items and prices are not read for it.
    container.read(db::databaseProvider)
        ->run([](sql::Connection& conn) { return priceListTemplateCsv(readServices(conn)); })
        .then(QCoreApplication::instance(), [page, c, clock](QFuture<std::string> text) {
            shell::runGuarded([&] {
                std::string csv = text.result();
                if (page)
                    saveCsvFile(page, *c, std::move(csv), priceListTemplateFileName(*clock), std::string(kTemplateHint));
            });
        });
}

void importPriceList(QWidget* screen, state::Container& container)
{
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    const std::shared_ptr<FileDialogs> dialogs = container.read(fileDialogsProvider);
    dialogs->openFile("Import price list", kCsvTypes).then(QCoreApplication::instance(), [page, c](QFuture<ChosenPath> chosen) {
        shell::runGuarded([&] {
            const ChosenPath path = chosen.result();
            if (!path || !page)
                return;
            // The file is read and planned on the worker against what is stored now.
            c->read(db::databaseProvider)
                ->run([path = *path](sql::Connection& conn) {
                    QFile file(QString::fromStdString(path));
                    // Checked before opening, so a file over the limit is refused without loading
                    // any of it.
                    if (file.size() > kMaxPriceListFileBytes)
                        return PriceListFileReading{std::nullopt, {}, std::string(kPriceListFileTooBig)};
                    if (!file.open(QIODevice::ReadOnly))
                        return PriceListFileReading{std::nullopt, {}, std::string(kUnreadablePriceListFile)};
                    // Caps the memory used even if the file grows after the size check. The one
                    // extra byte keeps a file that is now too long distinguishable from one
                    // exactly at the limit.
                    const QByteArray bytes = file.read(kMaxPriceListFileBytes + 1);
                    // Hidden items are read too, so the file is compared with all stored items,
                    // while prices are limited to the active ones.
                    return readPriceListFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                             readGarmentTypes(conn, {.activeOnly = false}), readServices(conn),
                                             priceMapOf(readActivePrices(conn)));
                })
                .then(QCoreApplication::instance(), [page, c](QFuture<PriceListFileReading> read) {
                    shell::runGuarded([&] {
                        PriceListFileReading reading = read.result();
                        if (!page)
                            return;
                        // Without a plan there is nothing to preview, so the refusal is shown and
                        // the import ends.
                        if (!reading.plan) {
                            showMessage(page, reading.refusal);
                            return;
                        }
                        // Shared, because the plan is needed after this callback returns: by the
                        // dialog's answer, by the job on the worker and by the closing message.
                        auto plan = std::make_shared<PriceListImport>(std::move(*reading.plan));
                        showPriceListImportDialog(page, *plan, reading.notInFile, [page, c, plan](std::optional<bool> remove) {
                            // Tests whether there is an answer, not what it is. No value means
                            // cancelled; false still imports and merely keeps the items that the
                            // file lacks.
                            if (!remove || !page)
                                return;
                            // Speeds and user are read here, on confirming, and copied into the
                            // job, so the worker does not touch the container.
                            const shell::SpeedOptions speeds = c->read(shell::speedsProvider);
                            const Actor actor = c->read(shell::currentUserProvider)->state();
                            const bool removeMissing = *remove;
                            c->read(db::databaseProvider)
                                ->run([plan, speeds, actor, removeMissing](sql::Connection& conn) {
                                    return applyPriceListImport(conn, *plan, speeds, actor, removeMissing);
                                })
                                .then(QCoreApplication::instance(), [page, plan](QFuture<std::optional<std::string>> done) {
                                    shell::runGuarded([&] {
                                        const auto refusal = done.result();
                                        if (page)
                                            showMessage(page, refusal.value_or(priceListImportedMessage(*plan)));
                                    });
                                });
                        });
                    });
                });
        });
    });
}

// Builds the preview from the plan and only reports the choice; applying it is up to `done`. The
// answer is the state of the switch on Import, and no value on cancel.
QDialog* showPriceListImportDialog(QWidget* parent, const PriceListImport& plan,
                                   const std::vector<db::GarmentType>& notInFile,
                                   std::function<void(std::optional<bool>)> done)
{
    // A string_view need not end in a zero byte, so its length is passed along.
    const QString heading = QString::fromLatin1(kImportDialogTitle.data(), static_cast<int>(kImportDialogTitle.size()));
    auto [dialog, answer] = newAnswerDialog<bool>(parent, "priceListImportDialog", heading, std::move(done));
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::md);

    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("importPreview");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(460);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(space::sm);
    scroll->setWidget(content);
    // Wider than the content by 16, so a vertical scroll bar can take up to that much without
    // cutting the text. Horizontal scrolling is off, so text cut at the side could not be reached.
    scroll->setFixedWidth(460 + 16);
    col->addWidget(scroll, 1);

    // Empty text adds no row and returns null, so parts of the plan with nothing to say leave no
    // gap.
    const auto line = [&](const std::string& text, bool bold = false, bool muted = false) {
        if (text.empty())
            return static_cast<QLabel*>(nullptr);
        auto* l = plainText(text, TextStyle::body, content, muted);
        l->setObjectName("importLine");
        if (bold) {
            QFont f = l->font();
            f.setWeight(QFont::DemiBold);
            l->setFont(f);
        }
        lines->addWidget(l);
        return l;
    };
    line(importItemsLine(plan));
    line(importPricesLine(plan));
    line(importServicesLine(plan));
    line(importNewServicesLine(plan), true);
    line(importNewItemsLine(plan));
    const auto skipped = importSkippedLines(plan);
    if (!skipped.empty()) {
        line("Skipped:", true);
        for (const auto& note : skipped)
            line(note, false, true);
    }
    // Shared by the switch and the Import button, whose handlers run after this function has
    // returned. It stays false when no switch is shown, so nothing is removed unasked.
    auto removeMissing = std::make_shared<bool>(false);
    QLabel* closing = nullptr;
    if (!notInFile.empty()) {
        auto* row = new SwitchRow(QStringLiteral("removeMissing"), removeMissingTitle(notInFile.size()),
                                  removeMissingSubtitle(notInFile), content);
        lines->addWidget(row);
        closing = line(importClosingNote(false), false, true);
        // Stores the choice and rewords the closing note together, so the text matches what Import
        // will do.
        QObject::connect(row->toggle(), &QAbstractButton::clicked, dialog,
                         shell::guarded([removeMissing, closing, row] {
                             const bool on = row->toggle()->isChecked();
                             *removeMissing = on;
                             closing->setText(QString::fromStdString(importClosingNote(on)));
                         }));
    } else {
        line(importClosingNote(false), false, true);
    }
    lines->addStretch();

    // Measured only now that all rows are in; earlier the height would come out too small.
    content->adjustSize();
    int room = content->sizeHint().height();
    // Keeps the preview 200 below the window's height, but at least 120 high. Content of 900 in a
    // window of 800 gets 600 and scrolls; in a window of 300 the limit of 100 is raised to 120.
    if (parent && parent->window())
        room = std::min(room, parent->window()->height() - 200);
    scroll->setFixedHeight(std::max(120, room));

    auto buttons = addDialogButtons(dialog, col, 16);
    auto* import = addMainButton(buttons, QStringLiteral("Import"), "importButton");
    // accept() closes the dialog, so the answer has to be in place before it.
    QObject::connect(import, &QPushButton::clicked, dialog, shell::guarded([dialog, answer, removeMissing] {
                         *answer = *removeMissing;
                         dialog->accept();
                     }));
    // With the focus on Cancel, pressing Space straight away cancels instead of importing.
    buttons.cancel->setFocus(Qt::OtherFocusReason);
    // open() does not wait for the user, so the caller gets the dialog back while it is still
    // showing and the choice arrives through `done`.
    dialog->open();
    return dialog;
}

} // namespace vp::pricing::ui
