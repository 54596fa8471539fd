/*
 * Seals text records with AES-256-GCM and opens them again. Sealing lays out nonce, ciphertext and
 * tag in one string and hands it to the Base64url encoder; opening decodes the text, cuts it at
 * the same offsets and runs the cipher the other way. Both directions must feed OpenSSL in the
 * same order: cipher, nonce length, key and nonce, associated data, then the text. Opened text
 * leaves decryptRecord after the tag has matched and the bytes have proved to be UTF-8.
 */
#include "platform/record_envelope.h"

#include "platform/crypto.h"

#include <openssl/evp.h>

#include <memory>

namespace vp::crypto {

namespace {

// Frees the context on each way out of a function, including the throws after a failed cipher
// step.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// OpenSSL gets the key as a bare pointer and reads 32 bytes from it, so a shorter key has to be
// stopped here before it is read past its end.
void checkKey(std::string_view key)
{
    if (key.size() != kEnvelopeKeyBytes)
        throw std::invalid_argument("The record key must be 32 bytes");
}

CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw std::runtime_error("The cipher could not be prepared");
    return ctx;
}

// Decodes each sequence to its code point and then checks the range. For the bytes C3 A9, the lead
// gives extra = 1 and cp = 3, and the second byte makes it (3 << 6) | 0x29 = 0xE9. Empty text
// passes.
bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A continuation byte (80 to BF) standing first, or a byte from F8 up, starts no
            // sequence.
            return false;
        }
        // i + extra is the index of the sequence's last byte. This must come before the loop
        // below, which reads up to that index.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string encryptRecord(std::string_view key, std::string_view plaintext, std::string_view associatedData)
{
    checkKey(key);
    const std::string nonce = randomBytes(kEnvelopeNonceBytes);
    // Sized once for all three parts: a 5-byte plaintext gives 12 + 5 + 16 = 33 bytes, with the
    // tag starting at offset 17.
    std::string sealed(kEnvelopeNonceBytes + plaintext.size() + kEnvelopeTagBytes, '\0');
    sealed.replace(0, kEnvelopeNonceBytes, nonce);

    auto ctx = newContext();
    int len = 0;
    // The nonce length has to be set before the nonce itself is given. A null output pointer marks
    // the data as associated: it enters the tag but is not written out.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kEnvelopeNonceBytes), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(associatedData),
                                static_cast<int>(associatedData.size())) == 1;
    unsigned char* out = bytesOf(sealed) + kEnvelopeNonceBytes;
    if (ok && !plaintext.empty())
        ok = EVP_EncryptUpdate(ctx.get(), out, &len, bytesOf(plaintext), static_cast<int>(plaintext.size())) == 1;
    int tail = 0;
    // The tag exists only after the final step. GCM writes no bytes in that step, so both calls
    // may point at the tag's place.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + plaintext.size(), &tail) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kEnvelopeTagBytes),
                             out + plaintext.size()) == 1;
    if (!ok)
        throw std::runtime_error("The record could not be sealed");
    return encodeBase64UrlNoPad(sealed);
}

std::string decryptRecord(std::string_view key, std::string_view envelope, std::string_view associatedData)
{
    checkKey(key);
    const std::string sealed = decodeBase64Url(envelope);
    // The subtraction below is unsigned and would wrap for a shorter input. Exactly 28 bytes is
    // valid and holds an empty plaintext.
    if (sealed.size() < kEnvelopeNonceBytes + kEnvelopeTagBytes)
        throw EnvelopeError("Less than minimum length (12 + 16)");
    const std::size_t n = sealed.size() - kEnvelopeNonceBytes - kEnvelopeTagBytes;
    const std::string_view nonce(sealed.data(), kEnvelopeNonceBytes);
    const std::string_view cipherText(sealed.data() + kEnvelopeNonceBytes, n);
    // A copy, because the call that sets the tag takes a pointer to non-const data.
    std::string tag = sealed.substr(kEnvelopeNonceBytes + n);

    std::string clear(n, '\0');
    auto ctx = newContext();
    int len = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kEnvelopeNonceBytes), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(associatedData),
                                static_cast<int>(associatedData.size())) == 1;
    if (ok && n > 0)
        ok = EVP_DecryptUpdate(ctx.get(), bytesOf(clear), &len, bytesOf(cipherText), static_cast<int>(n)) == 1;
    // The final step compares this tag with the computed one, so it must be set first. Until that
    // step succeeds, clear holds unverified text and must not leave the function.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kEnvelopeTagBytes), tag.data()) == 1;
    int tail = 0;
    unsigned char scratch[16];
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), scratch, &tail) == 1;
    if (!ok)
        throw EnvelopeError("The record did not open: wrong key, wrong place or damaged");
    // encryptRecord makes no such check, so bytes that are not UTF-8 can be sealed but do not open
    // here.
    if (!validUtf8(clear))
        throw EnvelopeError("The record is not UTF-8 text");
    return clear;
}

std::string encodeBase64UrlNoPad(std::string_view bytes)
{
    std::string text = base64UrlEncode(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::string decodeBase64Url(std::string_view text)
{
    std::string normal(text);
    while (!normal.empty() && normal.back() == '=')
        normal.pop_back();
    for (char& ch : normal) {
        if (ch == '+')
            ch = '-';
        else if (ch == '/')
            ch = '_';
    }
    // Four characters carry three bytes. One left over, as in a text of 5, holds 6 bits and cannot
    // make up a byte.
    if (normal.size() % 4 == 1)
        throw EnvelopeError("The text is not Base64");
    // Pads to a multiple of four: 6 characters get two "=", and 8 get none thanks to the outer
    // remainder.
    normal.append((4 - normal.size() % 4) % 4, '=');
    auto bytes = base64UrlDecode(normal);
    if (!bytes)
        throw EnvelopeError("The text is not Base64");
    return *bytes;
}

} // namespace vp::crypto
