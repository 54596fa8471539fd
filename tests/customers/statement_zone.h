#pragma once

// Runs a block of a test in another time zone and puts the one before back, for the tests of
// ranges of days that must hold wherever the shop is.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <ctime>

namespace vp::test {

class InTimeZone {
public:
    explicit InTimeZone(const char* zone) : before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~InTimeZone()
    {
        qputenv("TZ", before_);
        ::tzset();
    }
    InTimeZone(const InTimeZone&) = delete;
    InTimeZone& operator=(const InTimeZone&) = delete;

private:
    QByteArray before_;
};

// Milliseconds of an instant written in UTC, "2025-03-10T04:00:00Z".
inline std::int64_t utcMs(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// An instant as UTC text, for messages that name what was expected.
inline std::string utcText(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODate).toStdString();
}

} // namespace vp::test
