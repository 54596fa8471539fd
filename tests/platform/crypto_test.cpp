#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace vp::crypto;

TEST(CryptoDigest, Sha256KnownVectors)
{
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256(std::string("a\0b", 3)).size(), 32u);
    EXPECT_NE(sha256Hex(std::string("a\0b", 3)), sha256Hex("a")) << "bytes after a NUL count";
}

TEST(CryptoDigest, Pbkdf2HmacSha256KnownVectors)
{
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        std::size_t length;
        const char* expected;
    };
    const Case cases[] = {
        // RFC 7914, section 11.
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30b"
         "d509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d0"
         "78478f62b397f33c8d"},
        // RFC 6070's inputs with SHA-256.
        {"password", "salt", 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(toHex(pbkdf2HmacSha256(k.password, k.salt, k.iterations, k.length)), k.expected)
            << k.password << " / " << k.iterations;
    EXPECT_THROW(pbkdf2HmacSha256("password", "salt", 0), std::invalid_argument);
}

TEST(CryptoEncoding, Base64RfcVectorsBothAlphabets)
{
    struct Case {
        std::string bytes;
        const char* standard;
        const char* url;
    };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg=="},
        {"fo", "Zm8=", "Zm8="},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg=="},
        {"fooba", "Zm9vYmE=", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
        {std::string("\x00\xff", 2), "AP8=", "AP8="},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(base64Encode(k.bytes), k.standard);
        EXPECT_EQ(base64UrlEncode(k.bytes), k.url);
        EXPECT_EQ(base64Decode(k.standard), k.bytes) << k.standard;
        EXPECT_EQ(base64UrlDecode(k.url), k.bytes) << k.url;
    }
}

TEST(CryptoEncoding, SixteenBytesMakeTwentyFourCharactersEndingInPadding)
{
    const std::string salt = base64UrlEncode(randomBytes(16));
    ASSERT_EQ(salt.size(), 24u);
    EXPECT_EQ(salt.substr(22), "==");
    EXPECT_EQ(salt.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
              std::string::npos);
    EXPECT_EQ(base64UrlDecode(salt)->size(), 16u);
}

TEST(CryptoEncoding, DecodingRefusesWhatNoEncoderWrites)
{
    for (const char* bad : {"Zg=", "Zg", "Z===", "====", "Zh==", "Zm9=", "Zm9v!A==", "Zg==Zg==", "Zm 9"})
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    EXPECT_EQ(base64UrlDecode("+/8="), std::nullopt) << "standard alphabet in a URL-safe text";
    EXPECT_EQ(base64Decode("-_8="), std::nullopt) << "URL-safe alphabet in a standard text";
}

TEST(CryptoEncoding, HexRoundTripAndRefusals)
{
    const std::string bytes("\x00\x01\x7f\x80\xab\xff", 6);
    EXPECT_EQ(toHex(bytes), "00017f80abff");
    EXPECT_EQ(fromHex("00017f80abff"), bytes);
    EXPECT_EQ(fromHex("00017F80ABFF"), bytes);
    EXPECT_EQ(fromHex("abc"), std::nullopt);
    EXPECT_EQ(fromHex("zz"), std::nullopt);
    EXPECT_EQ(fromHex(""), std::string());
}

TEST(CryptoCompare, ConstantTimeEqualsComparesWholeContents)
{
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"secret", "secret", true},
        {"secret", "secreT", false},
        {"Secret", "secret", false},
        {"secret", "secrets", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
        {"", "x", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(constantTimeEquals(k.a, k.b), k.equal) << k.a << " vs " << k.b;
}

TEST(CryptoRandom, BytesHaveTheLengthAskedAndDiffer)
{
    EXPECT_EQ(randomBytes(0), "");
    const std::string a = randomBytes(32);
    const std::string b = randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

} // namespace
