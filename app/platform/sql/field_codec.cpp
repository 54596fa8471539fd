/*
 * Converts stored values to field types, accepting some whose stored type differs from the
 * field's. The readField overloads here reject a missing or null value before looking at its type;
 * the header's optional overload handles null itself before calling them. Integer and date-time
 * fields share readInteger, which cuts reals and parses texts. No overload assigns its output
 * before the conversion has succeeded.
 */
#include "platform/sql/field_codec.h"

#include <charconv>
#include <cmath>

namespace vp::sql {

namespace {

// The whole text must be one number that fits 64 bits: "12" passes, while "", "12 ", "1.5" and an
// overflowing value throw FormatError.
std::int64_t parseInteger(const std::string& s)
{
    std::int64_t out = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars accepts a minus sign but no plus, so "+7" needs its sign skipped.
    if (b != e && *b == '+')
        ++b;
    auto [end, ec] = std::from_chars(b, e, out);
    if (ec != std::errc() || end != e || b == e)
        throw FormatError("Invalid radix-10 number (at character 1)\n" + s);
    return out;
}

std::int64_t readInteger(const SqlValue& v)
{
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    if (auto p = std::get_if<double>(&v))
        return wholeNumberOfReal(*p);
    return parseInteger(std::get<std::string>(v));
}

} // namespace

std::int64_t wholeNumberOfReal(double v)
{
    // 2^63 is exact as a double; converting anything at or beyond it (or below -2^63) to a
    // 64-bit integer would be undefined behaviour.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(v))
        throw ValueTypeError("NaN cannot be read as a whole number");
    // Infinities fail here too, while -2^63 itself passes.
    if (!(v < kLimit && v >= -kLimit))
        throw RangeError("The real number " + realText(v) + " is too large for a whole number");
    return static_cast<std::int64_t>(std::trunc(v));
}

void rethrowNamingColumn(std::string_view column)
{
    const std::string prefix = "Column \"" + std::string(column) + "\": ";
    try {
        // Rethrows the exception being handled so its type can be matched; with none in flight
        // this would terminate the program. Other error types leave unchanged.
        throw;
    } catch (const NullValueError&) {
        throw;
    } catch (const FormatError& e) {
        throw FormatError(prefix + e.what());
    } catch (const ValueTypeError& e) {
        throw ValueTypeError(prefix + e.what());
    } catch (const RangeError& e) {
        throw RangeError(prefix + e.what());
    }
}

std::string realText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, end);
    // The shortest form of 5.0 is "5", so ".0" keeps it distinct from an integer; "1e+21" already
    // shows it is real.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

void readField(const SqlValue* v, std::string& out)
{
    if (!v || isNull(*v))
        throw NullValueError();
    if (auto p = std::get_if<std::string>(v))
        out = *p;
    else if (auto p = std::get_if<std::int64_t>(v))
        out = std::to_string(*p);
    else
        out = realText(std::get<double>(*v));
}

void readField(const SqlValue* v, std::int64_t& out)
{
    if (!v || isNull(*v))
        throw NullValueError();
    out = readInteger(*v);
}

void readField(const SqlValue* v, double& out)
{
    if (!v || isNull(*v))
        throw NullValueError();
    // Integers beyond 2^53 may lose low digits here. Text is refused even when it spells a number.
    if (auto p = std::get_if<std::int64_t>(v))
        out = static_cast<double>(*p);
    else if (auto p = std::get_if<double>(v))
        out = *p;
    else
        throw ValueTypeError("type 'String' is not a subtype of type 'double'");
}

void readField(const SqlValue* v, bool& out)
{
    if (!v || isNull(*v))
        throw NullValueError();
    // Zero is false and every other value true: a real is not cut to a whole number first
    // (0.5 is true), and a text counts by the number it spells, or as true when it spells none.
    if (auto p = std::get_if<std::int64_t>(v)) {
        out = *p != 0;
    } else if (auto p = std::get_if<double>(v)) {
        out = *p != 0.0;
    } else {
        try {
            // "0" gives false, "2" true; "0.0" fails the integer parse and so gives true.
            out = parseInteger(std::get<std::string>(*v)) != 0;
        } catch (const FormatError&) {
            out = true;
        }
    }
}

void readField(const SqlValue* v, DateTime& out)
{
    if (!v || isNull(*v))
        throw NullValueError();
    constexpr std::int64_t kLimit = 8'640'000'000'000LL;
    const std::int64_t secs = readInteger(*v);
    // Checked before fromSeconds, so only seconds within the limit, both ends included, reach the
    // conversion.
    if (secs > kLimit || secs < -kLimit)
        throw RangeError("Date-time value out of range: " + std::to_string(secs));
    out = DateTime::fromSeconds(secs);
}

} // namespace vp::sql
