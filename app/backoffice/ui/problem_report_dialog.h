#pragma once

#include "backoffice/ui/support_message_dialog.h"
#include "platform/state/container.h"

class QPushButton;

namespace vp::kit {
class SwitchRow;
}

namespace vp::backoffice::ui {

// "Report a problem": the user's words, the switch "Include technical details" (on at the
// start) and, while the problem log is open, "Share the full log file". The report goes by
// e-mail with the last 6000 characters of the log, or on WhatsApp with the last 1500. Named
// "problemReportDialog", with "messageField", "technicalDetailsSwitch", "shareLogButton",
// "emailButton", "whatsAppButton" and "sendFailure".
class ProblemReportDialog : public SupportMessageDialog {
    Q_OBJECT
public:
    ProblemReportDialog(state::Container& container, QWidget* parent);

    // The report as it would go the given way now.
    std::string reportText(SendWay way) const;
    kit::SwitchRow* technicalDetails() const { return details_; }
    // Null while the problem log is not open.
    QPushButton* shareLogButton() const { return share_; }

protected:
    std::string deliver(SendWay way, const std::string& typed) override;

private:
    void shareLog();

    state::Container& container_;
    kit::SwitchRow* details_;
    QPushButton* share_ = nullptr;
    bool withDetails_ = true;
};

// Opens the dialog over `parent` with an empty field.
ProblemReportDialog* showProblemReportDialog(state::Container& container, QWidget* parent);

} // namespace vp::backoffice::ui
