#pragma once

// How the order flows tell the cashier what became of a write that may refuse.

#include <QFuture>

#include <optional>
#include <string>

class QWidget;

namespace vp::orders::ui {

// Once `done` ends, while `page` exists: shows the refusal, or `success` when the write went
// through (nothing for an empty text). A failure shows `failure` (that nothing was changed)
// and then goes on to the error hook and the problem log.
void reportOutcome(QWidget* page, QFuture<std::optional<std::string>> done, std::string success,
                   std::string failure);

} // namespace vp::orders::ui
