#pragma once

#include "backoffice/ui/support_message_dialog.h"
#include "platform/state/container.h"

namespace vp::backoffice::ui {

// "Suggest a feature": the user's words, sent by e-mail or on WhatsApp with the shop, its phone,
// the user and the device. Named "featureRequestDialog", with "messageField", "emailButton",
// "whatsAppButton" and "sendFailure".
class FeatureRequestDialog : public SupportMessageDialog {
    Q_OBJECT
public:
    FeatureRequestDialog(state::Container& container, QWidget* parent);

    std::string requestText() const;

protected:
    std::string deliver(SendWay way, const std::string& typed) override;

private:
    state::Container& container_;
};

// Opens the dialog over `parent` with an empty field.
FeatureRequestDialog* showFeatureRequestDialog(state::Container& container, QWidget* parent);

} // namespace vp::backoffice::ui
