#include "documents/ui/test_print.h"

#include "documents/test_page.h"

#include "platform/platform_services.h"
#include "platform/print/roll_printing.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace vp::documents::ui {

using namespace kit;
using shell::captureStackTrace;
using shell::settingsProvider;
using shell::writeLog;

QFuture<bool> printTestPage(QWidget* screen, state::Container& container, const std::optional<std::string>& paperName,
                            const std::string& printerId)
{
    // The settings as they are now, once; an empty map while they load.
    const auto& settings = container.read(settingsProvider);
    std::optional<std::string> shopName;
    if (settings.hasValue())
        if (const auto it = settings.value().find("shop_name"); it != settings.value().end())
            shopName = it->second;
    const RollPaper paper = rollPaperFromName(paperName.value_or("roll80")).value_or(RollPaper::roll80);

    showMessage(screen, kPrintingTestPage);
    QFuture<bool> sent;
    try {
        sent = printPdfDirect(container.read(printingProvider), buildTestPagePdf(testPageShopName(shopName), paper),
                              printerId, kTestPageJobName, paper);
    } catch (...) {
        sent = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    // Continued on the application, not the screen: the log line is written even when the
    // screen has gone meanwhile; only the message needs it.
    return sent.then(QCoreApplication::instance(), [target = QPointer<QWidget>(screen)](QFuture<bool> done) {
        bool took = false;
        try {
            took = done.result();
        } catch (...) {
            writeLog("printer", std::current_exception(), captureStackTrace());
        }
        if (target)
            showMessage(target, took ? kTestPageSent : kTestPageRefused);
        return took;
    });
}

} // namespace vp::documents::ui
