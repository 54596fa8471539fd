#pragma once

// Generated customers whose names and numbers trip substring searches up (non-Latin letters in
// both cases, LIKE's wildcards and escape, quotes, equal names, shared digits, removed rows),
// random search texts over them, and the comparison of two search results that may order equal
// names differently.

#include "database/tables/customers.h"
#include "platform/sql/connection.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vp::test {

struct GeneratedCustomer {
    std::string id;
    std::string name;
    std::string phone;
    bool removed = false;
};

// The code points of a UTF-8 text, each as its own UTF-8 text.
inline std::vector<std::string> codePoints(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

inline std::size_t pick(std::mt19937& rng, std::size_t size)
{
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(rng);
}

template <class T>
const T& pickFrom(std::mt19937& rng, const std::vector<T>& from)
{
    return from[pick(rng, from.size())];
}

inline bool chance(std::mt19937& rng, int percent) { return static_cast<int>(pick(rng, 100)) < percent; }

inline std::string upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// A stored-form Nigerian number; most share one of a few prefixes, so digit searches find many.
inline std::string generatedPhone(std::mt19937& rng)
{
    static const std::vector<std::string> prefixes{"234803", "234805", "234701", "234909", "234812"};
    std::string phone = pickFrom(rng, prefixes);
    while (phone.size() < 13)
        phone += static_cast<char>('0' + pick(rng, chance(rng, 50) ? 3 : 10));
    return phone;
}

inline std::string generatedName(std::mt19937& rng)
{
    static const std::vector<std::string> first{
        "Ada", "Ali", "Alice", "Aliyu", "Bola", "Chidi", "Emeka", "Ngozi", "Zainab", "Ifeoma",
        "Дмитрий", "дмитрий", "Σοφία", "σοφία", "ΣΟΦΊΑ", "王小明", "李娜", "Élodie", "ÉLODIE", "élodie",
        "Zoë", "Ñandú", "José", "Ørjan"};
    static const std::vector<std::string> second{
        "Okafor", "Balogun", "Adeyemi", "Иванова", "Παπαδόπουλος", "王", "Müller", "O'Brien",
        "Say \"Hi\"", "100% Cotton", "under_score", "back\\slash", "50%_off", "%_\\", "Unit 803",
        "Shop 12", "d'Arc", "ali", "ALI"};
    std::string name = pickFrom(rng, first);
    if (chance(rng, 80))
        name += " " + pickFrom(rng, second);
    if (chance(rng, 10))
        name = upper(name);
    return name;
}

// `count` customers with ids prefix + number; about one in eight removed, a few sharing a number.
inline std::vector<GeneratedCustomer> generateCustomers(std::mt19937& rng, int count, const std::string& idPrefix)
{
    std::vector<GeneratedCustomer> out;
    for (int i = 0; i < count; ++i) {
        GeneratedCustomer g;
        g.id = idPrefix + std::to_string(i);
        g.name = generatedName(rng);
        g.phone = !out.empty() && chance(rng, 3) ? pickFrom(rng, out).phone : generatedPhone(rng);
        g.removed = chance(rng, 12);
        out.push_back(std::move(g));
    }
    return out;
}

inline void storeCustomers(sql::Connection& c, const std::vector<GeneratedCustomer>& customers)
{
    c.transaction([&] {
        for (const auto& g : customers) {
            db::CustomersCompanion row;
            row.id = g.id;
            row.name = g.name;
            row.phone = g.phone;
            if (g.removed)
                row.deletedAt = sql::DateTime::fromSeconds(1'700'000'000);
            c.insert(row);
        }
    });
}

// Search texts of 0 to 6 characters: random ones from digits, letters of several scripts in
// both cases, wildcards, quotes and blanks, and pieces of the stored names and numbers, some
// in capitals or with blanks around them.
inline std::vector<std::string> randomSearchTexts(std::mt19937& rng, const std::vector<GeneratedCustomer>& shop,
                                                  int count)
{
    static const std::vector<std::string> alphabet = codePoints(
        "0123456789abcdlioyzABLIZ%_\\'\" дмиДΣσοφ王小娜éÉëñ");
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        const std::size_t length = pick(rng, 7);
        if (chance(rng, 40)) {
            for (std::size_t k = 0; k < length; ++k)
                text += pickFrom(rng, alphabet);
        } else {
            const GeneratedCustomer& g = pickFrom(rng, shop);
            const std::vector<std::string> from = codePoints(chance(rng, 70) ? g.name : g.phone);
            const std::size_t start = pick(rng, from.size());
            for (std::size_t k = start; k < from.size() && k < start + length; ++k)
                text += from[k];
            if (chance(rng, 25))
                text = upper(text);
        }
        if (chance(rng, 10))
            text = "  " + text + " ";
        texts.push_back(text);
    }
    return texts;
}

// Two search results are the same when they list the same names in the same order and, name by
// name, the same customers. Rows of equal names may come in any order, and when the list is
// full the name at its end may continue past it, so which of those rows made it is open.
inline ::testing::AssertionResult sameSearchRows(const std::vector<db::Customer>& expected,
                                                 const std::vector<db::Customer>& actual, std::size_t limit)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " rows expected, " << actual.size() << " listed";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].name != actual[i].name)
            return ::testing::AssertionFailure() << "row " << i << ": \"" << expected[i].name << "\" expected, \""
                                                 << actual[i].name << "\" listed";
    }
    std::map<std::string, std::multiset<std::string>> expectedIds;
    std::map<std::string, std::multiset<std::string>> actualIds;
    for (const auto& row : expected)
        expectedIds[row.name].insert(row.id);
    for (const auto& row : actual)
        actualIds[row.name].insert(row.id);
    const bool full = expected.size() == limit && !expected.empty();
    for (const auto& [name, ids] : expectedIds) {
        if (full && name == expected.back().name)
            continue;
        if (ids != actualIds[name])
            return ::testing::AssertionFailure() << "other customers named \"" << name << "\" listed";
    }
    return ::testing::AssertionSuccess();
}

} // namespace vp::test
