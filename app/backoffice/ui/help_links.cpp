/*
 * Opens the help page or the set-up chat through the platform's URL opener, and turns a returned
 * failure reason into a log entry and a message on the page.
 */
#include "backoffice/ui/help_links.h"

#include "backoffice/problem_report.h"
#include "backoffice/ui/support_facts.h"
#include "kit/snack_bar.h"
#include "platform/platform_services.h"
#include "shell/problem_log.h"

namespace vp::backoffice::ui {

namespace {

// An empty reason means the link opened, so nothing is logged or shown.
void sayWhenNotOpened(QWidget* page, const std::string& what, const std::string& why)
{
    if (why.empty())
        return;
    shell::writeLog("support", why);
    kit::showMessage(page, what + " couldn't be opened. " + why);
}

} // namespace

void openHelpPage(state::Container& container, QWidget* page)
{
    // The backoffice:: prefix names the enclosing namespace's function of the same name, which
    // returns the failure reason, not this one.
    sayWhenNotOpened(page, "The help page", backoffice::openHelpPage(*container.read(urlOpenerProvider), supportContacts()));
}

void openSetupHelpChat(state::Container& container, QWidget* page)
{
    const std::string why = backoffice::openSetupHelpChat(*container.read(urlOpenerProvider), supportContacts(),
                                                          supportSetting(container, "shop_name"),
                                                          supportDeviceId(container));
    sayWhenNotOpened(page, "WhatsApp", why);
}

} // namespace vp::backoffice::ui
