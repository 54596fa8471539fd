/*
 * Builds the report dialog on top of SupportMessageDialog and gathers what a report says. The
 * constructor adds the details switch and, while the log has a path, the share button to the
 * base's column, then closes the layout. A report leaves through deliver(), which has reportText()
 * collect the facts afresh from the field, the switch and the container. Sharing the whole log is
 * a path of its own that reads neither the field nor the switch.
 */
#include "backoffice/ui/problem_report_dialog.h"

#include "backoffice/ui/problem_report_dialog_sync.h"
#include "backoffice/ui/support_facts.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/snack_bar.h"
#include "kit/switch.h"
#include "kit/text_button.h"
#include "platform/app_version.h"
#include "platform/platform_services.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

const SupportMessageDialog::Texts kTexts{
    "problemReportDialog",
    QStringLiteral("Report a problem"),
    "Tell us what happened and what you were doing. We will look into it and get back to you.",
    QStringLiteral("e.g. The phone did not show the order I took on the PC…"),
    3,
    6,
    "Thank you. We will look into it and get back to you.",
};

} // namespace

ProblemReportDialog::ProblemReportDialog(state::Container& container, QWidget* parent)
    : SupportMessageDialog(kTexts, parent), container_(container)
{
    column()->addSpacing(space::sm);
    details_ = new SwitchRow("technicalDetails", "Include technical details",
                             std::string("App version, device and recent errors. No customer details."), this);
    // Set before the click handler is connected, so this call does not reach withDetails_. That
    // field starts as true by itself; change the two starting values together.
    details_->setOn(true);
    column()->addWidget(details_);
    connect(details_->toggle(), &QAbstractButton::clicked, this,
            shell::guarded([this](bool on) { withDetails_ = on; }));
    // Asked once, while the dialog is built: without a path share_ stays null for the dialog's
    // whole life, even if a log opens later.
    if (shell::problemLogPath()) {
        column()->addSpacing(space::xs);
        share_ = outlinedButton(QStringLiteral("Share the full log file"), "shareLogButton", "attach_file", this);
        // Push buttons in a QDialog are auto-default, so without this Enter could start sharing
        // the log.
        share_->setAutoDefault(false);
        column()->addWidget(share_, 0, Qt::AlignLeft);
        connect(share_, &QPushButton::clicked, this, shell::guarded([this] { shareLog(); }));
    }
    finishLayout();
}

// Reads everything at the moment of the call, so later typing or a turned switch counts. With the
// switch off the version, system, device, sync state and log tail keep their empty defaults, while
// the shop's name and the sender still go along.
std::string ProblemReportDialog::reportText(SendWay way) const
{
    ProblemReportFacts facts;
    facts.text = field()->toPlainText().toStdString();
    facts.technicalDetails = withDetails_;
    facts.shopName = supportSetting(container_, "shop_name");
    if (const auto& user = container_.read(shell::currentUserProvider)->state())
        facts.from = ReportSender{user->name, user->role};
    if (withDetails_) {
        facts.appVersion = appVersion();
        facts.system = runningSystem();
        facts.deviceId = supportDeviceId(container_);
        facts.sync = syncStateForReport(container_);
        facts.logTail = logTail(shell::problemLogPath(), way == SendWay::email ? kEmailLogTail : kWhatsAppLogTail);
    }
    return problemReportText(facts);
}

// The typed text goes unused because reportText() reads the field itself; the field must therefore
// still hold the message when this runs.
std::string ProblemReportDialog::deliver(SendWay way, const std::string&)
{
    return sendProblemReport(*container_.read(urlOpenerProvider), supportContacts(), way, reportText(way));
}

void ProblemReportDialog::shareLog()
{
    // Asked again, since the log may have closed after the button was made.
    const auto path = shell::problemLogPath();
    if (!path)
        return;
    // Off until the share has ended, so a second click cannot start another one meanwhile.
    share_->setEnabled(false);
    // Turns null when the button is destroyed, so the continuation can test it before each use.
    QPointer<QPushButton> button(share_);
    // Passing `this` runs the continuation in the dialog's thread, where widgets may be touched.
    // It takes the QFuture rather than a bool so that it also runs after a failed share; taking a
    // bool, it would be skipped and the button would stay off.
    shareProblemLog(*container_.read(shareProvider), *path, supportSetting(container_, "shop_name"))
        .then(this,
              [button](QFuture<bool> done) {
                  shell::runGuarded([&] {
                      if (button)
                          button->setEnabled(true);
                      try {
                          // Rethrows what the share threw. The button is already on again by now,
                          // so a failure leaves it ready for another try.
                          done.waitForFinished();
                      } catch (const std::exception& e) {
                          shell::writeLog("support", e);
                          if (button)
                              showMessage(button, e.what());
                      }
                  });
              });
}

// open() returns at once, so the caller gets a dialog that is still showing. The dialog keeps a
// reference to the container, which must outlive it.
ProblemReportDialog* showProblemReportDialog(state::Container& container, QWidget* parent)
{
    auto* dialog = new ProblemReportDialog(container, parent);
    dialog->open();
    return dialog;
}

} // namespace vp::backoffice::ui
