/*
 * Fills the shared support-message dialog with the wording for a feature suggestion and supplies
 * its sending step. When a message is delivered, requestText puts the typed words together with
 * the shop, user and device details held by the container at that moment, and the result goes out
 * by the chosen way. Nothing is cached between sends.
 */
#include "backoffice/ui/feature_request_dialog.h"

#include "backoffice/ui/support_facts.h"
#include "platform/platform_services.h"
#include "shell/current_user.h"

#include <QPlainTextEdit>

namespace vp::backoffice::ui {

namespace {

const SupportMessageDialog::Texts kTexts{
    "featureRequestDialog",
    QStringLiteral("Suggest a feature"),
    "What would make Vostrapine better for your shop? One of our co-founders will reach out to you directly to "
    "talk it through. You will be helping us build exactly what you need.",
    QStringLiteral("e.g. I want to send customers an SMS when clothes are ready…"),
    4,
    8,
    "Thank you! One of our co-founders will reach out to you.",
};

} // namespace

// The container is kept by reference, so it must outlive the dialog.
FeatureRequestDialog::FeatureRequestDialog(state::Container& container, QWidget* parent)
    : SupportMessageDialog(kTexts, parent), container_(container)
{
    finishLayout();
}

std::string FeatureRequestDialog::requestText() const
{
    FeatureRequestFacts facts;
    facts.text = field()->toPlainText().toStdString();
    facts.shopName = supportSetting(container_, "shop_name");
    facts.shopPhone = supportSetting(container_, "shop_phone");
    // With nobody signed in, fromName keeps its default and the request can still be sent.
    if (const auto& user = container_.read(shell::currentUserProvider)->state())
        facts.fromName = user->name;
    facts.deviceId = supportDeviceId(container_);
    return featureRequestText(facts);
}

// The typed argument is unused: requestText reads the field itself, so what is sent is what the
// field holds at this call.
std::string FeatureRequestDialog::deliver(SendWay way, const std::string&)
{
    return sendFeatureRequest(*container_.read(urlOpenerProvider), supportContacts(), way, requestText());
}

FeatureRequestDialog* showFeatureRequestDialog(state::Container& container, QWidget* parent)
{
    auto* dialog = new FeatureRequestDialog(container, parent);
    // open() returns without waiting for an answer, so the dialog is made on the heap and the
    // caller gets a pointer to one still on screen.
    dialog->open();
    return dialog;
}

} // namespace vp::backoffice::ui
