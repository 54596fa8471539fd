#include "shell/shop_logo.h"

#include "database/settings_store.h"
#include "shell/permissions.h"
#include "shell/shop_settings.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cmath>

namespace vp::shell {

namespace {

// Enough for a 6000 × 4000 photo read in full; a picture claiming more is refused unread.
constexpr int kAllocationLimitMb = 128;
// No logo or signature needs more; a picture claiming more (a 30000 × 30000 one) is refused
// before any of it is decoded, whatever the format could scale.
constexpr qint64 kMostPixels = 40LL * 1000 * 1000;

// A JPEG ends with its end-of-image marker; one without it was cut off on the way (the decoder
// would make up the missing part in grey). Some writers put a few bytes after the marker.
bool jpegIsWhole(const QByteArray& bytes)
{
    const qsizetype tail = std::min<qsizetype>(bytes.size(), 4096);
    return bytes.right(tail).contains(QByteArray("\xff\xd9", 2));
}

} // namespace

QImage decodePicture(const QByteArray& bytes, int width)
{
    if (width <= 0)
        throw std::invalid_argument("A picture is scaled to a width above zero");
    if (bytes.isEmpty())
        throw PictureError();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        throw PictureError();
    if (format == "jpeg" && !jpegIsWhole(bytes))
        throw PictureError();
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || static_cast<qint64>(size.width()) * size.height() > kMostPixels)
        throw PictureError();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    const double factor = static_cast<double>(width) / size.width();
    const int height = std::max(1, static_cast<int>(std::lround(size.height() * factor)));
    if (height > 10 * width)
        throw PictureError();
    // A JPEG decodes straight at (about) the size wanted; other formats are read whole, which
    // the allocation limit bounds.
    if (format == "jpeg" && size.width() > width)
        reader.setScaledSize(reader.transformation() & QImageIOHandler::TransformationRotate90
                                 ? QSize(height, width)
                                 : QSize(width, height));
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        throw PictureError();
    if (picture.size() != QSize(width, height))
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (picture.hasAlphaChannel())
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    return picture;
}

QByteArray readPictureFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw PictureError();
    if (file.size() > kMostPictureFileBytes)
        throw PictureError();
    // Read at most one byte beyond the limit: a file that grew meanwhile is still refused.
    QByteArray bytes = file.read(kMostPictureFileBytes + 1);
    if (bytes.size() > kMostPictureFileBytes || file.error() != QFileDevice::NoError)
        throw PictureError();
    return bytes;
}

std::string pictureText(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        throw PictureError();
    return png.toBase64().toStdString();
}

std::optional<QImage> pictureFromText(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QImage picture;
    if (!picture.loadFromData(*decoded, "PNG") || picture.isNull())
        return std::nullopt;
    return picture;
}

std::string logoTextFromFile(const std::string& path)
{
    return pictureText(decodePicture(readPictureFile(path), kLogoWidth));
}

void storeShopLogo(sql::Connection& c, const std::optional<db::User>& actor, const std::string& logoText)
{
    requireOwner(c, actor, kChangeShopSettings);
    if (!logoText.empty() && !pictureFromText(logoText))
        throw std::invalid_argument("The logo must be the Base64 text of a PNG picture");
    db::writeSetting(c, kShopLogoKey, logoText);
}

void removeShopLogo(sql::Connection& c, const std::optional<db::User>& actor)
{
    storeShopLogo(c, actor, "");
}

} // namespace vp::shell
