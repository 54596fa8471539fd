#pragma once

// The shop's logo: one picture, 360 pixels wide, stored as the Base64 text of a PNG under the
// shop-wide setting shop_logo ("" for none), and the picture reading it shares with the staff
// signatures.

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <stdexcept>
#include <string>

namespace vp::shell {

inline constexpr const char* kShopLogoKey = "shop_logo";
inline constexpr int kLogoWidth = 360;
inline constexpr const char* kPictureUnreadable = "That picture could not be opened. Try a PNG or JPG.";
inline constexpr const char* kLogoSaved = "Logo saved. It prints on invoices and receipts.";
// A picture file larger than this is not read at all.
inline constexpr qint64 kMostPictureFileBytes = 32LL * 1024 * 1024;

// A file or picture text that is no picture this program reads; what() is kPictureUnreadable.
class PictureError : public std::runtime_error {
public:
    PictureError() : std::runtime_error(kPictureUnreadable) {}
};

// The PNG or JPEG in `bytes` scaled to exactly `width` pixels wide, its height by the same
// factor (enlarged or reduced), transparency kept. Memory stays bounded whatever the bytes
// claim: the picture is read at about the size wanted where the format allows, under an
// allocation limit; a picture of more than 40 million pixels, or one that would come out
// taller than 10 × `width`, is refused.
// Throws PictureError for anything else (not a picture, empty, cut off, too large).
QImage decodePicture(const QByteArray& bytes, int width);

// The bytes of a picture file; PictureError when it cannot be read or is larger than
// kMostPictureFileBytes.
QByteArray readPictureFile(const std::string& path);

// The Base64 text (standard alphabet, padded) of the picture as PNG.
std::string pictureText(const QImage& picture);

// A picture stored as Base64 PNG text; none for "" and for a text that is not valid Base64 or
// holds no readable picture (a damaged value synced from another device).
std::optional<QImage> pictureFromText(const std::string& text);

// The logo text a picture file gives: read, scaled to kLogoWidth and encoded. PictureError
// when the file is no picture.
std::string logoTextFromFile(const std::string& path);

// Stores the logo text (from logoTextFromFile) for the owner, as the actor's stored row says;
// PermissionError for anybody else, std::invalid_argument for a text that is not a picture.
void storeShopLogo(sql::Connection& c, const std::optional<db::User>& actor, const std::string& logoText);
// Takes the logo away ("" under shop_logo) for the owner.
void removeShopLogo(sql::Connection& c, const std::optional<db::User>& actor);

} // namespace vp::shell
