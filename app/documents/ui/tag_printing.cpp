/*
 * Builds an order's garment tags into a PDF and sends it to print, as a chain of futures started
 * from a screen. Printing an order's tags and printing those of some lines both end in
 * printTagsWith(), which holds a key in a shared set for as long as its run lasts; a preview takes
 * its own path and holds none. Continuations run on the application object's thread, where widgets
 * and the set may be touched. Each chain passes through settle(), which frees the key and turns a
 * failure into a log entry and a message. Screens are held by QPointer because one may close
 * between two steps.
 */
#include "documents/ui/tag_printing.h"

#include "database/app_database.h"
#include "database/database_providers.h"
#include "documents/tag_sheet.h"
#include "kit/snack_bar.h"
#include "orders/order_search.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/print_pdf.h"
#include "shell/problem_log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

namespace vp::documents::ui {

namespace {

// The tag the program's global error hook writes under: these failures are the same errors,
// now also told to the cashier.
constexpr std::string_view kLogTag = "error";

// The prints running now, each as its order id, "|" and its tag codes. Touched on the UI
// thread only.
std::set<std::string>& runningPrints()
{
    // The set is sorted, which isPrintingTags() relies on to find an order's keys by their common
    // prefix.
    static std::set<std::string> running;
    return running;
}

// Tags 0412-1 and 0412-2 of order id "a7" give "a7|0412-1,0412-2,". The codes keep the order they
// come in, so a different selection, or the same one in another order, is a different key and may
// print alongside.
std::string printKey(const std::string& orderId, const std::vector<orders::GarmentTag>& tags)
{
    std::string key = orderId + "|";
    for (const auto& tag : tags)
        key += tag.code + ",";
    return key;
}

// Call it from a catch block or with a stored exception. The log is written first and without
// regard to the screen, so a failure is on record even when nobody is left to read the message.
void reportFailure(const QPointer<QWidget>& screen, std::exception_ptr error)
{
    shell::writeLog(kLogTag, error, shell::captureStackTrace());
    if (screen)
        kit::showMessage(screen, tagsNotPrintedMessage(shell::describeError(error)));
}

// Ends a run: its failure, if any, is logged and told; the future that comes out never fails.
QFuture<void> settle(QFuture<void> run, QPointer<QWidget> screen, std::string key = {})
{
    // Taking the QFuture itself, not its result, makes the continuation run for a failed run too;
    // otherwise the failure would skip it and the key would stay in the set.
    return run.then(QCoreApplication::instance(), [screen, key](QFuture<void> done) {
        // The key goes before the outcome is looked at, so success and failure both allow the same
        // tags to be printed again. An empty key means the caller registered none.
        if (!key.empty())
            runningPrints().erase(key);
        try {
            // The run is already over here, so this does not block; it rethrows the exception the
            // run ended with, if there is one.
            done.waitForFinished();
        } catch (...) {
            reportFailure(screen, std::current_exception());
        }
    });
}

// Only the receipt rolls go to the printer as a picture of dots; impact rolls, labels and A4
// are printed as they are, in the sheet's own page size.
std::optional<RollPaper> tagRollPaper(TagSize size)
{
    if (size == TagSize::roll58)
        return RollPaper::roll58;
    if (size == TagSize::roll80)
        return RollPaper::roll80;
    return std::nullopt;
}

void tell(const QPointer<QWidget>& screen, std::string_view text)
{
    if (screen)
        kit::showMessage(screen, std::string(text));
}

// The newest order, cancelled ones aside, that has clothes to tag.
std::optional<orders::OrderDetails> newestOrderWithPieces(sql::Connection& c)
{
    // Takes the first match, so "newest" rests on the order in which searchOrders() returns its
    // rows. Details are loaded one order at a time and the search stops at the first with a tag
    // code.
    for (const auto& row : orders::searchOrders(c, std::nullopt, "")) {
        const auto details = orders::loadOrderDetails(c, row);
        if (details && !orders::assignTagCodes(*details).empty())
            return details;
    }
    return std::nullopt;
}

} // namespace

std::string tagsNotPrintedMessage(const std::string& reason) { return "The tags couldn't be printed: " + reason; }

std::string tagJobName(const orders::OrderDetails& details) { return "Tags-" + details.order.number; }

bool isPrintingTags(const std::string& orderId)
{
    const std::string prefix = orderId + "|";
    // Finds the first key not below the prefix; if the order has a key, this is one of its own.
    // With "12|" a key "123|0500-1," does not match, because the bar ends the id. With no key of
    // the order, the result is the end or another order's key, which starts_with() turns down.
    const auto it = runningPrints().lower_bound(prefix);
    return it != runningPrints().end() && it->starts_with(prefix);
}

namespace {

// The common end of both ways to print. It must run on the UI thread, since it reads and changes
// the running set and may show a message. The key is inserted before any work starts and is
// removed either by settle() or, when starting the work throws, by the catch block.
QFuture<void> printTagsWith(const QPointer<QWidget>& target, std::shared_ptr<Printing> printing,
                            const orders::OrderDetails& details, const DocumentSettings& documentSettings,
                            const TagSettings& tagSettings, std::optional<std::vector<orders::GarmentTag>> tags)
{
    // No list means the whole order, while an empty list stays empty and leads to the message
    // below.
    std::vector<orders::GarmentTag> toPrint = tags ? std::move(*tags) : orders::assignTagCodes(details);
    if (toPrint.empty()) {
        tell(target, kNoClothesToTag);
        return QtFuture::makeReadyFuture();
    }
    const std::string key = printKey(details.order.id, toPrint);
    // insert() reports false when the same key is already there, so the check and the registration
    // are one step. The second press gets a finished future and no message.
    if (!runningPrints().insert(key).second)
        return QtFuture::makeReadyFuture();
    try {
        // What the later steps need is taken out now: `details` is a reference, and when
        // printTagsForItems() calls, it refers to an object that ends with its continuation.
        const std::string jobName = tagJobName(details);
        const auto roll = tagRollPaper(tagSettings.size);
        const auto printer = documentSettings.tagPrinter;
        auto printed = buildTagSheetPdf(details, documentSettings, toPrint, tagSettings)
                           .then(QCoreApplication::instance(),
                                 [target, printing, jobName, roll, printer](QByteArray pdf) {
                                     // Nobody is left to print for.
                                     if (!target)
                                         return QtFuture::makeReadyFuture();
                                     // The notice may be called after the screen has closed;
                                     // tell() then does nothing.
                                     const auto notice = [target](const std::string& text) { tell(target, text); };
                                     return shell::printPdf(printing, std::move(pdf), jobName, roll, printer, notice);
                                 })
                           .unwrap();
        return settle(std::move(printed), target, key);
    } catch (...) {
        runningPrints().erase(key);
        reportFailure(target, std::current_exception());
        return QtFuture::makeReadyFuture();
    }
}

} // namespace

QFuture<void> printTags(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                        const DocumentSettings& documentSettings, const TagSettings& tagSettings,
                        std::optional<std::vector<orders::GarmentTag>> tags)
{
    const QPointer<QWidget> target(screen);
    std::shared_ptr<Printing> printing;
    // Reading the service can throw before there is a future to settle, so that failure is
    // reported here and the caller still gets a finished future.
    try {
        printing = container.read(printingProvider);
    } catch (...) {
        reportFailure(target, std::current_exception());
        return QtFuture::makeReadyFuture();
    }
    return printTagsWith(target, std::move(printing), details, documentSettings, tagSettings, std::move(tags));
}

QFuture<void> printTagsForItems(QWidget* screen, state::Container& container, const std::string& orderId,
                                const DocumentSettings& documentSettings, const TagSettings& tagSettings,
                                const std::vector<std::string>& itemIds)
{
    const QPointer<QWidget> target(screen);
    try {
        auto database = container.read(db::databaseProvider);
        auto printing = container.read(printingProvider);
        auto printed =
            database->run([orderId](sql::Connection& c) { return orders::loadOrderDetails(c, orderId); })
                .then(QCoreApplication::instance(),
                      [target, printing, documentSettings, tagSettings, itemIds,
                       database](std::optional<orders::OrderDetails> details) {
                          if (!details || !target)
                              return QtFuture::makeReadyFuture();
                          std::vector<orders::GarmentTag> tags;
                          // Codes are assigned over the whole order and filtered afterwards, so
                          // each piece keeps the code it has when all tags are printed. If no line
                          // matches, the empty list makes printTagsWith() show its message.
                          for (auto& tag : orders::assignTagCodes(*details))
                              if (std::find(itemIds.begin(), itemIds.end(), tag.item.id) != itemIds.end())
                                  tags.push_back(std::move(tag));
                          return printTagsWith(target, printing, *details, documentSettings, tagSettings,
                                               std::move(tags));
                      })
                .unwrap();
        // No key is passed, as printTagsWith() registers and frees its own. Its future never
        // fails, so its reported failures are not told twice; this call catches those of reading
        // the order and picking the tags.
        return settle(std::move(printed), target);
    } catch (...) {
        reportFailure(target, std::current_exception());
        return QtFuture::makeReadyFuture();
    }
}

QFuture<void> previewTags(QWidget* screen, state::Container& container)
{
    const QPointer<QWidget> target(screen);
    try {
        auto database = container.read(db::databaseProvider);
        auto printing = container.read(printingProvider);
        // The settings as they are when the button is pressed; the preview is not redrawn later.
        const DocumentSettings documentSettings = container.read(documentSettingsProvider);
        const TagSettings tagSettings = container.read(tagSettingsProvider);
        auto shown =
            database->run([](sql::Connection& c) { return newestOrderWithPieces(c); })
                .then(QCoreApplication::instance(),
                      [target, printing, database, documentSettings,
                       tagSettings](std::optional<orders::OrderDetails> details) {
                          if (!details) {
                              tell(target, kMakeAnOrderFirst);
                              return QtFuture::makeReadyFuture();
                          }
                          return previewTagSheet(*details, documentSettings, tagSettings)
                              .then(QCoreApplication::instance(),
                                    [target, printing](QByteArray pdf) {
                                        // The owner may have left while the sheet was being built,
                                        // and a dialog should not open over another page.
                                        if (!target)
                                            return QtFuture::makeReadyFuture();
                                        // The dialog is called directly, not through
                                        // shell::printPdf(), which is where the chosen tag printer
                                        // would come in. The empty continuation drops the bool so
                                        // that the chain ends as a QFuture<void>.
                                        return printing->printWithDialog(std::string(kTagPreviewJob), pdf)
                                            .then([](bool) {});
                                    })
                              .unwrap();
                      })
                .unwrap();
        return settle(std::move(shown), target);
    } catch (...) {
        reportFailure(target, std::current_exception());
        return QtFuture::makeReadyFuture();
    }
}

} // namespace vp::documents::ui
