/*
 * Turns an order's garment tags into the bytes of a PDF, with layout and painting done off the
 * calling thread. buildTagSheetPdf first reduces the order and settings to faces and sheet facts,
 * then a pool thread runs tagSheetPdf, which lays them out as pages and paints these in order.
 * Lengths stay in points until painting, where kUnit turns them into device units. The caller's
 * future ends with either the bytes or an exception.
 */
#include "documents/tag_sheet.h"

#include "documents/document_layout.h"
#include "documents/document_theme.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPromise>
#include <QThreadPool>

#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

namespace vp::documents {

namespace {

// Device units per point: the writer works at 1200 dots per inch so that every length and
// glyph position keeps its fraction of a point.
constexpr int kDpi = 1200;
// 1200 / 72 is about 16.67 units a point. The 72.0 matters, since whole-number division would give
// 16 and shrink everything painted.
constexpr double kUnit = kDpi / 72.0;

// The page has no margins of its own because TagPage::origin already holds them. Portrait keeps
// width and height as given, so a 50 × 30 mm label stays wider than tall.
QPageLayout pageOf(double width, double height)
{
    const QPageSize size(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// One page: its size in points and what it holds, placed at the margins.
struct TagPage {
    double width = 0;
    double height = 0;
    QPointF origin;
    TagDrawing content;
};

std::vector<TagPage> tagPages(const std::vector<TagFace>& faces, const TagSheetFacts& facts)
{
    std::vector<TagPage> pages;
    const TagSize size = facts.settings.size;
    if (size == TagSize::a4) {
        const QPointF origin(kA4TagSideMarginMm * kPointsPerMm, kA4TagEndMarginMm * kPointsPerMm);
        for (TagDrawing& grid : a4TagGrid(faces, facts))
            pages.push_back({kA4TagPageWidth, kA4TagPageHeight, origin, std::move(grid)});
        return pages;
    }
    const double margin = tagMarginMm(size) * kPointsPerMm;
    const double width = tagWidthMm(size) * kPointsPerMm;
    const std::optional<double> height = tagHeightMm(size);
    for (const TagFace& face : faces) {
        // On a roll the body decides the page height: 100 points of content with two 4 mm margins
        // come to about 122.7, rounded up to 123.
        TagDrawing body = tagPageBody(face, facts);
        // The writer keeps page sizes in whole points; rounding a roll up never eats into its
        // bottom margin.
        const double pageHeight = height ? *height * kPointsPerMm : std::ceil(body.height + 2 * margin);
        pages.push_back({width, pageHeight, QPointF(margin, margin), std::move(body)});
    }
    return pages;
}

} // namespace

QString tagSheetTitle(const std::string& orderNumber) { return "Tags " + QString::fromStdString(orderNumber); }

QByteArray tagSheetPdf(const std::vector<TagFace>& faces, const TagSheetFacts& facts)
{
    loadDocumentTheme();
    const std::vector<TagPage> pages = tagPages(faces, facts);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kDpi);
    writer.setTitle(tagSheetTitle(facts.orderNumber));
    writer.setCreator(QStringLiteral("Vostrapine"));
    if (pages.empty()) {
        // A writer that never painted writes nothing; an empty document still has its title.
        writer.setPageLayout(pageOf(tagWidthMm(facts.settings.size) * kPointsPerMm, 10));
        buffer.close();
        return bytes;
    }
    // Must come before begin, which opens the first page with the layout in force.
    writer.setPageLayout(pageOf(pages.front().width, pages.front().height));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("The tag sheet could not be started");
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The first page is already open by now, so newPage here would leave a blank one in front.
        // For later pages the layout has to be set before newPage, as it governs the page opened
        // next.
        if (i > 0) {
            // Each roll tag's page is as tall as that tag.
            writer.setPageLayout(pageOf(pages[i].width, pages[i].height));
            writer.newPage();
        }
        paintTagDrawing(painter, pages[i].content, pages[i].origin, kUnit);
    }
    // Ending the painter writes the closing part of the PDF, so it must come before the buffer is
    // closed.
    painter.end();
    buffer.close();
    return bytes;
}

QFuture<QByteArray> buildTagSheetPdf(const orders::OrderDetails& details, const DocumentSettings& documentSettings,
                                     const std::vector<orders::GarmentTag>& tags, const TagSettings& tagSettings)
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    try {
        std::vector<TagFace> faces;
        faces.reserve(tags.size());
        for (const auto& tag : tags)
            faces.push_back(tagFace(tag, details, tagSettings));
        TagSheetFacts facts = tagSheetFacts(details, documentSettings, tagSettings);
        QThreadPool::globalInstance()->start([promise, faces = std::move(faces), facts = std::move(facts)] {
            // An exception must not leave the pool task, so it is handed to the future instead,
            // such as the one thrown when painting cannot begin.
            try {
                promise->addResult(tagSheetPdf(faces, facts));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
    }
    return future;
}

QFuture<QByteArray> previewTagSheet(const orders::OrderDetails& details, const DocumentSettings& documentSettings,
                                    const TagSettings& tagSettings)
{
    std::vector<orders::GarmentTag> tags = orders::assignTagCodes(details);
    // Codes are given out for the whole order before the cut, so the preview shows the first two
    // tags of the full list.
    if (tags.size() > 2)
        tags.resize(2);
    return buildTagSheetPdf(details, documentSettings, tags, tagSettings);
}

} // namespace vp::documents
