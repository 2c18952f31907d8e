// msec arithmetic, ordering and deltas.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/time.h>

#include "msec.h"

// Exercises a time held as seconds and milliseconds: carry and borrow, ordering around an infinite
// value, and differences delivered as a timeval. The tests share no state, but in the delta test
// successive calls overwrite the same timeval, so it is read before the next call.
TEST(SnmpMsec, Arithmetic)
{
    msec a(5, 999);
    a += 1L;
    EXPECT_EQ(a.sec(), 6);
    EXPECT_EQ(a.ms(), 0);
    msec b(5, 0);
    b -= 1L;
    EXPECT_EQ(b.sec(), 4);
    EXPECT_EQ(b.ms(), 999);
    msec c(5, 500);
    timeval t = {0, 300000};
    c -= t;
    EXPECT_EQ(c.sec(), 5);
    EXPECT_EQ(c.ms(), 200);
    msec d(1, 900);
    // 2250 ms adds 2 s and 250 ms; 900 + 250 = 1150 then carries one more second, giving 4 s and
    // 150 ms.
    d += 2250L;
    EXPECT_EQ(d.sec(), 4);
    EXPECT_EQ(d.ms(), 150);
    timeval tv = {7, 123999};
    msec e;
    // Microseconds are cut, not rounded: 123999 gives 123 ms.
    e = tv;
    EXPECT_EQ(e.sec(), 7);
    EXPECT_EQ(e.ms(), 123);
    EXPECT_EQ((unsigned long)msec(1700000000, 42), 1700000000042UL);
}

TEST(SnmpMsec, InfiniteAndOrdering)
{
    msec inf, inf2, finite(100, 5);
    inf.SetInfinite();
    inf2.SetInfinite();
    inf += 5000L;
    inf -= 5000L;
    EXPECT_TRUE(inf.IsInfinite());
    EXPECT_TRUE(inf > finite);
    EXPECT_FALSE(inf < finite);
    EXPECT_TRUE(finite < inf);
    EXPECT_FALSE(finite > inf);
    EXPECT_TRUE(inf == inf2);
    EXPECT_TRUE(inf >= inf2);
    EXPECT_FALSE(inf > inf2);
    EXPECT_TRUE(msec(1, 2) < msec(1, 3));
    EXPECT_TRUE(msec(2, 0) > msec(1, 999));
    EXPECT_TRUE(msec(1, 2) <= msec(1, 2));
    EXPECT_TRUE(msec(1, 2) != msec(1, 3));
}

TEST(SnmpMsec, Delta)
{
    timeval out;
    msec now(100, 700);
    now.GetDelta(msec(102, 200), out);
    EXPECT_EQ(out.tv_sec, 1);
    EXPECT_EQ(out.tv_usec, 500000);
    // A time already past gives a zero wait, not a negative one.
    now.GetDelta(msec(99, 0), out);
    EXPECT_EQ(out.tv_sec, 0);
    EXPECT_EQ(out.tv_usec, 0);
    msec inf;
    inf.SetInfinite();
    now.GetDelta(inf, out);
    EXPECT_EQ(out.tv_sec, 1000000000);
    EXPECT_EQ(out.tv_usec, 0);

    msec soon;
    soon += 60000L;
    soon.GetDeltaFromNow(out);
    // The clock moves on between construction and the call, so slightly less than 60 s may remain.
    EXPECT_GE(out.tv_sec, 59);
    EXPECT_LE(out.tv_sec, 60);

    msec fixed(0, 250);
    const char *text = fixed.get_printable();
    EXPECT_EQ(strlen(text), 12u) << text; // HH:MM:SS.mmm
    EXPECT_STREQ(text + 9, "250");
}
