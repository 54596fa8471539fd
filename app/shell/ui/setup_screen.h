#pragma once

#include "platform/state/container.h"
#include "shell/country_currency.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::shell::ui {

class CountryCurrencyPicker;

// The other ways into a new installation, under "Already using Vostrapine on another device?"
// (restoring the shop from a backup, say): each contribution makes its full-width button for the
// set-up page. They are disabled while the page is busy.
struct SetupWaysInSlot {
    using Contribution = std::function<QWidget*(state::Container&, QWidget* page)>;
};

// The view the set-up page shows instead of its form while this device joins a shop, and after a
// join until the shop's records have arrived. Without a contribution the form stays, disabled.
struct SetupJoiningViewSlot {
    using Contribution = std::function<QWidget*(state::Container&, QWidget* page)>;
};

// The first page of a new installation: the shop's name, country and currency, and the
// owner's name and PIN. "Start using Vostrapine" writes them, adds the owner and signs the
// owner in, after which the gate shows the home shell.
class SetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit SetupScreen(state::Container& container, const ScreenRegistry& screens = screenRegistry(),
                         QWidget* parent = nullptr);

    bool busy() const { return busy_ || joining(); }
    // Whether the joining view shows: a join runs from this page, or a joined shop's records
    // are still on their way (then "Start using Vostrapine" must not make a shop of its own).
    bool joining() const { return joining_ || joinPending_; }
    // The state of a join started from this page: busy, and the joining view in place of the form.
    void setJoining(bool joining);
    // The action of "Start using Vostrapine".
    void completeSetup();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field(const QString& name, const QString& label, bool secret, QLabel** error);
    void setBusy(bool busy);
    void showPage();
    void readJoinPending();

    state::Container& container_;
    QLineEdit* shopName_;
    QLineEdit* ownerName_;
    QLineEdit* pin_;
    QLineEdit* pinRepeat_;
    QLabel* shopNameError_;
    QLabel* ownerNameError_;
    QLabel* pinError_;
    QLabel* pinRepeatError_;
    CountryCurrencyPicker* picker_;
    QPushButton* start_;
    std::vector<QWidget*> waysIn_;
    QStackedWidget* pages_;
    QWidget* joiningView_ = nullptr;
    state::RebuildScheduler* scheduler_;
    bool joining_ = false;
    bool joinPending_ = false;
    bool busy_ = false;
    bool shownOnce_ = false;
};

} // namespace vp::shell::ui
