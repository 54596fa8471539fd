/*
 * Fetches the update manifest into a future and publishes the outcome through a provider.
 * fetchUpdateInfo collects the body in memory under a size limit and parses it once the answer is
 * complete. updateInfoProvider returns loading, starts that fetch and sets its value when the
 * future ends. It watches a counter, so checkAgain starts a new round simply by raising the count.
 */
#include "backoffice/update_check.h"

#include "backoffice/update_https.h"
#include "platform/app_version.h"
#include "platform/platform_services.h"

#include <QPromise>

#include <memory>
#include <stdexcept>

namespace vp::backoffice {

QFuture<std::optional<UpdateInfo>> fetchUpdateInfo(const UpdateNetwork& network, const std::string& runningVersion)
{
    auto promise = std::make_shared<QPromise<std::optional<UpdateInfo>>>();
    promise->start();
    QFuture<std::optional<UpdateInfo>> future = promise->future();
    // Held by shared_ptr because the handlers are moved into secureGet and use the body and the
    // promise after this function has returned.
    auto body = std::make_shared<QByteArray>();
    auto status = std::make_shared<int>(0);
    SecureGetHandlers handlers;
    handlers.head = [status](int code, std::optional<std::int64_t> length) {
        *status = code;
        if (code != 200)
            throw std::runtime_error("HTTP " + std::to_string(code));
        // A declared length over the limit is refused before any of the body is read; the check in
        // chunk covers answers that declare none or send more than they declared.
        if (length && *length > kMaxManifestBytes)
            throw UpdateManifestError("The update manifest is larger than 1 MB");
    };
    // Reading stops as soon as the body is larger than any manifest.
    handlers.chunk = [body](const QByteArray& bytes) {
        // Tested before appending, so the body never holds more than kMaxManifestBytes.
        if (body->size() + bytes.size() > kMaxManifestBytes)
            throw UpdateManifestError("The update manifest is larger than 1 MB");
        body->append(bytes);
    };
    handlers.done = [promise, body, runningVersion](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
            promise->addResult(parseUpdateManifestBody(std::string_view(body->constData(), body->size()), runningVersion));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached on success and on failure alike; without it the future would never complete and
        // its continuations would not run.
        promise->finish();
    };
    secureGet(QUrl(QString::fromStdString(network.site + kManifestPath)), network,
              {.connectTimeout = network.checkConnectTimeout, .responseTimeout = network.checkResponseTimeout},
              std::move(handlers));
    return future;
}

const state::Provider<state::AsyncValue<std::string>> appVersionProvider(
    [](auto&) { return state::AsyncValue<std::string>::data(appVersion()); });

const state::NotifierProvider<UpdateCheckNotifier> updateCheckRoundProvider(
    state::makeNotifier<UpdateCheckNotifier>([](auto&) { return std::make_shared<UpdateCheckNotifier>(); }));

const state::Provider<UpdateCheckValue> updateInfoProvider([](state::Ref<UpdateCheckValue>& ref) {
    // Makes this provider run anew when checkAgain raises the count.
    ref.watch(updateCheckRoundProvider);
    // A run without the platform's services (a test that put none) asks nothing of the
    // network: without an installer service nothing could be done with an update anyway.
    try {
        ref.read(installerProvider);
    } catch (...) {
        return UpdateCheckValue::data(std::nullopt);
    }
    const auto& version = ref.read(appVersionProvider);
    if (!version.hasValue())
        return UpdateCheckValue::data(std::nullopt);
    // A fetch that ends after this round was replaced or the container went is not heard.
    auto current = std::make_shared<bool>(true);
    ref.onDispose([current] { *current = false; });
    fetchUpdateInfo(ref.read(updateNetworkProvider), version.value())
        .then(QtFuture::Launch::Sync, [current, &ref](QFuture<std::optional<UpdateInfo>> done) {
            // Tested before ref is touched, as ref is captured by reference and belongs to a round
            // that may be over.
            if (!*current)
                return;
            try {
                ref.set(UpdateCheckValue::data(done.result()));
            } catch (...) {
                // Turns a failed fetch into a finished value, so watchers do not stay on loading.
                ref.set(UpdateCheckValue::data(std::nullopt));
            }
        });
    return UpdateCheckValue::loading();
});

void checkAgain(state::Container& container) { container.read(updateCheckRoundProvider)->again(); }

} // namespace vp::backoffice
