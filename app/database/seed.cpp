/*
 * Fills an empty shop database with its first services, garments, prices and settings. The check
 * for an existing services row comes first, and the rest runs only when it finds none. One array
 * of three service ids is then passed through both catalogue steps, so position 0, 1 or 2 means
 * the same service in kServices, in the ids and in a garment's prices. Services are written before
 * the price rows that carry their ids.
 */
#include "database/seed.h"

#include "database/ids.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"

namespace vp::db {

namespace {

struct SeedService {
    const char* name;
    std::int64_t turnaroundHours;
    std::int64_t expressHours;
};

// The order is tied to SeedGarment::prices, which is matched by position alone. Swapping two
// entries here without swapping every price column would charge one service at another's prices.
constexpr SeedService kServices[3] = {
    {"Wash & Iron", 48, 8},
    {"Dry Clean", 72, 24},
    {"Iron Only", 24, 4},
};

constexpr std::nullopt_t none = std::nullopt;

} // namespace

const std::array<SeedGarment, 40>& seedGarments()
{
    // Built once on the first call, so the returned reference stays valid afterwards. The size is
    // fixed at 40: a missing entry would still compile and leave a last element with null text
    // pointers, which the seeding loop would turn into strings. Position in the list also decides
    // each garment's sort number.
    static const std::array<SeedGarment, 40> garments{{
        {"Shirt", "Clothes", "shirt", {700, 1200, 300}},
        {"T-shirt / Polo", "Clothes", "tshirt", {500, 900, 250}},
        {"Trouser", "Clothes", "trouser", {700, 1200, 300}},
        {"Jeans", "Clothes", "jeans", {800, 1300, 350}},
        {"Shorts", "Clothes", "shorts", {500, 800, 250}},
        {"Suit (2-piece)", "Clothes", "suit_2pc", {none, 3500, 1200}},
        {"Blazer / Jacket", "Clothes", "blazer", {none, 2000, 700}},
        {"Waistcoat", "Clothes", "waistcoat", {500, 900, 250}},
        {"Gown / Dress", "Clothes", "gown", {1200, 2000, 500}},
        {"Evening gown", "Clothes", "evening_gown", {1500, 3000, 700}},
        {"Blouse / Top", "Clothes", "blouse", {600, 1000, 300}},
        {"Skirt", "Clothes", "skirt", {600, 1000, 300}},
        {"Jumpsuit", "Clothes", "jumpsuit", {800, 1300, 400}},
        {"Hoodie / Sweatshirt", "Clothes", "hoodie", {800, 1200, 400}},
        {"Cardigan / Sweater", "Clothes", "cardigan", {700, 1200, 350}},
        {"Pyjamas (set)", "Clothes", "pyjamas", {800, none, 400}},
        {"Underwear / Boxers", "Clothes", "underwear", {300, none, none}},
        {"Native (2-piece)", "Native wear", "native_2pc", {1500, 2500, 700}},
        {"Agbada (3-piece)", "Native wear", "agbada_3pc", {3000, 5000, 1500}},
        {"Senator", "Native wear", "senator", {1500, 2500, 700}},
        {"Kaftan", "Native wear", "kaftan", {1500, 2500, 700}},
        {"Jalabiya", "Native wear", "jalabiya", {1000, 1800, 500}},
        {"Boubou", "Native wear", "boubou", {1000, 1800, 500}},
        {"Abaya", "Native wear", "abaya", {1000, 1800, 500}},
        {"Wrapper / Ankara", "Native wear", "wrapper", {600, 1000, 300}},
        {"Hijab / Headscarf", "Native wear", "hijab", {300, 600, 200}},
        {"School uniform (set)", "Kids", "school_uniform", {600, none, 300}},
        {"Kids' top / shirt", "Kids", "kids_top", {400, 700, 200}},
        {"Kids' trouser / shorts", "Kids", "kids_trouser", {400, 700, 200}},
        {"Kids' dress", "Kids", "kids_dress", {500, 900, 250}},
        {"Bedsheet", "Household", "bedsheet", {1000, 1500, 500}},
        {"Pillowcase", "Household", "pillowcase", {300, none, 150}},
        {"Duvet", "Household", "duvet", {3500, 5000, none}},
        {"Blanket", "Household", "blanket", {2500, 4000, none}},
        {"Curtain (per panel)", "Household", "curtain_panel", {1500, 2500, none}},
        {"Towel", "Household", "towel", {500, none, none}},
        {"Tablecloth", "Household", "tablecloth", {800, 1300, 400}},
        {"Cap / Fila", "Accessories", "cap", {500, 800, 200}},
        {"Tie", "Accessories", "tie", {none, 600, 200}},
        {"Sneakers (pair)", "Accessories", "sneakers", {2500, none, none}},
    }};
    return garments;
}

std::int64_t seedExpressPrice(std::int64_t normal)
{
    // ceil(n * 150 / 100 / 50) * 50 in whole numbers: ceil(3n / 100) * 50 for n >= 0.
    const std::int64_t scaled = normal * 3;
    // Adding 99 before the whole-number division rounds up. A price of 250 gives 750, then 849 /
    // 100 = 8 and 400, where the exact figure is 375. A price of 700 gives 2100, then 2199 / 100 =
    // 21 and 1050, already a multiple of 50.
    return ((scaled + 99) / 100) * 50;
}

void seedServices(sql::Connection& c, const std::array<std::string, 3>& serviceIds)
{
    c.transaction([&] {
        for (std::size_t i = 0; i < 3; ++i) {
            auto s = ServicesCompanion::insert(kServices[i].name);
            s.id = serviceIds[i];
            s.turnaroundHours = kServices[i].turnaroundHours;
            s.expressHours = kServices[i].expressHours;
            // Sort numbers start at 1, as they do for the garments.
            s.sort = static_cast<std::int64_t>(i + 1);
            c.insert(s);
        }
    });
}

void seedGarmentTypesAndPrices(sql::Connection& c, const std::array<std::string, 3>& serviceIds)
{
    c.transaction([&] {
        std::int64_t sort = 0;
        for (const auto& g : seedGarments()) {
            auto item = GarmentTypesCompanion::insert(g.name);
            // Kept in a local because the garment's price rows below need the same id.
            const std::string itemId = newId(c.clock());
            item.id = itemId;
            item.category = std::string(g.category);
            item.catalogCode = std::optional<std::string>(g.catalogCode);
            // Counts on through the whole list and does not restart with a category: Shirt gets 1
            // and Native (2-piece), the first of its category, gets 18.
            item.sort = ++sort;
            c.insert(item);
            for (std::size_t s = 0; s < 3; ++s) {
                // No row is written for a service without a price, rather than a price of zero.
                // Towel therefore gets one price row and Shirt three.
                if (!g.prices[s])
                    continue;
                c.insert(PricesCompanion::insert(itemId, serviceIds[s], *g.prices[s],
                                                 seedExpressPrice(*g.prices[s])));
            }
        }
    });
}

bool seedNewDatabase(sql::Connection& c)
{
    // A file whose first start was cut off after an older program seeded it must not get a
    // second shop on top of the first.
    if (!c.query("SELECT 1 FROM services LIMIT 1").empty())
        return false;
    // Made once here because services and prices must agree on them.
    const std::array<std::string, 3> serviceIds{newId(c.clock()), newId(c.clock()), newId(c.clock())};
    seedServices(c, serviceIds);
    seedGarmentTypesAndPrices(c, serviceIds);
    writeSetting(c, "shop_name", "My Laundry");
    writeSetting(c, "next_order_no", "1");
    writeSetting(c, "paper", "roll80");
    writeSetting(c, "device_id", newId(c.clock()));
    return true;
}

} // namespace vp::db
