#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/shop_settings.h"
#include "shell/ui/screen_registry.h"

#include <QFuture>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vp::kit {
class SwitchRow;
}

namespace vp::shell::ui {

class PrinterPicker;
class ShopLogoRow;

// A page pushed over the home shell: a title bar whose back button pops it, and a scrolling
// body at most 640 px wide. Returns the body's column for the page's cards.
QVBoxLayout* buildSettingsPage(QWidget* page, const QString& title, QWidget* bottomBar = nullptr);

// A row with the label over the free width and a drop-down of the hours 5 AM to 11 PM. An hour
// outside them shows no selection. Choosing an entry calls the setter with its hour.
QWidget* hourDropdown(const std::string& label, int selectedHour, std::function<void(int)> setter,
                      QWidget* parent = nullptr);
// Selects the hour in a drop-down made by hourDropdown (none when it is not offered).
void selectHour(QComboBox* box, int hour);

// Slot: what "Test print" prints (the documents offer the printer test page). Given the page,
// the paper chosen on it (none: the page has none yet) and the receipt printer's id, it tells
// the outcome on the page and completes with whether the printer took the job. The first
// contribution is used; with none the page offers no "Test print".
struct ShopSettingsTestPrint {
    using Contribution = std::function<QFuture<bool>(QWidget* page, state::Container&,
                                                     const std::optional<std::string>& paper,
                                                     const std::string& printerId)>;
};

// The owner's page of shop-wide settings: the logo and shop details, invoice texts, reminders,
// opening hours, country and currency, receipt paper with this computer's receipt printer,
// tips and auto-lock. The logo, the two live switches, the paper and the printer store at
// once; everything else waits for "Save settings".
class ShopSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShopSettingsScreen(state::Container& container, const ScreenRegistry& screens = screenRegistry(),
                                QWidget* parent = nullptr);

    // The action of "Save settings".
    void saveSettings();

    // What the page holds, the editors' texts included.
    ShopSettingsForm form() const;
    bool filled() const { return filled_; }
    bool saving() const { return saving_; }

    // The action of "Test print", shown while the paper on the page is a roll and a receipt
    // printer is chosen. A press while a test page is still on its way is ignored.
    void testPrint();
    bool testPrinting() const { return testPrinting_; }

private:
    void refresh();
    void fill(const db::SettingsMap& settings);
    void showPaper();
    void showTestPrint();
    void storeNow(std::string key, std::string value);
    QLineEdit* detailField(const ShopDetailField& field, QVBoxLayout* column, QWidget* parent);

    state::Container& container_;
    const ScreenRegistry& screens_;
    state::RebuildScheduler* scheduler_;
    ShopSettingsForm form_;
    bool filled_ = false;
    bool saving_ = false;

    std::array<QLineEdit*, 8> details_{};
    QPlainTextEdit* bankDetails_;
    QPlainTextEdit* invoiceMessage_;
    kit::SwitchRow* customerSignature_;
    kit::SwitchRow* dueReminders_;
    QComboBox* openHour_;
    QComboBox* closeHour_;
    kit::SwitchRow* openSundays_;
    QButtonGroup* paper_;
    kit::SwitchRow* showTips_;
    QComboBox* autoLock_;
    QPushButton* save_;
    ShopLogoRow* logoRow_ = nullptr;
    PrinterPicker* receiptPrinter_ = nullptr;
    QPushButton* testPrint_ = nullptr;
    std::string receiptPrinterId_;
    bool testPrinting_ = false;
};

} // namespace vp::shell::ui
