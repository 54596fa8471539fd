/*
 * Runs the reports page: period chips, a caption, the report for the chosen range, and the summary
 * of what is owed and waiting. The choice of period is the central state; chips, date picker, page
 * shows, the midnight timer and provider changes all lead to rebuild(), which works out the range,
 * watches its data and swaps in new widgets where the figures differ from those shown. Data is
 * watched only while the page is visible, and stopWatching() lets it go. For a user who may not
 * manage, the constructor stops early without a scheduler, and the other methods test for that
 * before they load anything.
 */
#include "backoffice/ui/reports_screen.h"

#include "backoffice/report_providers.h"
#include "backoffice/ui/owed_and_waiting_section.h"
#include "backoffice/ui/reports_screen_body.h"
#include "kit/async_value_view.h"
#include "kit/chip.h"
#include "kit/chip_scroll_row.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/tab_page_title.h"
#include "kit/text_role.h"
#include "orders/ui/routes.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/staff.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;
using shell::guarded;

namespace {

// The widest the report grows: cards and sections wider than this are hard to take in.
constexpr int kReportMaxWidth = 1000;
// Where the report and the owed summary sit in the page's column: after the chips, a gap, the
// caption and a gap; then a gap and the summary.
constexpr int kReportIndex = 4;
// Counts layout items, spacings included: chips 0, gap 1, caption 2, gap 3, report 4, gap 5,
// summary 6. An item added or removed before them in the constructor shifts these numbers.
constexpr int kOwedIndex = 6;

// A string_view need not end in a null character, so the size is passed along.
QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// A range within one day gives a single date rather than the same date twice.
std::string rangeCaption(const ReportRange& range)
{
    const QDate first = localDay(range.start);
    const QDate last = lastDayOf(range);
    if (last <= first)
        return shell::formatLongDate(range.start);
    return shell::formatLongDate(range.start) + " \u2013 " + shell::formatLongDate(startOfLocalDay(last));
}

// The last day on offer is today. Days travel as the start of their day, and pickReportPeriod
// takes the date back out of the result.
kit::DateRangeRequest reportDatesRequest(const ReportRange& range, sql::DateTime now)
{
    const PickedDays days = initialPickedDays(range, now);
    const QDate today = localDay(now);
    return {.first = firstPickableDay().startOfDay(),
            .initial = {days.first.startOfDay(), days.last.startOfDay()},
            .last = today.startOfDay(),
            .today = today.startOfDay(),
            .helpText = QString()};
}

ReportsScreen::ReportsScreen(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName("reportsScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(space::xl, kTabPageTitleTop, space::lg, 0);
    // At the top like every tab's title, however tall the button beside it: switching tabs
    // moves no title.
    head->addWidget(new TabPageTitle(QStringLiteral("Reports"), this), 1, Qt::AlignTop);
    outer->addLayout(head);

    // Returning here leaves scheduler_ unset, which showEvent, hideEvent, refresh and rebuild
    // check. The refresh button and the chips are never made.
    if (!shell::canManage(context_.user)) {
        // The data would refuse as well; saying so here spares a failed load.
        QLabel* refused = plainText(std::string(kReportsForManagers), TextStyle::body, this, true);
        refused->setObjectName("reportsRefused");
        refused->setContentsMargins(space::xl, space::lg, space::xl, 0);
        outer->addWidget(refused);
        outer->addStretch();
        return;
    }

    QToolButton* refreshButton = iconButton("refresh", QStringLiteral("Refresh"), "refreshReportsButton", this);
    connect(refreshButton, &QToolButton::clicked, this, guarded([this] { refresh(); }));
    head->addWidget(refreshButton, 0, Qt::AlignVCenter);

    // pickReportPeriod opens the picker through this member rather than by calling pickDateRange
    // itself.
    picker_ = [](QWidget* over, const kit::DateRangeRequest& request,
                 std::function<void(std::optional<kit::DayRange>)> done) {
        pickDateRange(over, request, std::move(done));
    };
    // Must be set before showChips() and the caption below, which both read it.
    choice_ = initialChoice(now());

    const ScrollColumn sc = addCentredScrollColumn(outer, kReportMaxWidth,
                                                   QMargins(space::lg, space::lg, space::lg, space::lg));
    sc.scroll->setObjectName("reportsScroll");
    sc.column->setObjectName("reportsColumn");
    column_ = new QVBoxLayout(sc.column);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* chipRow = new ChipScrollRow(QStringLiteral("reportPeriods"), sc.column);
    auto* strip = new QWidget;
    strip->setObjectName("reportPeriodStrip");
    auto* chipLayout = new QHBoxLayout(strip);
    chipLayout->setContentsMargins(0, 0, 0, space::xs);
    chipLayout->setSpacing(space::sm);
    // chips_ is filled in the order of kPeriods; showChips() pairs the two by index.
    for (const Period p : kPeriods) {
        auto* chip = new Chip(text(periodChipLabel(p)), text(periodName(p)), strip);
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, guarded([this, p] { pickReportPeriod(p); }));
        chipLayout->addWidget(chip);
        chips_.push_back(chip);
    }
    chipLayout->addStretch();
    chipRow->setWidget(strip);
    // Measured once all chips are in the strip, as its size hint depends on them.
    chipRow->setFixedHeight(strip->sizeHint().height() + space::sm);
    column_->addWidget(chipRow);

    column_->addSpacing(space::sm);
    caption_ = plainLabel(QString(), sc.column);
    caption_->setObjectName("reportRangeCaption");
    setTextRole(caption_, TextRole::onSurfaceVariant);
    column_->addWidget(caption_);
    column_->addSpacing(space::md);
    // Placeholders hold both slots at their fixed places until the first rebuild() replaces them.
    report_ = loadingView(sc.column);
    column_->addWidget(report_);
    column_->addSpacing(space::xs);
    owed_ = loadingView(sc.column);
    column_->addWidget(owed_);
    column_->addStretch();
    showChips();
    caption_->setText(QString::fromStdString(rangeCaption(currentRange(choice_, now()))));

    // Fires once for each start; the rebuild it triggers arms it again through armMidnight().
    midnight_.setSingleShot(true);
    connect(&midnight_, &QTimer::timeout, this, guarded([this] { rebuild(); }));
    // Created last, when the widgets that rebuild() touches exist. Until it is set, rebuild()
    // returns at once, which is why the caption is filled in by hand above.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { rebuild(); }); });
}

// The page takes the time from the container's clock provider, so the range, the caption and the
// midnight wait agree on what today is.
sql::DateTime ReportsScreen::now() const
{
    return sql::DateTime::fromMs(context_.container.read(clockProvider)->nowMs());
}

void ReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (scheduler_)
        shell::runScreenGuarded([this] { rebuild(); });
}

