#pragma once

#include "customers/customer_statement.h"
#include "platform/clock.h"

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include <string>
#include <string_view>
#include <vector>

namespace vp::customers::ui {

// One compact row of the statement's invoices or receipts: the title, under it a detail of at
// most two lines (ending in "…" when longer), and at the row's end an amount in semi-bold with
// a small note under it. Empty parts are left out.
struct StatementListRow {
    std::string title;
    std::string detail;
    std::string amount;
    std::string note;
    bool noteIsError = false;
    friend bool operator==(const StatementListRow&, const StatementListRow&) = default;
};

// "#0012 · 3 Mar": "Cancelled" under it and no amounts for a cancelled order; else its items,
// the total, and "paid" or "owes " and what is left (in the error colour).
StatementListRow invoiceRow(const StatementInvoice& invoice, const Clock& clock);
// "3 Mar · #0012": the method under it ("Refund · Cash" for a refund) and the amount.
StatementListRow receiptRow(const StatementReceipt& receipt, const Clock& clock);

// The rows as a list model; the display role is the title.
class StatementRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<StatementListRow> rows);
    const std::vector<StatementListRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<StatementListRow> rows_;
};

class StatementRowsView;

// Paints a row as plain text; colours are read while painting, so light and dark need no
// rebuild.
class StatementRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Layout {
        QRect title;
        QString titleText;
        std::vector<QRect> detail;
        QStringList detailLines;
        QRect amount;
        QRect note;
        QRect divider; // empty under the last row
    };
    explicit StatementRowDelegate(StatementRowsView* view);

    Layout layout(const QRect& row, const QModelIndex& index) const;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int heightFor(const StatementListRow& row, int width) const;

private:
    StatementRowsView* view_;
};

// The rows of a card on a page that scrolls as a whole: the list is as tall as its rows and
// never scrolls itself; the wheel goes to the page.
class StatementRowsView : public QListView {
    Q_OBJECT
public:
    explicit StatementRowsView(QWidget* parent = nullptr);

    void setRows(std::vector<StatementListRow> rows);
    const std::vector<StatementListRow>& rows() const { return model_->rows(); }
    StatementRowDelegate* rowDelegate() const { return delegate_; }

    // The height of every row at this width, one after another.
    int contentHeight(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    StatementRowsModel* model_;
    StatementRowDelegate* delegate_;
    void fitHeight();
};

} // namespace vp::customers::ui
