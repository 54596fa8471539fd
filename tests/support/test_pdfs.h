#pragma once

// Small PDFs for the print path, drawn without text so no fonts are needed.

#include <QBuffer>
#include <QByteArray>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace vp::test {

// Pages `widthMm` wide and `heightMm` high, each with a black bar 4 mm high across the whole
// width, `barMm` from the top.
inline QByteArray barPagesPdf(double widthMm, double heightMm, int pages, double barMm = 10)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(254); // 10 units a millimetre
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRectF(0, barMm * 10, widthMm * 10, 40), Qt::black);
    }
    painter.end();
    return pdf;
}

} // namespace vp::test
