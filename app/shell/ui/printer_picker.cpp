/*
 * Shows a caption beside a box that offers "Ask each time" and the system's printers, and stores
 * the choice under one settings key. rebuild() reads the stored id, fills the box with the
 * printers known so far, then asks the system again; the answer arrives later and fills the box a
 * second time. showEntries() is the one place that fills it, always from printers_ and stored_, so
 * either may change first. A user's pick goes through choose() to the database, and chosen() is
 * emitted once it is stored.
 */
#include "shell/ui/printer_picker.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "shell/error_hooks.h"
#include "shell/printer_settings.h"
#include "shell/settings_providers.h"
#include "shell/ui/signed_in_write.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace vp::shell::ui {

using namespace kit;

namespace {

constexpr const char* kAskEachTime = "Ask each time (print dialog)";
// The longest a printer's name may be drawn, in pixels. With the box's 56 beside it, printer names
// ask for at most 260 + 56 = 316 pixels of width.
constexpr int kNameWidth = 260;
// The box's room beside its text: the side padding, the arrow's zone and the frame.
constexpr int kBoxChrome = 56;

} // namespace

PrinterPicker::PrinterPicker(state::Container& container, std::string settingsKey, std::string caption,
                             QWidget* parent)
    : QWidget(parent), container_(container), settingsKey_(std::move(settingsKey)), caption_(std::move(caption))
{
    // The member is used, not the parameter, which has been moved from by now. The key in the
    // object name keeps several pickers on one page apart.
    setObjectName(QString::fromStdString("printerPicker_" + settingsKey_));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(space::lg);
    auto* label = plainText(caption_, TextStyle::body, this);
    label->setObjectName("printerPickerCaption");
    line->addWidget(label, 1);
    box_ = new QComboBox(this);
    box_->setObjectName("printerBox");
    box_->setAccessibleName(QString::fromStdString(caption_));
    box_->setMinimumHeight(kControlHeight);
    // Wide enough for the first entry and most printer names; longer names end in "…".
    box_->setMinimumWidth(box_->fontMetrics().horizontalAdvance(kAskEachTime) + kBoxChrome);
    box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(box_);
    line->addWidget(box_);
    // activated: only a person's choice is stored.
    connect(box_, &QComboBox::activated, this, guarded([this](int index) { choose(index); }));

    showEntries();
    // Made before the first rebuild(), which calls watch() on it.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { rebuild(); }); });
    rebuild();
}

void PrinterPicker::rebuild()
{
    const auto& settings = scheduler_->watch(settingsProvider);
    // `map` may refer to this local, so it has to be declared first and live as long. While the
    // settings have no value, the picker shows "Ask each time".
    const db::SettingsMap empty;
    const db::SettingsMap& map = settings.hasValue() ? settings.value() : empty;
    stored_ = chosenPrinter(map, settingsKey_).value_or("");
    // Shown at once with the printers from the last answer, so a changed setting is visible
    // without waiting for the system.
    showEntries();
    askForPrinters();
}

void PrinterPicker::askForPrinters()
{
    // Each request takes the next number and only the latest may answer. If a second rebuild()
    // asks while request 1 is open, asking_ is 2, and the late answer to 1 is dropped instead of
    // overwriting newer printers.
    const int request = ++asking_;
    QFuture<std::vector<PrinterInfo>> listed;
    try {
        listed = container_.read(printingProvider)->listPrinters();
    } catch (...) {
        // No printing service: only "Ask each time" is offered.
        return;
    }
    listed.then(QCoreApplication::instance(), whileAlive(this, [this, request](QFuture<std::vector<PrinterInfo>> done) {
        if (request != asking_)
            return;
        try {
            // result() rethrows if listing failed, which is why it sits inside the try.
            printers_ = done.result();
        } catch (...) {
            // The system could not be asked: the dialog is still there to print with.
            printers_.clear();
        }
        runScreenGuarded([this] { showEntries(); });
    }));
}

void PrinterPicker::showEntries()
{
    // Clearing, filling and selecting would otherwise emit index changes as if something had been
    // picked.
    const QSignalBlocker quiet(box_);
    box_->clear();
    // Entry 0 carries no printer id, and `shown` starts at 0, so it is selected unless the stored
    // printer turns up below.
    box_->addItem(kAskEachTime, QString());
    const QFontMetrics metrics(box_->font());
    int shown = 0;
    for (const auto& printer : printers_) {
        // simplified() turns line breaks and runs of blanks into single spaces, so a name stays on
        // one line.
        const QString name = QString::fromStdString(printer.name).simplified();
        // Only the visible text is shortened; the full id travels as item data, and choose() reads
        // that, so two names that look alike once cut still store different printers.
        box_->addItem(metrics.elidedText(name, Qt::ElideRight, kNameWidth), QString::fromStdString(printer.id));
        box_->setItemData(box_->count() - 1, QString::fromStdString(printer.id), Qt::ToolTipRole);
        // A stored printer that is not in the list leaves "Ask each time" selected, but stored_
        // keeps its id, so it is selected again when a later list includes it.
        if (!stored_.empty() && printer.id == stored_)
            shown = box_->count() - 1;
    }
    // The box is never squeezed narrower than its longest entry, which would cut a queue's name
    // where the layout runs short; the caption beside it wraps instead.
    int widest = 0;
    for (int i = 0; i < box_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box_->itemText(i)));
    box_->setMinimumWidth(widest + kBoxChrome);
    box_->setCurrentIndex(shown);
}

void PrinterPicker::choose(int index)
{
    if (index < 0)
        return;
    // The id is taken by value before any write starts, because the box may be refilled in the
    // meantime and the index would then point to another entry.
    const QString id = box_->itemData(index).toString();
    const std::string key = settingsKey_;
    const std::string value = id.toStdString();
    // A store function set on the picker replaces the default write and also receives the
    // signed-in user. It is copied into the job, so the job does not reach back into the picker.
    if (store_) {
        writeAsSignedInUser(
            this, container_,
            [store = store_, key, value](sql::Connection& c, const std::optional<db::User>& actor) {
                store(c, actor, key, value);
            },
            [this] { rebuild(); }, [this, id] { emit chosen(id); });
        return;
    }
    // Set before the write is done, so a printer list arriving meanwhile does not jump the box
    // back to the earlier choice.
    stored_ = value;
    auto db = container_.read(db::databaseProvider);
    db->run([key, value](sql::Connection& c) { storePrinterChoice(c, key, value); })
        .then(QCoreApplication::instance(), whileAlive(this, [this, id](QFuture<void> done) {
            runGuarded([&] {
                // Rethrows a failed write into runGuarded(), so chosen() is emitted only after the
                // choice has been stored.
                done.waitForFinished();
                emit chosen(id);
            });
        }));
}

} // namespace vp::shell::ui
