// Pairing codes: what a person may type for one, what both devices derive from it, and the
// sealed identity that only the two of them can open.

#include "platform/crypto.h"
#include "platform/record_envelope.h"
#include "sync/pairing_code.h"
#include "sync/sync_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vp::sync {
namespace {

TEST(PairingCode, TypedScannedAndPastedFormsNormalise)
{
    struct Case {
        const char* typed;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"VP7K-2QXM", "VP7K-2QXM"},
        {"vppair:vp7k 2qxm", "VP7K-2QXM"},
        {"VP7K2QXM", "VP7K-2QXM"},
        {"vp7k-2qxm", "VP7K-2QXM"},
        {"VPPAIR:VP7K-2QXM", "VP7K-2QXM"},
        {"  VP7K - 2QXM.\n", "VP7K-2QXM"},
        {"VP7K-2QX", std::nullopt},     // 7 symbols
        {"VP7K-2QXMA", std::nullopt},   // 9 symbols
        {"VP7K-2QXO", std::nullopt},    // O is not a symbol
        {"VP7K-2QX0", std::nullopt},    // nor 0
        {"VP7I-2QXM", std::nullopt},    // nor I
        {"VP71-2QXM", std::nullopt},    // nor 1
        {"XVPPAIR:VP7K-2QXM", std::nullopt}, // a prefix not at the start stays, and is too long
        {"", std::nullopt},
        {"VPPAIR:", std::nullopt},
        {"VP7K-2QXM\xC3\xA9", "VP7K-2QXM"}, // a letter outside A-Z is dropped like punctuation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(normalizePairingCode(c.typed), c.code);
    }
    EXPECT_EQ(pairingText("VP7K-2QXM"), "VPPAIR:VP7K-2QXM");
    EXPECT_EQ(normalizePairingCode(pairingText("VP7K-2QXM")), "VP7K-2QXM");
}

TEST(PairingCode, GeneratedCodesUseTheAlphabetEvenlyAndNormaliseToThemselves)
{
    // Every byte value maps to a symbol; each symbol gets exactly 8 of the 256 values.
    std::map<char, int> hits;
    for (int first = 0; first < 256; first += 8) {
        std::string bytes;
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>(first + i);
        const std::string code = generatePairingCode([&](std::size_t n) {
            EXPECT_EQ(n, 8u);
            return bytes;
        });
        ASSERT_EQ(code.size(), 9u);
        EXPECT_EQ(code[4], '-');
        EXPECT_EQ(normalizePairingCode(code), code);
        for (const char c : code)
            if (c != '-')
                ++hits[c];
    }
    ASSERT_EQ(hits.size(), kPairingAlphabet.size());
    for (const auto& [symbol, count] : hits)
        EXPECT_EQ(count, 8) << symbol;
    // The real source gives different codes.
    std::set<std::string> codes;
    for (int i = 0; i < 20; ++i)
        codes.insert(generatePairingCode());
    EXPECT_GT(codes.size(), 15u);
    EXPECT_THROW(generatePairingCode([](std::size_t) { return std::string("abc"); }), std::runtime_error);
}

TEST(PairingCode, BothDevicesDeriveTheSameTwoDifferentValuesOffTheUiThread)
{
    EXPECT_EQ(kPairingSaltText.size(), 16u);
    const std::string lookup = derivePairingKey("VP7K-2QXM", "lookup");
    const std::string key = derivePairingKey("VP7K-2QXM", "key");
    EXPECT_EQ(lookup.size(), 32u);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_NE(lookup, key);
    EXPECT_EQ(derivePairingKey("VP7K-2QXM", "key"), key);
    EXPECT_NE(derivePairingKey("VP7K-2QXN", "key"), key);
    // The derivation is PBKDF2 of the display form with the fixed salt and the purpose word.
    EXPECT_EQ(key, crypto::pbkdf2HmacSha256("VP7K-2QXM", "VostrapinePair16key", 100000, 32));

    const QThread* ui = QThread::currentThread();
    const QThread* ranOn = nullptr;
    auto keys = derivePairingKeys("VP7K-2QXM").then([&](PairingKeys k) {
        ranOn = QThread::currentThread();
        return k;
    });
    keys.waitForFinished();
    const PairingKeys k = keys.result();
    EXPECT_NE(ranOn, ui);
    EXPECT_EQ(k.blobKey, key);
    EXPECT_EQ(k.lookup, crypto::encodeBase64UrlNoPad(lookup));
    EXPECT_EQ(k.lookup.size(), 43u);
}

TEST(PairingCode, TheSealedIdentityOpensOnlyWithItsKeyAndShape)
{
    const std::string blobKey = derivePairingKey("VP7K-2QXM", "key");
    const PairingPayload payload{"shop-1", "s3cret", std::string(32, '\x07')};
    const std::string blob = sealPairingPayload(payload, blobKey);
    EXPECT_EQ(openPairingPayload(blob, blobKey), payload);
    // The server never sees the identity in the clear.
    EXPECT_EQ(blob.find("s3cret"), std::string::npos);

    const auto sealedText = [&](const std::string& json) { return crypto::encryptRecord(blobKey, json, "pair"); };
    const std::string key32 = crypto::encodeBase64UrlNoPad(std::string(32, 'k'));
    struct Case {
        const char* what;
        std::string blob;
        std::string key;
    };
    const Case refused[] = {
        {"another code's key", blob, derivePairingKey("VP7K-2QXN", "key")},
        {"other associated data", crypto::encryptRecord(blobKey, R"({"shop":"a","secret":"b","key":")" + key32 + "\"}", "record"), blobKey},
        {"not an envelope", "not a blob", blobKey},
        {"not JSON", sealedText("shop"), blobKey},
        {"not an object", sealedText("[1,2]"), blobKey},
        {"a member missing", sealedText(R"({"shop":"a","key":")" + key32 + "\"}"), blobKey},
        {"a member of the wrong kind", sealedText(R"({"shop":"a","secret":7,"key":")" + key32 + "\"}"), blobKey},
        {"a short key", sealedText(R"({"shop":"a","secret":"b","key":")" + crypto::encodeBase64UrlNoPad("short") + "\"}"), blobKey},
        {"a key that is not base64", sealedText(R"({"shop":"a","secret":"b","key":"***"})"), blobKey},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            openPairingPayload(c.blob, c.key);
            ADD_FAILURE() << "opened";
        } catch (const SyncError& e) {
            EXPECT_EQ(e.message(), kPairingBlobUnreadableMessage);
            EXPECT_EQ(e.status(), 0);
        }
    }
}

} // namespace
} // namespace vp::sync
