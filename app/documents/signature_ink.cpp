/*
 * Turns a picture of a signature into black strokes on a transparent ground. Each pixel is reduced
 * to one brightness; otsuThreshold picks the level that parts pen from paper, and extractInk turns
 * the distance below a threshold into alpha and crops to the strokes. refreshInk chains that
 * extraction with fittedInkPng, which shrinks and encodes the result. The functions share no
 * state, so a caller may pass a threshold of its own instead of the computed one.
 */
#include "documents/signature_ink.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vp::documents {

namespace {

// Whole-number weights of 0.299, 0.587 and 0.114 over 1000: the sum is exact, and adding half
// of 1000 before the division rounds halves up as the brightness is never negative.
inline int luminanceAt(const unsigned char* p)
{
    if (p[3] < 128)
        return 255;
    // The weights add up to 1000, so white gives exactly 255 and the result can index the
    // 256-entry tables below without a range check.
    return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
}

// How strong the ink of a pixel this bright is at the threshold: none at or above it, full 40
// levels below it, in between in proportion (cut to a whole number).
inline int inkAlpha(int luminance, int threshold)
{
    if (luminance >= threshold)
        return 0;
    // At threshold 153 a brightness of 133 gives 20 * 255 / 40 = 127, and 113 or darker gives the
    // full 255.
    return std::min(255, (threshold - luminance) * 255 / 40);
}

// An alpha above this counts towards the crop; fainter pixels are kept but do not widen it.
constexpr int kCountedAlpha = 64;

} // namespace

int pixelLuminance(const unsigned char* rgba, std::size_t index)
{
    return luminanceAt(rgba + 4 * index);
}

QImage rgbaPixels(const QImage& picture)
{
    // A QImage copy shares its pixels, so a picture already in this format costs no conversion.
    if (picture.format() == QImage::Format_RGBA8888)
        return picture;
    return picture.convertToFormat(QImage::Format_RGBA8888);
}

int otsuThreshold(const QImage& picture)
{
    const QImage rgba = rgbaPixels(picture);
    std::array<std::int64_t, 256> bins{};
    for (int y = 0; y < rgba.height(); ++y) {
        const unsigned char* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            ++bins[static_cast<std::size_t>(luminanceAt(row + 4 * x))];
    }
    std::int64_t total = 0;
    double sum = 0;
    for (int l = 0; l < 256; ++l) {
        total += bins[static_cast<std::size_t>(l)];
        sum += static_cast<double>(l) * static_cast<double>(bins[static_cast<std::size_t>(l)]);
    }
    // With no split (one grey level) the threshold lands 0.6 of the way from black to white.
    double darkMean = 0;
    double lightMean = 255;
    double best = 0;
    std::int64_t dark = 0;
    double darkSum = 0;
    // Tries every level as the last dark one. The running count and sum give both means without
    // going through the bins again.
    for (int l = 0; l < 256; ++l) {
        dark += bins[static_cast<std::size_t>(l)];
        darkSum += static_cast<double>(l) * static_cast<double>(bins[static_cast<std::size_t>(l)]);
        // Both sides need pixels, or a mean below would divide by zero. Once the dark side holds
        // everything, no later level can split the picture.
        if (dark == 0)
            continue;
        if (dark == total)
            break;
        const double d = static_cast<double>(dark);
        const double n = static_cast<double>(total);
        const double dm = darkSum / d;
        const double lm = (sum - darkSum) / (n - d);
        // The variance between the two groups, up to a constant factor that does not change which
        // split wins.
        const double separation = d * (n - d) * (dm - lm) * (dm - lm);
        // Strictly greater keeps the lowest of equal splits: with only greys 40 and 200, every
        // level from 40 to 199 gives the same separation.
        if (separation > best) {
            best = separation;
            darkMean = dm;
            lightMean = lm;
        }
    }
    // Means of 40 and 200 give 40 + 0.6 * 160 = 136.
    const long shifted = std::lround(darkMean + 0.6 * (lightMean - darkMean));
    return static_cast<int>(std::clamp<long>(shifted, kLowestInkThreshold, kHighestInkThreshold));
}

