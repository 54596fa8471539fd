#pragma once

// A generated shop for comparing the indexed order search with the plain statements: names in
// several scripts and cases, with wildcards and quotes, one very common name, phones written in
// several ways, order numbers that overlap, every stage, removed rows, and reception times that
// are all different (a tie at the list's last row would make "the same rows" ambiguous).

#include "database/search_index.h"
#include "database/tables/all_tables.h"
#include "orders/order_search.h"
#include "platform/sql/connection.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vp::test {

inline const std::vector<std::string>& generatedFirstNames()
{
    static const std::vector<std::string> names = {
        "Ali",    "ALI",      "Alison", "Élodie", "ÉLODIE",    "élodie",     "Олег",    "ОЛЕГ",  "Ζωή",
        "王小明", "José",     "Zoë",    "100%",   "a_b",       "back\\slash", "O'Brien", "Say \"Hi\"",
        "Nkechi", "Müller",   "Chidi 42", "ßtraße", "İpek",    "Ngozi",     "Ada",     "Bola",
    };
    return names;
}

inline const std::vector<std::string>& generatedLastNames()
{
    static const std::vector<std::string> names = {
        "Okafor", "OKAFOR", "Петров", "Παπαδόπουλος", "李", "Dupont-Été", "50%_off", "\"Quoted\"",
        "Eze",    "Balogun", "d'Arc", "Ali",          "x\\y", "Nwosu",  "Bakare",  "Adeyemi",
    };
    return names;
}

inline const std::vector<std::string>& statuses()
{
    static const std::vector<std::string> all = {"received", "washing", "ready", "collected", "cancelled"};
    return all;
}

struct GeneratedShop {
    std::vector<std::string> customerIds;
    std::vector<std::string> orderIds;
    // Texts taken from the shop, to search for pieces of them.
    std::vector<std::string> texts;
};

inline std::string randomPhone(std::mt19937& rng)
{
    static const char* const formats[] = {"+234 803 ### ####", "0803-###-####", "080########", "(01) ### ####",
                                          "+44 7700 ######"};
    std::string out = formats[rng() % std::size(formats)];
    for (char& ch : out)
        if (ch == '#')
            ch = char('0' + rng() % 10);
    return out;
}

inline std::string randomNumber(std::mt19937& rng, int i)
{
    switch (rng() % 4) {
    case 0:
        return QString::asprintf("%04d", i).toStdString();
    case 1:
        return QString::asprintf("%05d", int(rng() % 100000)).toStdString();
    case 2:
        return QString::asprintf("A-%04d", i % 10000).toStdString();
    default:
        return QString::asprintf("1%03d", int(rng() % 1000)).toStdString();
    }
}

// The shop's rows, written through the typed operations as the program writes them. Half the
// customers are called Ali, so a search for "ali" fills the list from a large share of orders.
inline GeneratedShop generateShop(sql::Connection& c, std::uint32_t seed, int customerCount, int orderCount,
                                  std::int64_t nowSeconds)
{
    std::mt19937 rng(seed);
    GeneratedShop shop;
    const auto& first = generatedFirstNames();
    const auto& last = generatedLastNames();
    c.transaction([&] {
        for (int i = 0; i < customerCount; ++i) {
            db::CustomersCompanion set;
            const std::string given = i % 2 == 0 ? std::string(rng() % 2 ? "Ali" : "ali") : first[rng() % first.size()];
            set.name = given + " " + last[rng() % last.size()];
            set.phone = randomPhone(rng);
            if (rng() % 20 == 0)
                set.deletedAt = sql::DateTime::fromSeconds(nowSeconds);
            const auto row = c.insertReturning(set);
            shop.customerIds.push_back(row.id);
            shop.texts.push_back(row.name);
            shop.texts.push_back(row.phone);
        }
        // Reception times all differ: a shuffled sequence of distinct minutes.
        std::vector<int> minutes(static_cast<std::size_t>(orderCount));
        for (int i = 0; i < orderCount; ++i)
            minutes[static_cast<std::size_t>(i)] = i;
        std::shuffle(minutes.begin(), minutes.end(), rng);
        for (int i = 0; i < orderCount; ++i) {
            const std::string& customer = shop.customerIds[rng() % shop.customerIds.size()];
            auto set = db::OrdersCompanion::insert(randomNumber(rng, i), customer,
                                                   sql::DateTime::fromSeconds(nowSeconds + 86400), 1000, 1000);
            const std::string status = statuses()[rng() % statuses().size()];
            set.status = status;
            const std::int64_t received = nowSeconds - 60 * (minutes[static_cast<std::size_t>(i)] + 1);
            set.receivedAt = sql::DateTime::fromSeconds(received);
            if (status == "collected")
                set.collectedAt = sql::DateTime::fromSeconds(received + 7 * (minutes[static_cast<std::size_t>(i)] % 97) + 1);
            if (rng() % 15 == 0)
                set.deletedAt = sql::DateTime::fromSeconds(nowSeconds);
            const auto row = c.insertReturning(set);
            shop.orderIds.push_back(row.id);
            shop.texts.push_back(row.number);
        }
    });
    return shop;
}

// Texts a cashier might type: pieces of names, phones and numbers (1 to 6 characters, some
// upper-cased, some padded with blanks), and pieces of an alphabet of digits, letters of
// several scripts, wildcards and quotes.
inline std::vector<std::string> randomTexts(const GeneratedShop& shop, std::uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    static const QString alphabet = QString::fromUtf8("0123456789abcilxzALIé%_\\\"' -Олλ王ß");
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        const int length = 1 + int(rng() % 6);
        QString text;
        if (rng() % 3 != 0) {
            const QString source = QString::fromStdString(shop.texts[rng() % shop.texts.size()]);
            const auto units = source.toUcs4();
            const int from = int(rng() % std::max<qsizetype>(1, units.size()));
            const int n = std::min<int>(length, int(units.size()) - from);
            text = QString::fromUcs4(units.constData() + from, std::max(0, n));
        } else {
            for (int k = 0; k < length; ++k)
                text += alphabet.at(int(rng() % alphabet.size()));
        }
        switch (rng() % 5) {
        case 0:
            text = text.toUpper();
            break;
        case 1:
            text = "  " + text + " ";
            break;
        default:
            break;
        }
        out.push_back(text.toStdString());
    }
    // Always among them: the common name, phone digits, and texts that match nothing.
    for (const char* fixed : {"ali", "ALI", "Ali ", "ali o", "élodie", "ÉLODIE", "олег", "0803", "803 1", "80312",
                              "234 803", "%", "_", "100%", "a_b", "\\", "\"", "'", "zzzz", "A-00", "王小", "ß", "qqq%"})
        out.emplace_back(fixed);
    return out;
}

// The search answered by the plain statements: the index is taken for not ready while it runs.
inline std::vector<orders::OrderWithCustomer> searchOrdersPlain(sql::Connection& c,
                                                                const std::optional<std::string>& status,
                                                                const std::string& text)
{
    c.execute("UPDATE search_index.index_meta SET complete = 0 WHERE id = 1");
    auto rows = orders::searchOrders(c, status, text);
    c.execute("UPDATE search_index.index_meta SET complete = 1 WHERE id = 1");
    return rows;
}

inline std::vector<std::string> orderIdsOf(const std::vector<orders::OrderWithCustomer>& rows)
{
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& r : rows)
        ids.push_back(r.order.id);
    return ids;
}

} // namespace vp::test
