#pragma once

// Orders and settings for the garment tag tests, made in memory.

#include "documents/order_samples.h"
#include "documents/tag_layout.h"
#include "documents/tag_settings.h"
#include "orders/tag_codes.h"

#include <string>
#include <vector>

namespace vp::test {

inline documents::TagSettings tagSettingsFor(documents::TagSize size, documents::TagCode code)
{
    documents::TagSettings s;
    switch (size) {
    case documents::TagSize::impact76:
    case documents::TagSize::impact58:
        s.style = documents::TagStyle::impact;
        break;
    case documents::TagSize::label40x30:
    case documents::TagSize::label50x30:
    case documents::TagSize::label40x60:
    case documents::TagSize::label50x70:
        s.style = documents::TagStyle::label;
        break;
    default:
        s.style = documents::TagStyle::receipt;
    }
    s.size = size;
    s.code = s.style == documents::TagStyle::impact ? documents::TagCode::none : code;
    s.serviceCodes = {{"wash", "WI"}, {"dry", "DC"}};
    return s;
}

// An order numbered `number` whose lines hold `pieces` pieces in all, one line per piece, each a
// Shirt washed and ironed.
inline orders::OrderDetails orderOfPieces(const std::string& number, int pieces)
{
    orders::OrderDetails d = walkInOrder();
    d.order.number = number;
    d.items.clear();
    for (int i = 1; i <= pieces; ++i) {
        db::OrderItem line = clothesLine("Shirt", "Wash & Iron", 1, 1500, number + "-" + std::to_string(i));
        line.id = "line-" + std::to_string(i);
        line.serviceId = std::string("wash");
        d.items.push_back(line);
    }
    return d;
}

// Every code a sheet of these tags carries, in order.
inline std::vector<std::string> tagCodesOf(const std::vector<orders::GarmentTag>& tags)
{
    std::vector<std::string> codes;
    for (const auto& t : tags)
        codes.push_back(t.code);
    return codes;
}

// The texts that break layouts: right-to-left script, emoji, a word of 80 letters, many lines.
inline orders::OrderDetails awkwardOrder(const std::string& number)
{
    orders::OrderDetails d = walkInOrder();
    d.order.number = number;
    d.customer.name = "\u0645\u062d\u0645\u062f \u0639\u0628\u062f \u0627\u0644\u0644\u0647 \u0627\u0644\u0623\u062d\u0645\u062f "
                      "\U0001F454\U0001F457 " + std::string(80, 'W');
    d.items.clear();
    db::OrderItem coat = clothesLine(std::string(80, 'M') + " \u05e9\u05de\u05dc\u05d4 \U0001F9E5", "Dry Clean", 2, 5000, "");
    coat.id = "coat";
    coat.serviceId = std::string("dry");
    coat.notes = std::string("stain on the left sleeve\nbutton missing\nlining torn\n\U0001F4A7 wet\n") +
                 std::string(80, 'X') + "\nsixth line\nseventh line";
    coat.speed = std::string("express");
    d.items.push_back(coat);
    db::OrderItem gown = clothesLine("\u0641\u0633\u062a\u0627\u0646 \u0633\u0647\u0631\u0629 \u0637\u0648\u064a\u0644", "Wash & Iron", 1, 1500, "");
    gown.id = "gown";
    gown.serviceId = std::string("long-gone-service");
    gown.weightKg = 12.75;
    d.items.push_back(gown);
    return d;
}

} // namespace vp::test
