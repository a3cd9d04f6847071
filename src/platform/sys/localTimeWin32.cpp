#include "platform/sys/localTime.h"

#include <windows.h>

namespace sys {

LocalDateTime localNow()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);  // the Windows clock, to the millisecond; any thread
    LocalDateTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.millisecond = now.wMilliseconds;
    return t;
}

}  // namespace sys
