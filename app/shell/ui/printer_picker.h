#pragma once

#include "database/tables/users.h"
#include "platform/printing.h"
#include "platform/sql/connection.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace vp::shell::ui {

// A drop-down that chooses the printer stored under a printer setting: "Ask each time (print
// dialog)" first, then the printers the printing service lists, asked again on each build.
// A stored printer that is not listed shows as "Ask each time" without being changed; a choice
// is stored at once.
class PrinterPicker : public QWidget {
    Q_OBJECT
public:
    PrinterPicker(state::Container& container, std::string settingsKey, std::string caption,
                  QWidget* parent = nullptr);

    // How a choice is stored instead, as the signed-in user: a refusal shows its message and the
    // box returns to the stored printer.
    using Store = std::function<void(sql::Connection&, const std::optional<db::User>& actor,
                                     const std::string& key, const std::string& printerId)>;
    void storeWith(Store store) { store_ = std::move(store); }

    QComboBox* box() const { return box_; }
    const std::string& settingsKey() const { return settingsKey_; }

signals:
    // A choice was stored (the identifier, "" for the dialog).
    void chosen(const QString& printerId);

private:
    void rebuild();
    void askForPrinters();
    void showEntries();
    void choose(int index);

    state::Container& container_;
    std::string settingsKey_;
    std::string caption_;
    state::RebuildScheduler* scheduler_;
    QComboBox* box_;
    std::string stored_;
    Store store_;
    std::vector<PrinterInfo> printers_;
    int asking_ = 0; // the latest request; older answers are dropped
};

} // namespace vp::shell::ui
