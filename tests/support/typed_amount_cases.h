#pragma once

// What a cashier may type into a money field and what it must come to: the amount, or none
// when the text is no amount and must be refused rather than read as 0 or as its digits. Every
// money field at the counter runs the same table.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::test {

struct TypedAmountCase {
    const char* currency; // the shop's currency code
    const char* typed;
    std::optional<std::int64_t> amount; // in minor units; none: refused
};

inline const std::vector<TypedAmountCase>& typedAmountCases()
{
    static const std::vector<TypedAmountCase> cases{
        {"NGN", "-100", std::nullopt},
        {"NGN", "(100)", std::nullopt},
        {"NGN", "1e5", std::nullopt},
        {"NGN", "100abc", std::nullopt},
        {"NGN", "1O0O", std::nullopt},
        {"NGN", "VP:0001-1", std::nullopt},
        {"NGN", "12.5", std::nullopt}, // the naira is counted without decimals
        {"NGN", "₦ 2,500", 2500},
        {"NGN", "2 500", 2500},
        {"NGN", "1,500", 1500},
        {"KES", "VP:0001-1", std::nullopt},
        {"KES", "12.5", std::nullopt},
        {"KES", "KSh 2,500", 2500},
        {"USD", "0.125", 13},
        {"USD", "$ 1,500.50", 150050},
        {"USD", "1.2.3", std::nullopt},
    };
    return cases;
}

inline std::string describe(const TypedAmountCase& c)
{
    return std::string(c.currency) + " \"" + c.typed + "\"";
}

// Types the text into a field key by key, as a keyboard (or a scanner) would, signs such as "₦"
// included (QTest's key clicks take ASCII only).
inline void typeInto(QWidget* field, const char* utf8)
{
    for (const QChar ch : QString::fromUtf8(utf8)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &release);
    }
}

} // namespace vp::test
