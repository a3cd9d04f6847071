#include "intake/udpStamp.h"

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

}  // namespace

std::int64_t StampBaseline(const sys::LocalDateTime& t)
{
    constexpr double MsPerDay = 86400000.0;
    const double wholeDays = static_cast<double>(daysFromCivil(t.year, t.month, t.day) - daysFromCivil(1899, 12, 30));
    const double timeOfDay = (t.hour * 3600000.0 + t.minute * 60000.0 + t.second * 1000.0 + t.millisecond) / MsPerDay;
    return static_cast<std::int64_t>((wholeDays + timeOfDay) * MsPerDay);
}

std::int64_t StampFromBytes(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return static_cast<std::int64_t>(value);
}
