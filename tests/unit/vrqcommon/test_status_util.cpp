/*
 * Checks the status ranking, the conversions of status and version values, and the settings that
 * are read through VRQUtil. Most tests walk a table of inputs and expected results. The last one
 * sets environment variables, reads them through VRQUtil and then removes them to see the
 * defaults.
 */
#include "VRQStatus.h"
#include "VRQUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace VRQ;

namespace {

// The rows rank OK below Degraded, Degraded below Error and Error below NonRecoverableError. The
// first four rows give the same pairs in both orders, so the result must not depend on which
// argument is the worse one. Unknown outranks OK, and Stopped outranks Degraded.
TEST(Status, UpdateWorstRanking)
{
    struct Case {
        operationalStatus a, b, want;
    } cases[] = {
        {statusOK, statusDegraded, statusDegraded},
        {statusDegraded, statusOK, statusDegraded},
        {statusDegraded, statusError, statusError},
        {statusError, statusDegraded, statusError},
        {statusOK, statusNonRecoverableError, statusNonRecoverableError},
        {statusNonRecoverableError, statusError, statusNonRecoverableError},
        {statusOK, statusStopped, statusStopped},
        {statusStopped, statusDegraded, statusStopped},
        {statusOK, statusOK, statusOK},
        {statusOK, statusUnknown, statusUnknown},
        {statusPredictiveFailure, statusDegraded, statusPredictiveFailure},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updateWorst(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(Status, ConversionTextAndHealth)
{
    EXPECT_EQ(opstatusFromUint16(6), statusError);
    EXPECT_EQ(opstatusFromUint16(18), statusPowerMode);
    // 18 is still a known status, while 19 and the far larger 32768 must become statusUnknown and
    // not be cast to a value the enum lacks.
    EXPECT_EQ(opstatusFromUint16(19), statusUnknown);
    EXPECT_EQ(opstatusFromUint16(32768), statusUnknown);
    EXPECT_EQ(opstatusToString(statusOK), "OK");
    EXPECT_EQ(opstatusToString(statusNonRecoverableError), "Non-Recoverable Error");
    EXPECT_EQ(opstatusToString(statusSupportingEntityInError), "Supporting Entity in Error");
    EXPECT_EQ(VRQUtil::opstatusToHealthState(statusOK), 5);
    EXPECT_EQ(VRQUtil::opstatusToHealthState(statusDegraded), 10);
    EXPECT_EQ(VRQUtil::opstatusToHealthState(statusError), 20);
    EXPECT_EQ(VRQUtil::opstatusToHealthState(statusUnknown), 0);
}

TEST(VRQUtil, VersionTexts)
{
    // A valid text has at least a major and a minor number, and a suffix such as " (B)" is
    // allowed. Validity and range are separate: 70000.1 is well formed, yet its major number
    // exceeds the 65535 that a uint16_t can hold, so only that part is refused. 1.99999999999 is
    // refused as a whole.
    struct Case {
        const char *text;
        bool valid;
        int major, minor, revision; // -1: not set
    } cases[] = {
        {"2.50", true, 2, 50, -1},
        {"1.2.3", true, 1, 2, 3},
        {"4.11 (B)", true, 4, 11, -1},
        {"7", false, -1, -1, -1},
        {"", false, -1, -1, -1},
        {"a.b", false, -1, -1, -1},
        {"1..2", false, -1, -1, -1},
        {"1.2.", false, -1, -1, -1},
        {"70000.1", true, -1, 1, -1},
        {"1.99999999999", false, -1, -1, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VRQUtil::validateVersion(c.text), c.valid) << c.text;
        // No row expects 999, so a first successful call that left v unwritten would fail the
        // comparison below.
        uint16_t v = 999;
        // The return value tells whether the part could be read, so it is compared with whether
        // the row expects one. For 2.50 the major and minor calls succeed with 2 and 50, and the
        // revision call fails.
        EXPECT_EQ(VRQUtil::stringVersionToMajor(c.text, v), c.major >= 0) << c.text;
        if (c.major >= 0) {
            EXPECT_EQ(v, c.major);
        }
        EXPECT_EQ(VRQUtil::stringVersionToMinor(c.text, v), c.minor >= 0) << c.text;
        if (c.minor >= 0) {
            EXPECT_EQ(v, c.minor);
        }
        EXPECT_EQ(VRQUtil::stringVersionToRevision(c.text, v), c.revision >= 0) << c.text;
        if (c.revision >= 0) {
            EXPECT_EQ(v, c.revision);
        }
    }
}

TEST(VRQUtil, SwitchesAndHostNameFollowSettings)
{
    setenv("VRQ_PERFMONENABLED", "1", 1);
    setenv("VRQ_HEARTBEATINDICATIONSENABLED", "off", 1);
    setenv("VRQ_HOSTNAME", "vrqhost", 1);
    EXPECT_TRUE(VRQUtil::PerfmonEnabled());
    EXPECT_FALSE(VRQUtil::HeartBeatIndicationsEnabled());
    EXPECT_EQ(VRQUtil::getHostName(), "vrqhost");
    // With the variables gone, the switch must fall back to false and the host name to some text
    // that is not empty. This also shows that the values are read at the call and not kept from
    // the first one.
    unsetenv("VRQ_PERFMONENABLED");
    unsetenv("VRQ_HEARTBEATINDICATIONSENABLED");
    unsetenv("VRQ_HOSTNAME");
    EXPECT_FALSE(VRQUtil::PerfmonEnabled());
    EXPECT_FALSE(VRQUtil::getHostName().empty());
}

} // namespace
