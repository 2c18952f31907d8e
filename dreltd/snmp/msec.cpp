/*
 * Does arithmetic, ordering and formatting on times kept as whole seconds plus milliseconds.
 * Microseconds from a timeval are divided down on the way in and scaled back up when GetDelta
 * fills a timeval. One reserved value stands for infinity: adding and subtracting leave it alone,
 * and the ordering places it after every finite time.
 */
#include "msec.h"

#include <cstdio>
#include <cstring>
#include <ctime>

msec &msec::operator=(const timeval &t)
{
    m_time.tv_sec = t.tv_sec;
    m_time.tv_usec = t.tv_usec / 1000;
    return *this;
}

void msec::refresh()
{
    timeval now;
    gettimeofday(&now, nullptr);
    m_time.tv_sec = now.tv_sec;
    m_time.tv_usec = now.tv_usec / 1000;
    m_output_buffer[0] = 0;
}

msec &msec::operator+=(const timeval &t)
{
    // Infinity is stored as -1 seconds, so adding to it would turn it into an ordinary time.
    if (IsInfinite())
        return *this;
    m_time.tv_usec += t.tv_usec / 1000;
    // Carries whole seconds out of the millisecond field: 900 ms plus 300 ms gives 1200, kept as
    // one more second and 200 ms.
    if (m_time.tv_usec >= 1000) {
        m_time.tv_sec += m_time.tv_usec / 1000;
        m_time.tv_usec %= 1000;
    }
    m_time.tv_sec += t.tv_sec;
    return *this;
}

msec &msec::operator+=(long ms)
{
    timeval t;
    t.tv_sec = ms / 1000;
    t.tv_usec = (ms % 1000) * 1000;
    return *this += t;
}

msec &msec::operator-=(const timeval &t)
{
    if (IsInfinite())
        return *this;
    long ms = (long)(t.tv_usec / 1000);
    // Borrows a second first so the field stays non-negative: 5 s 200 ms minus 700 ms becomes 4 s
    // 1200 ms, then 4 s 500 ms.
    if (m_time.tv_usec < ms) {
        m_time.tv_sec -= 1;
        m_time.tv_usec += 1000;
    }
    m_time.tv_usec -= ms;
    m_time.tv_sec -= t.tv_sec;
    return *this;
}

msec &msec::operator-=(long ms)
{
    timeval t;
    t.tv_sec = ms / 1000;
    t.tv_usec = (ms % 1000) * 1000;
    return *this -= t;
}

bool operator==(const msec &a, const msec &b) { return a.sec() == b.sec() && a.ms() == b.ms(); }
bool operator!=(const msec &a, const msec &b) { return !(a == b); }

bool operator<(const msec &a, const msec &b)
{
    // The left side is tested first, so infinity is not less than itself; operator<= still holds
    // there through the equality test.
    if (a.IsInfinite())
        return false;
    if (b.IsInfinite())
        return true;
    return a.sec() < b.sec() || (a.sec() == b.sec() && a.ms() < b.ms());
}

bool operator>(const msec &a, const msec &b)
{
    if (b.IsInfinite())
        return false;
    if (a.IsInfinite())
        return true;
    return a.sec() > b.sec() || (a.sec() == b.sec() && a.ms() > b.ms());
}

bool operator<=(const msec &a, const msec &b) { return a < b || a == b; }
bool operator>=(const msec &a, const msec &b) { return a > b || a == b; }

void msec::GetDelta(const msec &future, timeval &out) const
{
    // An infinite time is given as a very long finite interval, because the stored -1 seconds is
    // no usable length.
    if (future.IsInfinite()) {
        out.tv_sec = 1000000000;
        out.tv_usec = 0;
    } else if (future > *this) {
        out.tv_sec = future.m_time.tv_sec - m_time.tv_sec;
        long ms = (long)(future.m_time.tv_usec - m_time.tv_usec);
        // From 5 s 900 ms to 7 s 200 ms the raw difference is 2 s and -700 ms, which the borrow
        // turns into 1 s 300 ms.
        if (ms < 0) {
            out.tv_sec -= 1;
            ms += 1000;
        }
        out.tv_usec = ms * 1000;
    } else {
        // A time already reached or passed gives a zero interval, not a negative one.
        out.tv_sec = 0;
        out.tv_usec = 0;
    }
}

void msec::GetDeltaFromNow(timeval &out) const
{
    // The default constructor reads the clock, so this is the current time.
    msec now;
    now.GetDelta(*this, out);
}

char *msec::get_printable()
{
    // Hours, minutes and seconds of the local time, then the milliseconds.
    time_t t = m_time.tv_sec;
    struct tm tmv;
    m_output_buffer[0] = 0;
    if (localtime_r(&t, &tmv)) {
        size_t n = strftime(m_output_buffer, sizeof m_output_buffer, "%H:%M:%S.", &tmv);
        snprintf(m_output_buffer + n, sizeof m_output_buffer - n, "%.3d", (int)m_time.tv_usec);
    }
    return m_output_buffer;
}
