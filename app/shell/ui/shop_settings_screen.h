#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/shop_settings.h"

#include <QAbstractButton>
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

namespace vp::shell::ui {

// An on/off switch: a rounded track with a sliding thumb, filled in the primary colour when on.
class SettingSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A title and an optional subtitle over the free width with a switch at the end; clicking the
// texts turns the switch too. The switch reports only what the user does (clicked), never a
// value set by the program.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& name, const std::string& title, std::optional<std::string> subtitle,
              QWidget* parent = nullptr);

    SettingSwitch* toggle() const { return switch_; }
    // Shows the value without reporting it.
    void setOn(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SettingSwitch* switch_;
};

// A page pushed over the home shell: a title bar whose back button pops it, and a scrolling
// body at most 640 px wide. Returns the body's column for the page's cards.
QVBoxLayout* buildSettingsPage(QWidget* page, const QString& title, QWidget* bottomBar = nullptr);

// A row with the label over the free width and a drop-down of the hours 5 AM to 11 PM. An hour
// outside them shows no selection. Choosing an entry calls the setter with its hour.
QWidget* hourDropdown(const std::string& label, int selectedHour, std::function<void(int)> setter,
                      QWidget* parent = nullptr);
// Selects the hour in a drop-down made by hourDropdown (none when it is not offered).
void selectHour(QComboBox* box, int hour);

// The owner's page of shop-wide settings: shop details, invoice texts, reminders, opening
// hours, country and currency, receipt paper, tips and auto-lock. The two live switches and
// the paper store at once; everything else waits for "Save settings".
class ShopSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShopSettingsScreen(state::Container& container, QWidget* parent = nullptr);

    // The action of "Save settings".
    void saveSettings();

    // What the page holds, the editors' texts included.
    ShopSettingsForm form() const;
    bool filled() const { return filled_; }
    bool saving() const { return saving_; }

private:
    void refresh();
    void fill(const db::SettingsMap& settings);
    void showPaper();
    void storeNow(std::string key, std::string value);
    QLineEdit* detailField(const ShopDetailField& field, QVBoxLayout* column, QWidget* parent);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    ShopSettingsForm form_;
    bool filled_ = false;
    bool saving_ = false;

    std::array<QLineEdit*, 8> details_{};
    QPlainTextEdit* bankDetails_;
    QPlainTextEdit* invoiceMessage_;
    SwitchRow* customerSignature_;
    SwitchRow* dueReminders_;
    QComboBox* openHour_;
    QComboBox* closeHour_;
    SwitchRow* openSundays_;
    QButtonGroup* paper_;
    SwitchRow* showTips_;
    QComboBox* autoLock_;
    QPushButton* save_;
};

} // namespace vp::shell::ui
