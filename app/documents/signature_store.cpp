#include "documents/signature_store.h"

#include "documents/signature_ink.h"
#include "shell/shop_logo.h"

namespace vp::documents {

bool isSignatureText(const std::string& text)
{
    // A PNG starts with these eight bytes; the check keeps other formats out before decoding.
    static const QByteArray pngMagic("\x89PNG\r\n\x1a\n", 8);
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !(*decoded).startsWith(pngMagic))
        return false;
    const auto picture = shell::pictureFromText(text);
    return picture && picture->width() <= kSignatureWidth && picture->height() <= kSignatureHeight;
}

db::User saveSignature(sql::Connection& c, const std::optional<db::User>& signedIn,
                       const std::optional<std::string>& signature)
{
    if (!signedIn)
        throw SignatureError(kSignInFirst);
    if (signature && !isSignatureText(*signature))
        throw SignatureError(kNotASignaturePicture);
    db::UsersCompanion set;
    set.signature = signature;
    set.updatedAt = c.now();
    // The row is chosen by the signed-in user's id alone, bound, so no value a caller passes
    // can reach another person's signature.
    if (c.update(set, "id = ? AND deleted_at IS NULL", {signedIn->id}) == 0)
        throw SignatureError(kStaffRowGone);
    auto stored = c.selectOne<db::User>("WHERE id = ?", {signedIn->id});
    if (!stored)
        throw SignatureError(kStaffRowGone);
    return std::move(*stored);
}

} // namespace vp::documents
