/*
 * Writes a whole one-page PDF as bytes, with no PDF library. The objects are first collected in a
 * list, then written in that order while their byte positions are noted for the cross-reference
 * table. An object's number is its place in the list plus one, and references such as "5 0 R" are
 * fixed text, so the order catalog, page tree, page, content, image must not change.
 */
#include "platform/print/bit_picture_pdf.h"

#include <QByteArrayList>

#include <stdexcept>

namespace vp {

namespace {

QByteArray number(double value)
{
    // Fixed notation, because PDF numbers allow no exponent. The six decimals guarantee a point,
    // so the loop cannot eat the zeros of a whole number: 100.000000 becomes "100." and then
    // "100".
    QByteArray text = QByteArray::number(value, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// The dots packed eight to a byte, rows padded to whole bytes, 0 for black as DeviceGray reads
// one bit.
QByteArray packRows(int width, const std::vector<std::vector<bool>>& rows)
{
    const int rowBytes = (width + 7) / 8;
    // Every bit starts as 1, white, so the loop only has to clear the black dots, and the padding
    // at a row's end stays white.
    QByteArray bits(rowBytes * static_cast<int>(rows.size()), char(0xff));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const auto& row = rows[y];
        if (static_cast<int>(row.size()) != width)
            throw std::invalid_argument("Every row of the picture must be as wide as the picture");
        // The leftmost dot is the highest bit. Dot x = 10 lies in byte 1 under the mask 0x80 >> 2
        // = 0x20, so a white byte 0xff becomes 0xdf.
        for (int x = 0; x < width; ++x)
            if (row[static_cast<std::size_t>(x)])
                bits[static_cast<int>(y) * rowBytes + x / 8] =
                    static_cast<char>(static_cast<unsigned char>(bits[static_cast<int>(y) * rowBytes + x / 8]) &
                                      ~(0x80u >> (x % 8)));
    }
    return bits;
}

// zlib's stream (what FlateDecode reads): qCompress puts the length in front of it.
QByteArray flate(const QByteArray& data)
{
    return qCompress(data, 9).mid(4);
}

} // namespace

QByteArray bitPicturePdf(int width, const std::vector<std::vector<bool>>& rows, double pageWidth, double pageHeight)
{
    // The comparisons are negated so that NaN is refused along with zero and negative sizes.
    if (!(pageWidth > 0) || !(pageHeight > 0))
        throw std::invalid_argument("A PDF page needs a width and a height");
    const bool picture = width > 0 && !rows.empty();

    QByteArrayList objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(pageWidth) + " " + number(pageHeight) +
                   "] /Resources << " + (picture ? QByteArray("/XObject << /Im0 5 0 R >> ") : QByteArray()) +
                   ">> /Contents 4 0 R >>";
    // PDF draws an image into a square one unit wide and high; this matrix stretches that square
    // to the whole page.
    const QByteArray content = picture ? "q " + number(pageWidth) + " 0 0 " + number(pageHeight) + " 0 0 cm /Im0 Do Q\n"
                                       : QByteArray();
    // Length counts only the content, not the line break before "endstream".
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    if (picture) {
        const QByteArray data = flate(packRows(width, rows));
        objects << "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                       QByteArray::number(static_cast<qsizetype>(rows.size())) +
                       " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode /Length " +
                       QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }

    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its "N 0
        // obj" line.
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table starts with the reserved entry 0, hence the count of objects plus one: 6 with a
    // picture, 5 for a blank page. Readers find entries by position, so each must be exactly 20
    // bytes, including the space before the line break.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Producer (Vostrapine) >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace vp