void ReportsScreen::hideEvent(QHideEvent* event)
{
    // Minimising the window also sends a hide event, but Qt still counts the widget as visible
    // then, so the figures stay watched.
    QWidget::hideEvent(event);
    // Behind another tab or page: let the figures go rather than load them after every change.
    if (scheduler_ && !isVisible())
        stopWatching();
}

// Can be called repeatedly: what was watched is cleared as it is released. The widgets and the
// shown figures stay, so a page shown again can keep them if nothing has changed.
void ReportsScreen::stopWatching()
{
    midnight_.stop();
    if (watched_) {
        // Copied first, because the reset empties watched_ while both the range and the one before
        // it still have to be released.
        const ReportRange range = *watched_;
        watched_.reset();
        scheduler_->unwatch(reportProvider(range));
        scheduler_->unwatch(reportProvider(previousRange(range)));
    }
    if (watchingOwed_) {
        watchingOwed_ = false;
        scheduler_->unwatch(owedAndWaitingProvider);
    }
}

// Sets every chip, not just the new one. A checkable chip flips itself when clicked, so clicking
// the chosen one again would otherwise leave no chip checked.
void ReportsScreen::showChips()
{
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setChecked(kPeriods[i] == choice_.period);
}

void ReportsScreen::pickReportPeriod(Period period)
{
    if (period != Period::custom) {
        choice_ = choosePeriod(choice_, period, now());
        showChips();
        rebuild();
        return;
    }
    // The chip stays as it was until days are picked.
    showChips();
    // The picker answers later, when the page may already be gone; the pointer is null then. An
    // empty result changes nothing, so the earlier period stays in force.
    QPointer<ReportsScreen> self(this);
    picker_(this, reportDatesRequest(currentRange(choice_, now()), now()),
            [self](std::optional<kit::DayRange> picked) {
                if (!self || !picked)
                    return;
                shell::runScreenGuarded([&] {
                    self->choice_ = chooseDays(picked->first.date(), picked->last.date());
                    self->showChips();
                    self->rebuild();
                });
            });
}

void ReportsScreen::refresh()
{
    if (!scheduler_)
        return;
    // Each reads again with the last figures kept in place until the new ones arrive.
    reloadReports(context_.container);
}

void ReportsScreen::armMidnight()
{
    // No next moment means the range does not move with the clock, so a timer left from an earlier
    // choice is stopped.
    const sql::DateTime at = now();
    const auto next = rangeMovesOnAt(choice_, at);
    if (!next) {
        midnight_.stop();
        return;
    }
    // A second late, so the day has surely turned when it fires.
    const qint64 wait = std::max<qint64>(1000, next->ms - at.ms + 1000);
    // With the change 3 hours away the wait is 10,801,000 ms. The floor of one second keeps a
    // moment already past from firing in a tight loop, and the cap of 25 hours fits an int; firing
    // early only means another rebuild that arms the timer again.
    midnight_.start(static_cast<int>(std::min<qint64>(wait, 25LL * 3600 * 1000)));
}

