#pragma once

#include "shell/ui/screen_registry.h"

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::customers::ui {

// The question before a package is cancelled, opened at once (open(), window-modal over
// `parent`) and deleted when it closes: "Cancel " + label + "?", what cancelling means, the
// "Reason" field ("reasonField", which has the cursor), "Keep it" ("keepPackageButton") and the
// destructive "Cancel package" ("confirmCancelPackageButton"). "Cancel package" gives `done`
// the trimmed reason, and does nothing while the reason is blank; "Keep it", Escape or closing
// give none. `done` is called once.
QDialog* showCancelPackageDialog(QWidget* parent, const std::string& label,
                                 std::function<void(std::optional<std::string>)> done);

// Asks with showCancelPackageDialog over `over`, then cancels the package on the database worker
// as the signed-in user, and says "<label> cancelled". A refusal (the role, a blank reason, a
// package another device cancelled already) or a failure of the database is shown as a message
// too, failures also go to the problem log. `finished` runs once when the dialog was closed
// without a reason or the cancellation ended, while `over` still exists.
void confirmCancelPackage(QWidget* over, const shell::ui::ScreenContext& context, const std::string& packageId,
                          const std::string& label, std::function<void()> finished);

} // namespace vp::customers::ui
