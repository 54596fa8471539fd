#pragma once

// One-time pairing codes: how a device already in a shop hands the shop's identity to a new
// one through the sync server without the server ever being able to read it. The code is
// turned into two values: a lookup the server files the sealed identity under, and a key that
// never leaves the two devices.

#include <QFuture>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vp::sync {

// The 32 symbols of a code: capitals without I and O, then 2 to 9, so nothing reads as another.
inline constexpr std::string_view kPairingAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// What a QR symbol of an invite carries before the code.
inline constexpr std::string_view kPairingTextPrefix = "VPPAIR:";
// The fixed start of both derivations' salt; every device of the system must use this value,
// or no code made on one opens on another.
inline constexpr std::string_view kPairingSaltText = "VostrapinePair16";
inline constexpr int kPairingIterations = 100000;

inline constexpr const char* kPairingCodeExample = "VP7K-2QXM";
inline constexpr const char* kBadPairingCodeMessage = "That code should look like VP7K-2QXM.";
inline constexpr const char* kPairingBlobUnreadableMessage =
    "That code did not work. Make a new one on the other device.";

// A fresh code in its display form, four symbols, "-", four symbols. `random` gives n random
// bytes (the system's secure source unless a test gives its own).
std::string generatePairingCode(const std::function<std::string(std::size_t)>& random = {});

// The code a person typed, pasted or scanned, in display form; none when it holds no valid
// code. Case, spaces, hyphens and a leading "VPPAIR:" do not matter; look-alikes (O, I, 0, 1)
// are not guessed at.
std::optional<std::string> normalizePairingCode(std::string_view text);

// "VPPAIR:" and the code.
std::string pairingText(std::string_view code);

// The 32 bytes derived from a code in display form for a purpose word ("lookup" or "key").
// Slow on purpose (PBKDF2, 100,000 rounds): call it off the UI thread, or use the pair below.
std::string derivePairingKey(std::string_view code, std::string_view purpose);

struct PairingKeys {
    std::string lookup; // base64url without "=", as the server files the blob under it
    std::string blobKey; // 32 bytes; never sent
};
// Both derivations of a code, worked out on the thread pool so no screen freezes.
QFuture<PairingKeys> derivePairingKeys(std::string code);

// The shop's identity as one pairing hands it over.
struct PairingPayload {
    std::string shop;
    std::string secret;
    std::string key; // the 32-byte shop data key

    friend bool operator==(const PairingPayload&, const PairingPayload&) = default;
};

// The payload sealed under the blob key for the server to keep.
std::string sealPairingPayload(const PairingPayload& payload, std::string_view blobKey);
// Opens what a claim gave back. Throws SyncError with kPairingBlobUnreadableMessage when it does
// not open, is not the payload's JSON object, lacks a text member, or its key is not 32 bytes.
PairingPayload openPairingPayload(std::string_view blob, std::string_view blobKey);

} // namespace vp::sync
