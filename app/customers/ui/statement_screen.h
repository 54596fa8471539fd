#pragma once

#include "customers/customer_statement.h"
#include "customers/customer_statement_provider.h"
#include "customers/statement_range.h"
#include "database/tables/customers.h"
#include "documents/document_settings.h"
#include "kit/date_range_picker.h"
#include "kit/text_role.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vp::kit {
class ChipWrapRow;
}

namespace vp::customers::ui {

// One line of the statement's totals card.
struct StatementTotalRow {
    std::string label;
    std::string value;
    bool bold = false;
    std::optional<kit::TextRole> colour;
    friend bool operator==(const StatementTotalRow&, const StatementTotalRow&) = default;
};

// The lines of the totals card, a divider standing before the last: "Owed before " and the
// first day (only when something was owed or in credit), "Orders (n)", "Payments received"
// (the payments as they lower the balance, so the lines add up to the last one), then "Balance
// owed on " or "Credit on " and the last day, bold, in the error colour while owed.
std::vector<StatementTotalRow> statementTotalRows(const CustomerStatement& statement);

// What the date picker opens with for the statement's range at `now`: the first day 1 January
// 2024, the last day today, the range's own days with its last day no later than today, and
// the heading "Statement dates".
kit::DateRangeRequest statementDatesRequest(const StatementRange& range, sql::DateTime now);

// A customer's statement: the period chips ("statementPeriods", a chip per period), the totals
// card ("statementTotals"), the buttons "Share PDF" ("sharePdfButton"), "Print"
// ("printStatementButton") and "Send totals on WhatsApp" ("statementWhatsAppButton"), the
// invoices ("statementInvoices") and receipts ("statementReceipts") cards, and "No orders or
// payments in these dates." when there is nothing to show. It watches the statement of its
// range, which reloads after every change of the orders, and the document settings. It opens
// on "This month".
class StatementScreen : public QWidget {
    Q_OBJECT
public:
    // How a date range is asked for: pickDateRange over the page unless a test says otherwise.
    using DatePicker = std::function<void(QWidget* over, const kit::DateRangeRequest&,
                                          std::function<void(std::optional<kit::DayRange>)> done)>;

    StatementScreen(const shell::ui::ScreenContext& context, db::Customer customer, QWidget* parent = nullptr);

    StatementPeriod period() const { return period_; }
    const StatementRange& range() const { return range_; }
    bool busy() const { return busy_; }
    // The statement as drawn now; none while the first one loads or after a failure.
    const std::optional<CustomerStatement>& shownStatement() const { return shown_; }

    void setDatePicker(DatePicker picker) { picker_ = std::move(picker); }

    // What a click on a period's chip does: a period's range as of now, or for "Pick dates" the
    // range picked in the date picker (nothing changes when it is dismissed).
    void pickStatementDates(StatementPeriod period);
    // Runs one PDF action with the buttons greyed out until it ends. A failure is written to
    // the problem log under "statement" and told as "The statement couldn't be made. Try
    // again."; the buttons come back either way.
    void runStatementAction(std::function<QFuture<void>()> action);

private:
    void refresh();
    void showChips();
    void showContent(QWidget* widget);
    QWidget* statementView(const CustomerStatement& statement, const documents::DocumentSettings& settings);
    void updateButtons();
    void sendOnWhatsApp();

    const shell::ui::ScreenContext context_;
    const db::Customer customer_;
    StatementPeriod period_ = StatementPeriod::thisMonth;
    StatementRange range_;
    bool busy_ = false;
    DatePicker picker_;

    state::RebuildScheduler* scheduler_;
    std::optional<StatementKey> watched_;
    kit::ChipWrapRow* chips_;
    QVBoxLayout* columnLayout_;
    QWidget* content_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::optional<CustomerStatement> shown_;
    std::optional<documents::DocumentSettings> shownSettings_;
};

} // namespace vp::customers::ui
