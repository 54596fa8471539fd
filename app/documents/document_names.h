#pragma once

// The names of the files and print jobs that documents come out as. Every name made from a
// shop's or a customer's name goes through fileSlug, so no name from a user reaches a path.

#include "documents/document_settings.h"
#include "orders/order_details.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vp::documents {

// Letters A–Z and a–z, digits and single hyphens, nothing at either end, at most 40 characters;
// "Vostrapine" when nothing is left. "A & B Cleaners, Branch 2" → "A-B-Cleaners-Branch-2".
std::string fileSlug(std::string_view text);

// "<shop slug>-Receipt-<number>" or "<shop slug>-Invoice-<number>", without an extension.
// The order number passes through fileSlug as well: it comes from a shop-wide prefix that
// anyone with the owner's role may type.
std::string documentFileName(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt);

// The file name of page `index` (from 0) of a document saved as pictures: the name itself for
// the first page, else " (2)", " (3)", … before its final ".png" in whatever case it is written.
std::string numberedPictureName(const std::string& name, std::size_t index);

} // namespace vp::documents
