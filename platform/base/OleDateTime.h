#pragma once
// Calendar time: the current time as seconds since 1970, and its local date
// and time fields.

#include <cstdint>
#include <functional>

using Time64 = std::int64_t;

// The current calendar time, from the clock in use.
Time64 CurrentTime64();
// Tests set the clock; nullptr gives back the system's.
void SetClockForTests(std::function<Time64()> clock);

class COleDateTime {
public:
    // The local date and time of a calendar time; invalid when the local-time
    // conversion fails.
    explicit COleDateTime(Time64 time);

    // Each field, or -1 when the date-time is invalid.
    int GetYear() const { return m_valid ? m_year : -1; }
    int GetMonth() const { return m_valid ? m_month : -1; }
    int GetDay() const { return m_valid ? m_day : -1; }
    int GetHour() const { return m_valid ? m_hour : -1; }
    int GetMinute() const { return m_valid ? m_minute : -1; }
    int GetSecond() const { return m_valid ? m_second : -1; }

private:
    bool m_valid = false;
    int m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0, m_second = 0;
};
