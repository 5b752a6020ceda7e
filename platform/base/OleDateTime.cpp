/*
 * Gives the current time in seconds, from a clock that tests can replace, and splits a time into
 * its local calendar fields.
 */
#include "OleDateTime.h"

#include <ctime>

namespace {
std::function<Time64()> g_clock;
} // namespace

Time64 CurrentTime64()
{
    return g_clock ? g_clock() : static_cast<Time64>(std::time(nullptr));
}

void SetClockForTests(std::function<Time64()> clock) { g_clock = std::move(clock); }

COleDateTime::COleDateTime(Time64 time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    // A negative time or a failed conversion leaves m_valid false, so every getter returns -1.
    if (time < 0 || !localtime_r(&t, &local))
        return;
    // The calendar the date-time type holds ends with the year 9999.
    if (local.tm_year + 1900 > 9999)
        return;
    m_valid = true;
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    m_year = local.tm_year + 1900;
    m_month = local.tm_mon + 1;
    m_day = local.tm_mday;
    m_hour = local.tm_hour;
    m_minute = local.tm_min;
    m_second = local.tm_sec;
}
