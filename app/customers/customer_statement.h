#pragma once

// A customer's statement over a range of days: what they owed coming in, the orders received
// and the payments recorded in the range, and what they owe at the end of its last day. The
// statement screen, its PDF and its WhatsApp text all show the same one.

#include "customers/statement_range.h"
#include "database/tables/customers.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::customers {

struct StatementInvoice {
    std::string number;
    sql::DateTime receivedAt;
    std::string itemsText; // the order's line texts joined with ", "; empty without lines
    std::int64_t total = 0;
    std::int64_t paid = 0; // paid on the order up to now, not only inside the range
    bool cancelled = false;
    friend bool operator==(const StatementInvoice&, const StatementInvoice&) = default;
};

struct StatementReceipt {
    sql::DateTime at; // when the payment was recorded
    std::string orderNumber;
    std::string method; // as stored: "cash", "pos", "transfer" or any other text
    std::int64_t amount = 0; // negative for a refund
    friend bool operator==(const StatementReceipt&, const StatementReceipt&) = default;
};

struct CustomerStatement {
    db::Customer customer; // as read with the rest
    sql::DateTime start;   // the first instant of the first day
    sql::DateTime end;     // the first instant after the last day; not included
    std::int64_t owedBefore = 0; // billed minus paid before start; below 0 is credit
    std::vector<StatementInvoice> invoices; // by received_at, then number
    std::vector<StatementReceipt> receipts; // by created_at, then the order of recording
};

// The id names no customer row: the customer was never on this device.
class CustomerNotFoundError : public std::runtime_error {
public:
    CustomerNotFoundError() : std::runtime_error("Customer not found") {}
};

// Reads the statement of the customer (removed ones too) for [start, end), all in one read
// transaction, so the balance, the invoices and the receipts come from the same moment of the
// file. Removed orders, lines and payments are left out. CustomerNotFoundError when no row
// has the id; SqlError on a database error. A sum past the range of a stored amount throws
// std::overflow_error rather than wrap.
CustomerStatement loadCustomerStatement(sql::Connection& c, const std::string& customerId, sql::DateTime start,
                                        sql::DateTime end);

// The invoices that are not cancelled: the number of orders the statement shows.
std::int64_t ordersCount(const CustomerStatement& s);
// The totals of the invoices that are not cancelled.
std::int64_t ordersTotal(const CustomerStatement& s);
// The amounts of all receipts, refunds lowering it.
std::int64_t paymentsTotal(const CustomerStatement& s);
// owedBefore + ordersTotal − paymentsTotal: above 0 owed, below 0 credit.
std::int64_t closingBalance(const CustomerStatement& s);
// The first instant of the statement's last day (the calendar day before `end`'s day).
sql::DateTime lastDay(const CustomerStatement& s);
// "3 Mar 2025" for a one-day statement, else "1 Mar 2025 – 31 Mar 2025".
std::string periodText(const CustomerStatement& s);
// No invoices, no receipts and nothing owed before.
bool isEmpty(const CustomerStatement& s);

// The amount without its sign; the most negative amount, whose size does not fit, holds one
// unit short of it.
std::int64_t amountSize(std::int64_t amount);

// formatMoney of the amount, or for an amount below 0 formatMoney of its size and " credit".
std::string formatMoneyOrCredit(std::int64_t amount);

} // namespace vp::customers
