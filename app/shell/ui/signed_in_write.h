#pragma once

#include "database/tables/users.h"
#include "platform/sql/connection.h"
#include "platform/state/container.h"

#include <functional>
#include <optional>

class QWidget;

namespace vp::shell::ui {

// Runs a write on the database worker as the signed-in user, for controls that store at once.
// A refusal of the user's role shows its message; after any failure `restore` puts the control
// back to what is stored, and failures other than a refusal go on to the error hook. Once the
// write is stored, `written` runs when given.
void writeAsSignedInUser(QWidget* screen, state::Container& container,
                         std::function<void(sql::Connection&, const std::optional<db::User>&)> write,
                         std::function<void()> restore, std::function<void()> written = {});

} // namespace vp::shell::ui
