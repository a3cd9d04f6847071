#include "stamp.h"

#include <algorithm>
#include <chrono>

namespace sender {

std::int64_t stampOf(const sys::LocalDateTime& t)
{
    using namespace std::chrono;
    const sys_days date = year{t.year} / month{unsigned(t.month)} / day{unsigned(t.day)};
    const sys_days epoch = year{1899} / December / day{30};
    const std::int64_t days = (date - epoch).count();
    return days * 86400000 + std::int64_t{t.hour} * 3600000 + std::int64_t{t.minute} * 60000 +
           std::int64_t{t.second} * 1000 + t.millisecond;
}

std::int64_t nextStamp(std::int64_t clockStamp, std::int64_t previous)
{
    return std::max(clockStamp, previous + 1);
}

std::int64_t localStampNow()
{
    return stampOf(sys::localNow());
}

}  // namespace sender
