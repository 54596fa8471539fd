#pragma once

// The ink of a photographed or scanned signature: the paper taken away, only the strokes kept
// as black with their strength as transparency, cropped to them and made small enough to print
// next to a name.

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <optional>

namespace vp::documents {

// The largest signature picture stored; smaller ink is never enlarged.
inline constexpr int kSignatureWidth = 480;
inline constexpr int kSignatureHeight = 180;
// The range of the ink threshold, and where it starts before a picture gives its own.
inline constexpr int kLowestInkThreshold = 30;
inline constexpr int kHighestInkThreshold = 230;
inline constexpr int kStartInkThreshold = 128;

// The brightness 0 … 255 of the pixel at `index` of tightly packed RGBA bytes: 0.299 R +
// 0.587 G + 0.114 B rounded (halves up). A pixel more than half transparent counts as paper,
// 255, so a cut-out picture's empty ground never turns into ink.
int pixelLuminance(const unsigned char* rgba, std::size_t index);

// The picture as tightly packed, unpremultiplied RGBA bytes (RGBA8888, no padding at the row
// ends), which the functions below read.
QImage rgbaPixels(const QImage& picture);

// The brightness below which a pixel is ink: Otsu's split between the dark and the light
// pixels, set 0.6 of the way from the dark mean to the light one so that soft pen edges stay
// ink, kept within kLowestInkThreshold … kHighestInkThreshold. A picture of one grey level
// gives 153. A null picture gives 153 as well.
int otsuThreshold(const QImage& picture);

// The ink below `threshold`, cropped to the rows and columns that hold enough of it (a lone
// speck does not widen the crop) with a margin around: every pixel black, its alpha the ink's
// strength (full 40 levels below the threshold). None when no row or column holds ink.
// Format RGBA8888 (unpremultiplied).
std::optional<QImage> extractInk(const QImage& picture, int threshold);

// The ink made to fit kSignatureWidth × kSignatureHeight (never enlarged), with smooth
// filtering, as PNG bytes.
QByteArray fittedInkPng(const QImage& ink);

// What the threshold slider shows for a picture: extractInk at the threshold rounded, fitted
// and encoded as PNG; none when the picture holds no ink at that threshold.
std::optional<QByteArray> refreshInk(const QImage& picture, double threshold);

} // namespace vp::documents