std::optional<QImage> extractInk(const QImage& picture, int threshold)
{
    const QImage rgba = rgbaPixels(picture);
    const int width = rgba.width();
    const int height = rgba.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Alpha depends on brightness alone, so it is worked out once per level and looked up per
    // pixel.
    std::array<unsigned char, 256> alphaOf{};
    for (int l = 0; l < 256; ++l)
        alphaOf[static_cast<std::size_t>(l)] = static_cast<unsigned char>(inkAlpha(l, threshold));

    std::vector<unsigned char> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<int> rowInk(static_cast<std::size_t>(height), 0);
    std::vector<int> columnInk(static_cast<std::size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgba.constScanLine(y);
        unsigned char* out = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int inRow = 0;
        for (int x = 0; x < width; ++x) {
            const unsigned char a = alphaOf[static_cast<std::size_t>(luminanceAt(row + 4 * x))];
            out[x] = a;
            if (a > kCountedAlpha) {
                ++inRow;
                ++columnInk[static_cast<std::size_t>(x)];
            }
        }
        rowInk[static_cast<std::size_t>(y)] = inRow;
    }

    // A lone speck or a thin line of dust is not enough to mark a row or a column as signed.
    const int leastInRow = std::max(2, width / 400);
    const int leastInColumn = std::max(2, height / 400);
    const auto first = [](const std::vector<int>& counts, int least) {
        const auto it = std::find_if(counts.begin(), counts.end(), [least](int n) { return n >= least; });
        return it == counts.end() ? -1 : static_cast<int>(it - counts.begin());
    };
    const auto last = [](const std::vector<int>& counts, int least) {
        const auto it = std::find_if(counts.rbegin(), counts.rend(), [least](int n) { return n >= least; });
        // Counts of 0, 5, 0 stop one step in from the end: two entries remain to the front, so the
        // index is 1.
        return it == counts.rend() ? -1 : static_cast<int>(counts.rend() - it) - 1;
    };
    int top = first(rowInk, leastInRow);
    int bottom = last(rowInk, leastInRow);
    int left = first(columnInk, leastInColumn);
    int right = last(columnInk, leastInColumn);
    // Rows and columns are judged apart: a level line one pixel high can mark its row, yet leaves
    // each column with one pixel, too few. Once a first index exists, a last one does too, so
    // bottom and right need no check.
    if (top < 0 || left < 0)
        return std::nullopt;

    // Strokes from row 100 to row 340 get a margin of 240 / 12 = 20, cut off at the picture's
    // edges.
    const int margin = std::max(4, (bottom - top) / 12);
    left = std::max(0, left - margin);
    right = std::min(width - 1, right + margin);
    top = std::max(0, top - margin);
    bottom = std::min(height - 1, bottom + margin);

    QImage ink(right - left + 1, bottom - top + 1, QImage::Format_RGBA8888);
    // Qt gives a null image when the memory cannot be had; scanLine must not be used on it.
    if (ink.isNull())
        return std::nullopt;
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* from = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        unsigned char* to = ink.scanLine(y - top);
        for (int x = left; x <= right; ++x) {
            unsigned char* p = to + 4 * (x - left);
            p[0] = 0;
            p[1] = 0;
            p[2] = 0;
            p[3] = from[x];
        }
    }
    return ink;
}

QByteArray fittedInkPng(const QImage& ink)
{
    // Ink of 960 × 270 gives ratios of 0.5 and 0.67; the smaller wins, making 480 × 135.
    const double s = std::min({static_cast<double>(kSignatureWidth) / ink.width(),
                               static_cast<double>(kSignatureHeight) / ink.height(), 1.0});
    // Very thin ink can round to nothing: 2000 × 1 scales by 0.24 to a height of 0, which is
    // raised to 1.
    const int width = std::max(1, static_cast<int>(std::lround(ink.width() * s)));
    const int height = std::max(1, static_cast<int>(std::lround(ink.height() * s)));
    const QImage fitted = QSize(width, height) == ink.size()
                              ? ink
                              : ink.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!fitted.save(&buffer, "PNG"))
        return {};
    return png;
}

std::optional<QByteArray> refreshInk(const QImage& picture, double threshold)
{
    const auto ink = extractInk(picture, static_cast<int>(std::lround(threshold)));
    if (!ink)
        return std::nullopt;
    // Empty bytes mean the encoding failed; the caller sees the same none as for a picture without
    // ink.
    QByteArray png = fittedInkPng(*ink);
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace vp::documents
