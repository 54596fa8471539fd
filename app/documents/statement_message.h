#pragma once

// The WhatsApp text of a customer's statement: its totals, and how to pay when something is
// owed. Lines are joined with "\n", with none at the end and no blank lines.

#include "customers/customer_statement.h"
#include "documents/document_settings.h"

#include <string>

namespace vp::documents {

std::string statementMessage(const customers::CustomerStatement& statement, const DocumentSettings& settings);

} // namespace vp::documents
