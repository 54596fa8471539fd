#pragma once

#include "backoffice/owed_and_waiting.h"
#include "backoffice/report_data.h"
#include "backoffice/report_periods.h"
#include "kit/date_range_picker.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vp::kit {
class Chip;
}

namespace vp::backoffice::ui {

// The range under the chips: the day ("3 Feb 2025") or the first and last days joined by " – ".
std::string rangeCaption(const ReportRange& range);

// What the date picker opens with for the current range at `now`.
kit::DateRangeRequest reportDatesRequest(const ReportRange& range, sql::DateTime now);

// The Reports tab: the period chips ("reportPeriods", a chip per period named by periodName),
// the range caption ("reportRangeCaption"), the report of the range compared with the range
// before ("reportBody", or the progress or the error in its place), and what is owed and
// waiting ("owedAndWaitingSection"). Refresh ("refreshReportsButton", or F5) loads all three
// again. A preset period follows the clock, also across midnight while it shows.
//
// The page watches its data only while it is shown: the home shell keeps it built behind the
// other tabs, and a long range reloading after every order saved would slow the counter. When
// it shows again it loads afresh, keeping what it showed until the new figures arrive.
//
// Anyone but the owner or a manager sees only kReportsForManagers ("reportsRefused").
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    // How a date range is asked for: pickDateRange over the page unless a test says otherwise.
    using DatePicker = std::function<void(QWidget* over, const kit::DateRangeRequest&,
                                          std::function<void(std::optional<kit::DayRange>)> done)>;

    explicit ReportsScreen(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    const ReportChoice& choice() const { return choice_; }
    // The range the page shows now.
    const std::optional<ReportRange>& watchedRange() const { return watched_; }
    // Whether it watches its data now (only while shown).
    bool watching() const { return watched_.has_value(); }
    void setDatePicker(DatePicker picker) { picker_ = std::move(picker); }

    // A chip's choice: a preset period's range as of now, or for "Pick dates" the days picked
    // (nothing changes when the picker is dismissed).
    void pickReportPeriod(Period period);
    // Loads the report, the one before and the owed summary again.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void stopWatching();
    void showChips();
    void replace(QWidget*& slot, QWidget* widget, int index);
    void armMidnight();
    sql::DateTime now() const;

    const shell::ui::ScreenContext context_;
    ReportChoice choice_;
    DatePicker picker_;

    state::RebuildScheduler* scheduler_ = nullptr;
    std::optional<ReportRange> watched_;
    bool watchingOwed_ = false;
    std::vector<kit::Chip*> chips_;
    QLabel* caption_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* report_ = nullptr;
    QWidget* owed_ = nullptr;
    // What the report slot shows, so a reload of the same figures leaves it in place.
    std::optional<ReportRange> shownRange_;
    bool showingReport_ = false;
    std::optional<ReportData> shownReport_;
    std::optional<ReportData> shownBefore_;
    std::optional<std::int64_t> shownOwedTotal_;
    std::optional<OwedAndWaiting> shownOwed_;
    // The last owed total known, kept while the summary loads again.
    std::optional<std::int64_t> owedTotal_;
    QTimer midnight_;
};

} // namespace vp::backoffice::ui
