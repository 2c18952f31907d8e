/*
 * Checks the lookup of indication records in a text file with one record per line and fields
 * parted by bars. A database object is opened for one indication class and finds a record by event
 * id, returning a status that tells absent, malformed and unreadable apart. Small files written
 * for each case cover the fields and the failures, and the last case goes through the shipped
 * database for the event ids listed per class.
 */
#include "IndicationDB.h"
#include "env_guard.h"
#include "vtest.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using namespace VRQ;

namespace {

// The file is written in the constructor body, after the directory and the variables are in place.
// Both variables are cleared again before the directory goes, as members are destroyed in reverse
// order.
struct DBFile {
    vtest::TempDir dir{"idb"};
    EnvGuard db{"VRQ_INDICATIONDB", dir / "db.txt"};
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    DBFile(const std::string &text) { vtest::write_file(dir / "db.txt", text); }
};

// A record has 17 fields, the class and id first. Both classes use id 5, so a lookup that ignored
// the class would find two records.
const char kGood[] =
    "# class|id|...\n"
    "VRQ_TestIndication|5|VRQTest|WBEM Test|TEST-5|3|desc five|summary five|7|8|other sub|5|oat|osev|12|cause text|do this\n"
    "VRQ_OtherIndication|5|VRQOther|W|O-5|2|d|s|1|0||1|||0||\n";

TEST(IndicationDB, FindsRecordOfItsOwnClassWithAllFields)
{
    DBFile f(kGood);
    Logger log("T");
    IndicationDB db(log, "VRQ_TestIndication");
    IndDBRec r;
    ASSERT_EQ(db.getRecord(5, r), IndicationDBStatusOK);
    EXPECT_EQ(r.getProviderName(), "VRQTest");
    EXPECT_EQ(r.getEventID(), 5);
    EXPECT_EQ(r.getWBEMProviderName(), "WBEM Test");
    EXPECT_EQ(r.getWBEMEventID(), "TEST-5");
    EXPECT_EQ(r.getSeverity(), 3);
    EXPECT_EQ(r.getDescription(), "desc five");
    EXPECT_EQ(r.getSummary(), "summary five");
    EXPECT_EQ(r.getEventCategory(), 7u);
    EXPECT_EQ(r.getEventSubCategory(), 8u);
    EXPECT_EQ(r.getOtherEventSubCategory(), "other sub");
    EXPECT_EQ(r.getAlertType(), 5);
    EXPECT_EQ(r.getOtherAlertType(), "oat");
    EXPECT_EQ(r.getOtherSeverity(), "osev");
    EXPECT_EQ(r.getProbableCause(), 12);
    EXPECT_EQ(r.getProbableCauseDescription(), "cause text");
    EXPECT_EQ(r.getRecommendedActions(), "do this");

    IndicationDB other(log, "VRQ_OtherIndication");
    IndDBRec o;
    ASSERT_EQ(other.getRecord(5, o), IndicationDBStatusOK);
    EXPECT_EQ(o.getProviderName(), "VRQOther");
    // The line ends in a bar, so its last field is empty; it still counts as a field and reads as
    // an empty string.
    EXPECT_EQ(o.getRecommendedActions(), "");
}

TEST(IndicationDB, StatusesForMissingMalformedAndUnreadable)
{
    // Each malformed text breaks one rule: ten fields where 17 are needed, a word for the
    // severity, an alert type of 70000, which is more than 16 bits can hold, or a second record
    // with the same class and id. The last row shows that a bad record for id 5 leaves id 6
    // usable.
    struct Case {
        const char *name;
        std::string text;
        int id;
        IndicationDBStatusEnum want;
    } cases[] = {
        {"absent id", kGood, 6, IndicationDBStatusRecordDoesNotExist},
        {"too few fields", "VRQ_TestIndication|5|P|W|E|3|d|s|7|8\n", 5, IndicationDBStatusMalformedRecord},
        {"severity not a number", "VRQ_TestIndication|5|P|W|E|high|d|s|7|8||5|||12||\n", 5,
         IndicationDBStatusMalformedRecord},
        {"alert type out of range", "VRQ_TestIndication|5|P|W|E|3|d|s|7|8||70000|||12||\n", 5,
         IndicationDBStatusMalformedRecord},
        {"duplicate id", std::string(kGood) + "VRQ_TestIndication|5|P|W|E|3|d|s|7|8||5|||12||\n", 5,
         IndicationDBStatusMalformedRecord},
        {"other records unaffected by a bad one", "VRQ_TestIndication|5|P|W|E|x|d|s|7|8||5|||12||\n"
                                                  "VRQ_TestIndication|6|P|W|E|3|d|s|7|8||5|||12||\n",
         6, IndicationDBStatusOK},
    };
    for (const auto &c : cases) {
        // A new file and a new database object for each row, so nothing read for one row can
        // answer for the next.
        DBFile f(c.text);
        Logger log("T");
        IndicationDB db(log, "VRQ_TestIndication");
        IndDBRec r;
        EXPECT_EQ(db.getRecord(c.id, r), c.want) << c.name;
    }
    DBFile f(kGood);
    // Overrides the guard's value with a path that was never written; the guard still clears the
    // variable at the end.
    setenv("VRQ_INDICATIONDB", (f.dir / "absent.txt").c_str(), 1);
    Logger log("T");
    IndicationDB missing(log, "VRQ_TestIndication");
    IndDBRec r;
    EXPECT_EQ(missing.getRecord(5, r), IndicationDBStatusCannotOpenDB);
}

// The shipped database holds a record for every event of every indication
// class of the three providers.
TEST(IndicationDB, ShippedDatabaseCoversEveryProviderEvent)
{
    // VRQ_INDICATION_DB is a macro set by the build, while the quoted name is the environment
    // variable the code reads.
    setenv("VRQ_INDICATIONDB", VRQ_INDICATION_DB, 1);
    vtest::TempDir d("idb");
    setenv("VRQ_LOGFILE", (d / "log.txt").c_str(), 1);
    // The ids the case expects to find per class. An event added to a provider needs its id here
    // as well as a record in the database, or this case will not notice a missing record.
    const std::map<std::string, std::set<int>> events = {
        {"VRQ_CorvelIndication", {6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 100}},
        {"VRQ_CorvelCntlrIndication", {1, 2}},
        {"VRQ_CorvelStorageVolumeIndication", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"VRQ_CorvelDiskDriveIndication", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"VRQ_CorvelStorageEnclosureIndication", {1, 2, 3, 4, 5, 6}},
        {"VRQ_CorvelStorageEnclosureTempIndication", {7, 8, 9}},
        {"VRQ_BaseServerIndication", {1, 2, 4, 100, 101, 102, 103, 200, 201, 202, 203, 204}},
        {"VRQ_MPIndication", {1, 2, 3, 4, 5, 6, 7, 100}},
    };
    Logger log("T");
    for (const auto &cls : events) {
        IndicationDB db(log, cls.first);
        for (int id : cls.second) {
            IndDBRec r;
            // Stops at the first absent or malformed record and names its class and id, since the
            // field checks below would say nothing useful about an unfilled record.
            ASSERT_EQ(db.getRecord(id, r), IndicationDBStatusOK) << cls.first << " " << id;
            EXPECT_EQ(r.getEventID(), id);
            EXPECT_FALSE(r.getSummary().empty()) << cls.first << " " << id;
            EXPECT_FALSE(r.getDescription().empty()) << cls.first << " " << id;
            EXPECT_FALSE(r.getWBEMEventID().empty()) << cls.first << " " << id;
        }
    }
    // Nothing in the shipped file is malformed.
    EXPECT_EQ(vtest::read_file(d / "log.txt"), "");
    unsetenv("VRQ_INDICATIONDB");
    unsetenv("VRQ_LOGFILE");
}

} // namespace
