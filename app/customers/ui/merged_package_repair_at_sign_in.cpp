#include "customers/ui/merged_package_repair_at_sign_in.h"

#include "customers/merged_package_repair_job.h"
#include "database/database_providers.h"
#include "shell/ui/screen_registry.h"

namespace vp::customers::ui {

void addMergedPackageRepairAtSignIn(shell::ui::ScreenRegistry& registry)
{
    // A companion is made with each home shell, that is once per sign-in; it keeps nothing, the
    // pass holds the database until it ends.
    registry.addShellCompanion([](const shell::ui::ScreenContext& c, QWidget*) {
        startMergedPackageRepair(c.container.read(db::databaseProvider));
    });
}

} // namespace vp::customers::ui
