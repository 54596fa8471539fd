#pragma once

// A PDF written by hand for one 1-bit picture: the page size is stored exactly as given, where
// Qt's PDF writer keeps whole points (a roll page of a few dots would lose its last rows).

#include <QByteArray>

#include <vector>

namespace vp {

// A one-page PDF of `pageWidth` × `pageHeight` points (any positive size, kept to a millionth of
// a point) whose picture of `width` × rows dots, one bit a dot (true = black), fills the page.
// A picture with no rows or no width leaves the page blank. Every row must hold `width` dots.
QByteArray bitPicturePdf(int width, const std::vector<std::vector<bool>>& rows, double pageWidth,
                         double pageHeight);

} // namespace vp
