// A point in time with millisecond resolution; tv_usec holds milliseconds.
#ifndef DRELTD_SNMP_MSEC_H
#define DRELTD_SNMP_MSEC_H

#include <sys/time.h>

// The pair of seconds and milliseconds is expected to stay normalised, with milliseconds from 0 to
// 999, because the comparisons look at the seconds first.
class msec {
public:
    msec() { refresh(); }
    // The arguments are stored as given, with no carry from ms into sec.
    msec(long sec, long ms) { m_time.tv_sec = sec; m_time.tv_usec = ms; m_output_buffer[0] = 0; }
    msec(const msec &m) : m_time(m.m_time) { m_output_buffer[0] = 0; }
    msec &operator=(const msec &m) { m_time = m.m_time; return *this; }
    msec &operator=(const timeval &t);

    void refresh();
    // Total milliseconds: 2 s 5 ms gives 2005.
    operator unsigned long() const { return (unsigned long)m_time.tv_sec * 1000 + (unsigned long)m_time.tv_usec; }
    void SetInfinite() { m_time.tv_sec = -1; m_time.tv_usec = 0; }
    // Both fields must match, so -1 s with any other millisecond count is not infinite.
    int IsInfinite() const { return m_time.tv_sec == -1 && m_time.tv_usec == 0; }

    msec &operator+=(long ms);
    msec &operator+=(const timeval &t);
    msec &operator-=(long ms);
    msec &operator-=(const timeval &t);

    void GetDelta(const msec &future, timeval &out) const;
    void GetDeltaFromNow(timeval &out) const;
    char *get_printable();

    long sec() const { return (long)m_time.tv_sec; }
    long ms() const { return (long)m_time.tv_usec; }

private:
    timeval m_time;
    // Holds the text last built by get_printable, at most 12 characters and a terminator; copies
    // do not take it over.
    char m_output_buffer[20];
};

bool operator==(const msec &a, const msec &b);
bool operator!=(const msec &a, const msec &b);
bool operator<(const msec &a, const msec &b);
bool operator<=(const msec &a, const msec &b);
bool operator>(const msec &a, const msec &b);
bool operator>=(const msec &a, const msec &b);

#endif
