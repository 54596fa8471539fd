/*
 * Checks sealing and opening of single records as unpadded Base64url text. A sealed record holds
 * 12 bytes, the ciphertext and a 16-byte tag, and opens only with the key and the row name it was
 * sealed with. A bad envelope gives EnvelopeError, while a key of the wrong length is the caller's
 * mistake and gives std::invalid_argument.
 */
#include "platform/record_envelope.h"

#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vp::crypto;

const std::string kKey(32, '\x11');
const std::string kOtherKey(32, '\x22');

TEST(RecordEnvelope, EmptyPlaintextSealsTo28BytesAndOpensBack)
{
    const std::string sealed = encryptRecord(kKey, "", "orders/o1");
    // 28 bytes are nine groups of three and one byte over: 9 * 4 + 2 = 38 characters without
    // padding.
    EXPECT_EQ(sealed.size(), 38u);
    EXPECT_EQ(sealed.find('='), std::string::npos);
    EXPECT_EQ(decodeBase64Url(sealed).size(), 28u);
    EXPECT_EQ(decryptRecord(kKey, sealed, "orders/o1"), "");
}

TEST(RecordEnvelope, RoundTripsTextAndKeepsCiphertextAsLongAsThePlaintext)
{
    for (const std::string& text : {std::string("{\"id\":\"o1\"}"), std::string("Grüße, 日本"), std::string(1000, 'x')}) {
        SCOPED_TRACE(text.substr(0, 20));
        const std::string sealed = encryptRecord(kKey, text, "customers/c1");
        EXPECT_EQ(decodeBase64Url(sealed).size(), 28 + text.size());
        EXPECT_EQ(decryptRecord(kKey, sealed, "customers/c1"), text);
    }
}

TEST(RecordEnvelope, TwoSealsOfTheSameTextDiffer)
{
    EXPECT_NE(encryptRecord(kKey, "same", "pair"), encryptRecord(kKey, "same", "pair"));
}

TEST(RecordEnvelope, DoesNotOpenElsewhereOrDamaged)
{
    const std::string sealed = encryptRecord(kKey, "{\"total\":100}", "orders/o1");
    std::string flipped = decodeBase64Url(sealed);
    // The text is 13 bytes long and its ciphertext starts after the 12 leading bytes, so index 14
    // is the third ciphertext byte. The last byte, changed below, belongs to the tag.
    flipped[14] = static_cast<char>(flipped[14] ^ 1);
    std::string tagFlipped = decodeBase64Url(sealed);
    tagFlipped.back() = static_cast<char>(tagFlipped.back() ^ 1);
    struct Case {
        const char* name;
        std::string key;
        std::string envelope;
        std::string ad;
    };
    const Case cases[] = {
        {"another row", kKey, sealed, "orders/o2"},
        {"another table", kKey, sealed, "payments/o1"},
        {"another key", kOtherKey, sealed, "orders/o1"},
        {"ciphertext changed", kKey, encodeBase64UrlNoPad(flipped), "orders/o1"},
        {"tag changed", kKey, encodeBase64UrlNoPad(tagFlipped), "orders/o1"},
        {"not Base64", kKey, "!!!!", "orders/o1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decryptRecord(c.key, c.envelope, c.ad), EnvelopeError);
    }
}

TEST(RecordEnvelope, ShortInputFailsWithTheMinimumLengthMessage)
{
    try {
        decryptRecord(kKey, encodeBase64UrlNoPad(std::string(27, 'a')), "pair");
        FAIL() << "27 bytes opened";
    } catch (const EnvelopeError& e) {
        EXPECT_STREQ(e.what(), "Less than minimum length (12 + 16)");
    }
}

TEST(RecordEnvelope, InvalidUtf8InsideFails)
{
    // A sealed byte that is no UTF-8 (a lone continuation byte).
    const std::string sealed = encryptRecord(kKey, std::string("a\x80", 2), "pair");
    // Sealing takes the bytes as they are; it is opening that checks the text.
    EXPECT_THROW(decryptRecord(kKey, sealed, "pair"), EnvelopeError);
}

TEST(RecordEnvelope, KeysOfAnotherLengthNeverReachTheCipher)
{
    // 33 and 64 are here because a longer key must be refused too, not cut down to 32 bytes.
    for (std::size_t n : {0u, 16u, 31u, 33u, 64u}) {
        SCOPED_TRACE(n);
        const std::string key(n, 'k');
        EXPECT_THROW(encryptRecord(key, "x", "pair"), std::invalid_argument);
        EXPECT_THROW(decryptRecord(key, encryptRecord(kKey, "x", "pair"), "pair"), std::invalid_argument);
    }
}

TEST(Base64Url, DecodesWithOrWithoutPaddingAndEitherAlphabet)
{
    EXPECT_EQ(encodeBase64UrlNoPad(std::string(32, '\xff')).size(), 43u);
    const std::string bytes("\xfb\xff\xfe\x01", 4);
    const std::string unpadded = encodeBase64UrlNoPad(bytes);
    // These bytes encode to both characters in which the two alphabets differ: - stands for + and
    // _ for /.
    EXPECT_EQ(unpadded, "-__-AQ");
    EXPECT_EQ(decodeBase64Url(unpadded), bytes);
    EXPECT_EQ(decodeBase64Url("-__-AQ=="), bytes);
    EXPECT_EQ(decodeBase64Url("+//+AQ=="), bytes);
    EXPECT_EQ(decodeBase64Url(""), "");
    // One character left over after the groups of four holds 6 bits, less than a byte, so A and
    // ABCDE cannot be decoded. The other two contain a character that is in neither alphabet.
    for (const char* bad : {"A", "AB$C", "AB C", "ABCDE"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeBase64Url(bad), EnvelopeError);
    }
}

} // namespace
