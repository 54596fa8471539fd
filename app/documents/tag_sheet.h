#pragma once

// The garment tags of one order as a PDF: one page per tag on rolls and labels, or a grid of
// cut-out cells on A4 sheets.

#include "documents/document_settings.h"
#include "documents/tag_layout.h"
#include "documents/tag_settings.h"
#include "orders/order_details.h"
#include "orders/tag_codes.h"

#include <QByteArray>
#include <QFuture>

#include <vector>

namespace vp::documents {

// "Tags 0412": the document's title.
QString tagSheetTitle(const std::string& orderNumber);

// The sheet of the prepared tags, titled "Tags " and the order number. On A4: pages of
// 595.28 × 841.89 pt with 7 mm at the sides and 9 mm at the ends holding the grid of cells.
// Otherwise one page per tag, the size's width, its height (an endless roll: as tall as the
// tag) and its margin on every side. No tags give a document without pages. Any thread; no
// widgets. Throws std::runtime_error when the document fonts cannot be loaded.
QByteArray tagSheetPdf(const std::vector<TagFace>& faces, const TagSheetFacts& facts);

// The sheet of these tags of the order. The texts of the tags are gathered on the calling
// thread; the pages are laid out and written on a worker of the global thread pool, so the UI
// thread never lays out a page. The future holds the bytes or the error.
QFuture<QByteArray> buildTagSheetPdf(const orders::OrderDetails& details, const DocumentSettings& documentSettings,
                                     const std::vector<orders::GarmentTag>& tags, const TagSettings& tagSettings);

// The sheet of the order's first two tags (fewer for an order of fewer pieces), to check the
// tag settings on.
QFuture<QByteArray> previewTagSheet(const orders::OrderDetails& details, const DocumentSettings& documentSettings,
                                    const TagSettings& tagSettings);

} // namespace vp::documents
