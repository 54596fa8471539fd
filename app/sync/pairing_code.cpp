/*
 * Makes and reads one-time codes, stretches a code into a lookup and a key, and seals the shop's
 * identity under that key. The derivation hashes the display form, hyphen included, so typed text
 * has to go through normalizePairingCode first. Sealing and opening mirror each other: the member
 * names, the base64url form of the key and the associated data must stay the same on both sides.
 */
#include "sync/pairing_code.h"

#include "platform/crypto.h"
#include "platform/record_envelope.h"
#include "sync/sync_client.h"

#include <nlohmann/json.hpp>

#include <QFuture>

namespace vp::sync {

namespace {

constexpr std::size_t kCodeSymbols = 8;
constexpr std::string_view kPairingAssociatedData = "pair";

std::string displayForm(std::string_view symbols)
{
    return std::string(symbols.substr(0, 4)) + "-" + std::string(symbols.substr(4, 4));
}

} // namespace

std::string generatePairingCode(const std::function<std::string(std::size_t)>& random)
{
    const std::string bytes = random ? random(kCodeSymbols) : crypto::randomBytes(kCodeSymbols);
    if (bytes.size() != kCodeSymbols)
        throw std::runtime_error("The random source gave too few bytes for a pairing code");
    // Each byte gives one symbol: 0xE3 keeps its low bits, 3, and becomes D.
    std::string symbols;
    for (const char byte : bytes)
        // 256 is a multiple of 32: the low five bits of a uniform byte are uniform too.
        symbols += kPairingAlphabet[static_cast<unsigned char>(byte) & 0x1F];
    return displayForm(symbols);
}

std::optional<std::string> normalizePairingCode(std::string_view text)
{
    std::string upper;
    upper.reserve(text.size());
    for (const char c : text)
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    std::string_view rest(upper);
    // Tested after the upper-casing, so "vppair:" is stripped too. It must go before the filter
    // below, or its six letters would count as symbols and the length check would refuse the code.
    if (rest.substr(0, kPairingTextPrefix.size()) == kPairingTextPrefix)
        rest.remove_prefix(kPairingTextPrefix.size());
    // Anything but letters and digits is dropped wherever it stands: "vp7k 2qxm" becomes VP7K2QXM.
    // O, I, 0 and 1 are kept here so that the alphabet check can refuse them.
    std::string symbols;
    for (const char c : rest)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            symbols += c;
    if (symbols.size() != kCodeSymbols)
        return std::nullopt;
    for (const char c : symbols)
        if (kPairingAlphabet.find(c) == std::string_view::npos)
            return std::nullopt;
    return displayForm(symbols);
}

std::string pairingText(std::string_view code)
{
    return std::string(kPairingTextPrefix) + std::string(code);
}

std::string derivePairingKey(std::string_view code, std::string_view purpose)
{
    // The purpose is part of the salt, so one code gives different bytes for "lookup" and for
    // "key".
    return crypto::pbkdf2HmacSha256(code, std::string(kPairingSaltText) + std::string(purpose), kPairingIterations, 32);
}

QFuture<PairingKeys> derivePairingKeys(std::string code)
{
    // The code is moved into the task because the work can outlast this call.
    return QtFuture::makeReadyFuture().then(QtFuture::Launch::Async, [code = std::move(code)] {
        return PairingKeys{crypto::encodeBase64UrlNoPad(derivePairingKey(code, "lookup")), derivePairingKey(code, "key")};
    });
}

std::string sealPairingPayload(const PairingPayload& payload, std::string_view blobKey)
{
    nlohmann::ordered_json json;
    json["shop"] = payload.shop;
    json["secret"] = payload.secret;
    json["key"] = crypto::encodeBase64UrlNoPad(payload.key);
    return crypto::encryptRecord(blobKey, json.dump(), kPairingAssociatedData);
}

PairingPayload openPairingPayload(std::string_view blob, std::string_view blobKey)
{
    const auto unreadable = [] { return SyncError(kPairingBlobUnreadableMessage, 0); };
    PairingPayload payload;
    try {
        const auto json = nlohmann::json::parse(crypto::decryptRecord(blobKey, blob, kPairingAssociatedData));
        const auto text = [&](const char* member) {
            const auto it = json.find(member);
            if (it == json.end() || !it->is_string())
                throw unreadable();
            return it->get<std::string>();
        };
        if (!json.is_object())
            throw unreadable();
        payload.shop = text("shop");
        payload.secret = text("secret");
        payload.key = crypto::decodeBase64Url(text("key"));
    } catch (const SyncError&) {
        throw;
    } catch (const std::exception&) {
        // Another key, a changed blob or no JSON at all: the same for the person typing.
        throw unreadable();
    }
    // Decoding says nothing about length, so a key of the wrong size is refused here, before a
    // caller can store it.
    if (payload.shop.empty() || payload.secret.empty() || payload.key.size() != crypto::kEnvelopeKeyBytes)
        throw unreadable();
    return payload;
}

} // namespace vp::sync