// Swaps the widget in one of the two slots and updates the caller's pointer through the reference.
// The old widget leaves the layout before the new one goes in, so the index stays right.
void ReportsScreen::replace(QWidget*& slot, QWidget* widget, int index)
{
    if (slot == widget)
        return;
    if (slot) {
        column_->removeWidget(slot);
        // Hidden at once, since deleteLater() removes it only when control is back in the event
        // loop; until then its own handlers can finish.
        slot->hide();
        slot->deleteLater();
    }
    slot = widget;
    column_->insertWidget(index, widget);
    widget->show();
}

// Can run at any time and as often as needed: it derives everything from choice_, the clock and
// the watched data, and leaves widgets alone when their figures are unchanged.
void ReportsScreen::rebuild()
{
    if (!scheduler_)
        return;
    const sql::DateTime at = now();
    const ReportRange range = currentRange(choice_, at);
    caption_->setText(QString::fromStdString(rangeCaption(range)));
    showChips();
    // While hidden, only the caption and the chips are brought up to date; showEvent runs this
    // again and loads the figures.
    if (!isVisible()) {
        stopWatching();
        return;
    }
    armMidnight();

    // Another range lets the last one's figures go once no page shows them.
    if (watched_ && !(*watched_ == range)) {
        // Released before the new watches are made: the range before the old one can be the very
        // range now chosen, and unwatching it afterwards could drop what was just asked for.
        scheduler_->unwatch(reportProvider(*watched_));
        scheduler_->unwatch(reportProvider(previousRange(*watched_)));
    }
    watched_ = range;
    watchingOwed_ = true;
    const auto& report = scheduler_->watch(reportProvider(range));
    const auto& before = scheduler_->watch(reportProvider(previousRange(range)));
    const auto& owed = scheduler_->watch(owedAndWaitingProvider);

    // With neither a value nor an error, the last total stays on the cards.
    if (owed.hasValue())
        owedTotal_ = owed.value().owedTotal;
    else if (owed.hasError())
        owedTotal_.reset();

    // The report: while it loads again for the range on show, the figures shown stay.
    const bool keep = report.isLoading() && showingReport_ && shownRange_ == range;
    // A load for a different range is not kept, so old figures never stand under the new caption.
    if (!keep) {
        const ReportData* beforeData = before.valueOrNull();
        // The earlier period may arrive after the report. The cards are then first drawn without
        // it, shownBefore_ is empty, and its arrival makes this false so they are drawn again with
        // the comparison.
        const bool same = report.hasValue() && showingReport_ && shownRange_ == range && shownReport_ &&
                          *shownReport_ == report.value() &&
                          (beforeData ? shownBefore_ && *shownBefore_ == *beforeData : !shownBefore_) &&
                          shownOwedTotal_ == owedTotal_;
        if (!same) {
            const std::string_view label = periodComparisonLabel(choice_.period);
            QWidget* body = asyncValueView(report, [&](const ReportData& data) -> QWidget* {
                return new ReportSummaryCards(data, beforeData, label, owedTotal_);
            });
            showingReport_ = report.hasValue();
            shownRange_ = range;
            if (showingReport_) {
                shownReport_ = report.value();
                shownBefore_ = beforeData ? std::optional(*beforeData) : std::nullopt;
                shownOwedTotal_ = owedTotal_;
            } else {
                // Loading or an error is on show now. showingReport_ is false as well, so the next
                // value is drawn even if it equals the last report.
                shownReport_.reset();
            }
            replace(report_, body, kReportIndex);
        }
    }

    // The summary does not depend on the range, so having one on show is enough to keep it during
    // a reload.
    const bool keepOwed = owed.isLoading() && shownOwed_;
    if (!keepOwed && !(owed.hasValue() && shownOwed_ && *shownOwed_ == owed.value())) {
        QWidget* section = asyncValueView(owed, [&](const OwedAndWaiting& summary) -> QWidget* {
            OwedAndWaitingSection::Actions actions;
            // Copied so that the handlers hold their own context and do not reach back into this
            // page. An action stays unset when the matching page is not on offer.
            const shell::ui::ScreenContext context = context_;
            if (context_.screens.offers<orders::ui::OrderPage>())
                actions.openOrder = [context](const std::string& id) {
                    context.screens.open(context, orders::ui::OrderPage{.orderId = id});
                };
            if (context_.screens.offers<orders::ui::RemindersPage>())
                actions.remind = [context] { context.screens.open(context, orders::ui::RemindersPage{}); };
            return new OwedAndWaitingSection(summary, std::move(actions));
        });
        // Cleared when there is no value, so the next one is drawn even if it equals the summary
        // shown before.
        shownOwed_ = owed.hasValue() ? std::optional(owed.value()) : std::nullopt;
        replace(owed_, section, kOwedIndex);
    }
}

} // namespace vp::backoffice::ui
