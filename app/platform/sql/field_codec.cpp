#include "platform/sql/field_codec.h"

#include <charconv>
#include <cmath>

namespace vp::sql {

namespace {

std::int64_t parseInteger(const std::string& s)
{
    std::int64_t out = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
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
    if (auto p = std::get_if<double>(&v)) {
        if (!std::isfinite(*p))
            throw ValueTypeError("Infinity or NaN cannot be read as an integer");
        return static_cast<std::int64_t>(std::trunc(*p));
    }
    return parseInteger(std::get<std::string>(v));
}

} // namespace

std::string realText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, end);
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
    out = readInteger(*v) != 0;
}

void readField(const SqlValue* v, DateTime& out)
{
    if (!v || isNull(*v))
        throw NullValueError();
    constexpr std::int64_t kLimit = 8'640'000'000'000LL;
    const std::int64_t secs = readInteger(*v);
    if (secs > kLimit || secs < -kLimit)
        throw RangeError("Date-time value out of range: " + std::to_string(secs));
    out = DateTime::fromSeconds(secs);
}

} // namespace vp::sql
