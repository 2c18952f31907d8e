// The base-server data sources on their own: the fixture reader, the blade
// and LED walks, the settings library and the host-name store.
#include "BaseServerFixture.h"
#include "ComputerSystemMRA.h"
#include "MPMRA.h"
#include "PeriodicAlert.h"
#include "VRQEVFilters.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

// Gives each test its own temporary root. The test writes its input files there, runs the code
// under test in a child process and compares what the child printed; files the child leaves, such
// as log.txt, are read afterwards by the parent.
struct DataSources : ::testing::Test {
    vtest::TempDir root{"ds"};
    // May be called again to replace the text, also from inside a child, because parent and child
    // see the same directory.
    void conf(const std::string &text)
    {
        vtest::mkdirs(root / "sim");
        vtest::write_file(root / "sim/baseserver.conf", text);
    }
    // FN's output in a child whose root is this test's.
    std::string child(const std::function<void()> &fn)
    {
        return vtest::in_child({"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "log.txt")}, fn);
    }
};

TEST_F(DataSources, FixtureLinesValuesAndFields)
{
    // The order of the lines matters: the log is checked for line numbers 3 and 12, which are "not
    // a line" and the entry with an empty key. Adding a line in front of either moves those
    // numbers.
    conf("# comment\n  a = 1   \nnot a line\nb=0x1F # trailing comment\nlist = x\nlist = y\na = 2\n"
         "neg = -3\nbig = 256\nflag = yes\nbad = maybe\n = nokey\n");
    std::string out = child([] {
        Logger log("T");
        BaseServerFixture f(log);
        std::cout << f.text("a").value_or("?") << "|" << f.number("b").value_or(999) << "|"
                  << f.all("list").size() << f.all("list")[1] << "|" << f.number("neg").has_value()
                  << f.number("big", 255).has_value() << f.number("big").value_or(0) << "|"
                  << f.flag("flag").value_or(false) << f.flag("bad").has_value() << f.text("none").has_value();
    });
    // For a repeated key, text() gives the last value (2) while all() keeps both list entries.
    // 0x1F reads as 31. The group 00256 is: -3 is no number, 256 is above the limit 255 and so
    // absent, and without that limit it is 256. In the last group only "yes" gives a flag; "maybe"
    // and an unknown key have no value.
    EXPECT_EQ(out, "2|31|2y|00256|100");
    std::string log = vtest::read_file(root / "log.txt");
    EXPECT_NE(log.find("baseserver.conf:3: not a \"key = value\" line"), std::string::npos) << log;
    EXPECT_NE(log.find("baseserver.conf:12: not a \"key = value\" line"), std::string::npos) << log;

    // Fields are trimmed, and a text with fewer than n of them is filled up with empty ones, so ""
    // with n = 2 gives two empty fields. More than n is refused.
    struct Case {
        std::string value;
        size_t n;
        bool ok;
        std::vector<std::string> fields;
    } cases[] = {
        {"a|b|c", 3, true, {"a", "b", "c"}},
        {"a| b ", 3, true, {"a", "b", ""}},
        {"a|b|c|d", 3, false, {}},
        {"", 2, true, {"", ""}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> v;
        EXPECT_EQ(BaseServerFixture::fields(c.value, c.n, v), c.ok) << c.value;
        // After a refusal the content of v is left open; only the return value counts.
        if (c.ok) {
            EXPECT_EQ(v, c.fields) << c.value;
        }
    }
}

TEST_F(DataSources, BladeAndLedWalks)
{
    conf("blade = 0x05000000|Orva|P|S1|K|V|28\nblade = 1|2|3|4|5|6|7|8\nblade = -|Orva|-||K|V|x\n"
         "led = 1 3\nled = -\nled = 9 1\n");
    std::string out = child([] {
        Logger log("T");
        ComputerSystemMRA cs(log);
        ComputerSystemChassisMRADataObject b;
        for (MRAStatusEnum rc = cs.getFirstBladeData(false, &b); rc == MRA_STATUS_SUCCESS;
             rc = cs.getNextBladeData(false, &b)) {
            // Set anew for each blade, so a getter that fails shows 0 and not the value of the
            // blade before.
            uint32_t oem = 0, type = 0;
            std::string serial;
            // Each status is printed in front of its value, so the getter has to run before the
            // value is read; C++17 guarantees this left-to-right order for <<.
            std::cout << "[" << b.getChassisOEMInformation(oem) << oem << " " << b.getChassisSerialNumber(serial)
                      << serial << " " << b.getChassisType(type) << type << "]";
        }
        // With true as first argument the call answers 4, although the fixture holds readable
        // blades.
        std::cout << cs.getFirstBladeData(true, &b);
        ComputerSystemLedMRA leds(log);
        ComputerSystemMRALedDataObject l;
        for (MRAStatusEnum rc = leds.getFirstData(false, &l); rc == MRA_STATUS_SUCCESS; rc = leds.getNextData(false, &l)) {
            ComputerSystemLedTypeEnum t = Illegal_Led_Type;
            ComputerSystemLedStateEnum s = Illegal_Led_State;
            std::cout << "{" << l.getComputerSystemLedType(t) << t << l.getComputerSystemLedState(s) << s << "}";
        }
    });
    // The second blade has too many fields and is skipped; the third has no
    // OEM word, an empty serial and an unreadable type. An LED type of 9 is
    // outside the enumeration: not readable.
    EXPECT_EQ(out, "[083886080 0S1 028][10 0 10]4{0103}{1010}{1001}");
    // The skipped blade is not silent: the log names the limit of seven fields.
    EXPECT_NE(vtest::read_file(root / "log.txt").find("blade: more than 7 fields"), std::string::npos);
}

// One LED walk reads the fixture once: a change during the walk shows in the
// next walk only.
TEST_F(DataSources, LedWalkReadsTheFixtureOnce)
{
    conf("led = 1 3\nled = 2 4\n");
    // Captures this because the lambda calls conf() within the child while the walk is still going
    // on.
    std::string out = child([this] {
        Logger log("T");
        ComputerSystemLedMRA leds(log);
        for (int walk = 0; walk < 2; walk++) {
            ComputerSystemMRALedDataObject l;
            for (MRAStatusEnum rc = leds.getFirstData(false, &l); rc == MRA_STATUS_SUCCESS;
                 rc = leds.getNextData(false, &l)) {
                ComputerSystemLedTypeEnum t = Illegal_Led_Type;
                l.getComputerSystemLedType(t);
                std::cout << t;
                // Rewritten while the first record is being handled. The first walk must still go
                // on to type 2 of the old text, and only the second walk's getFirstData sees type
                // 3, hence "12|3|".
                conf("led = 3 1\n");
            }
            std::cout << "|";
        }
    });
    EXPECT_EQ(out, "12|3|");
}

// The OS texts come from the hypervisor's version listing, as the host MIB
// composes them; no listing or another text leaves them unread.
TEST_F(DataSources, OsTextsFromTheVersionListing)
{
    // The description is product, version and build number, with "Releasebuild-17700523" shortened
    // to "Build-17700523", then Update and Patch, each left out when it is 0. So 7.0.3 with Update
    // 3 and Patch 0 ends at "Update 3".
    struct Case {
        std::string listing; // "" : no file
        std::string want;    // name|version|description, "-" unread
    } cases[] = {
        {"VersionGet:\n   Product: VMware ESXi\n   Version: 6.7.0\n   Build: Releasebuild-17700523\n"
         "   Update: 3\n   Patch: 135\n",
         "VMware ESXi|6.7.0|VMware ESXi 6.7.0 Build-17700523 Update 3 Patch 135"},
        {"VersionGet:\n   Product: VMware ESXi\n   Version: 7.0.3\n   Build: Releasebuild-21930508\n"
         "   Update: 3\n   Patch: 0\n",
         "VMware ESXi|7.0.3|VMware ESXi 7.0.3 Build-21930508 Update 3"},
        {"VersionGet:\n   Product: VMware ESXi\n   Version: 7.0.0\n   Build: Releasebuild-15843807\n"
         "   Update: 0\n   Patch: 22\n",
         "VMware ESXi|7.0.0|VMware ESXi 7.0.0 Build-15843807 Patch 22"},
        {"", "-|-|-"},
        {"Error: not supported\n", "-|-|-"},
    };
    // rack4's SMBIOS image: the system record the walk needs.
    vtest::mkdirs(root / "vmfs/devices/char/mem");
    // Made once for all cases. The ASSERT stops the test here, since otherwise every case would
    // fail with "no record" and hide the cause.
    ASSERT_EQ(vtest::run({DS_SMBIOSGEN, std::string(DS_HOSTS) + "/rack4/sim/smbios.desc",
                          root / "vmfs/devices/char/mem/smbios"}),
              0);
    for (const auto &c : cases) {
        vtest::mkdirs(root / "sim/cmd/localcli");
        // All cases share this one file, so a case without a listing has to delete what the case
        // before it wrote.
        std::string path = root / "sim/cmd/localcli/system_version_get.out";
        if (c.listing.empty())
            std::remove(path.c_str());
        else
            vtest::write_file(path, c.listing);
        std::string out = child([] {
            Logger log("T");
            ComputerSystemMRADataObject r(log);
            ComputerSystemMRA cs(log);
            if (cs.getFirstData(false, &r) != MRA_STATUS_SUCCESS) {
                std::cout << "no record";
                return;
            }
            // The getters' return values are not looked at: a text that is not read shows by its
            // "-" staying in place.
            std::string name = "-", version = "-", description = "-";
            r.getHostOSName(name);
            r.getHostOSVersion(version);
            r.getHostOSDescription(description);
            std::cout << name << "|" << version << "|" << description;
        });
        EXPECT_EQ(out, c.want) << c.listing;
    }
}

TEST_F(DataSources, SettingsLibrary)
{
    // No file means 0 days and success, and the last of several entries wins. The result is an
    // unsigned char, so 256 and -1 are refused with 1, as are a word and an empty value. The -1 in
    // days only marks that no value is compared.
    struct Case {
        std::string file; // "" : no file
        int rc;
        int days;
    } cases[] = {
        {"", 0, 0},
        {"TimeIntervalEV = 3\n", 0, 3},
        {"# x\nTimeIntervalEV = 1\nTimeIntervalEV = 7\n", 0, 7},
        {"TimeIntervalEV = 256\n", 1, -1},
        {"TimeIntervalEV = -1\n", 1, -1},
        {"TimeIntervalEV = two\n", 1, -1},
        {"TimeIntervalEV =\n", 1, -1},
    };
    for (const auto &c : cases) {
        // Removes the settings of the case before, so that "no file" really starts without one.
        vtest::remove_tree(root / "etc");
        if (!c.file.empty()) {
            vtest::mkdirs(root / "etc/cim/vrq");
            vtest::write_file(root / "etc/cim/vrq/evfilters.conf", c.file);
        }
        std::string out = child([] {
            // Starts at 200, which no case expects, so the 0 of the first case must have been
            // written by the getter.
            unsigned char days = 200;
            int init = VRQ::VRQEVFilters::init();
            int rc = VRQ::VRQEVFilters::getTimeIntervalEV(&days);
            std::cout << init << " " << rc << " " << (rc == 0 ? int(days) : -1);
        });
        EXPECT_EQ(out, "0 " + std::to_string(c.rc) + " " + std::to_string(c.days)) << c.file;
    }
    vtest::remove_tree(root / "etc");
    std::string out = child([] {
        std::vector<bool> flags;
        VRQ::VRQEVFilters::init(); // makes the settings directory
        std::cout << VRQ::VRQEVFilters::getMPEVFilter(&flags) << flags.size() << flags[0];
        std::cout << VRQ::VRQEVFilters::setMPEVFilter({true, false, true, true, false, false, true, false});
        // One flag instead of eight is refused with 1, and the read that follows shows that the
        // eight stored before are still there.
        std::cout << VRQ::VRQEVFilters::setMPEVFilter({true});
        VRQ::VRQEVFilters::getMPEVFilter(&flags);
        for (bool f : flags)
            std::cout << f;
    });
    // "081" is return code 0, eight flags and a first flag that is set, all without a settings
    // file. Then come 0 for the accepted write, 1 for the refused one, and the flags read back.
    EXPECT_EQ(out, "081" "0" "1" "10110010");
    EXPECT_EQ(vtest::read_file(root / "etc/cim/vrq/evfilters.conf"), "MPEVFilter = 10110010\n");
}

TEST_F(DataSources, HostNamePushedToTheManagementProcessor)
{
    // Refused are an empty name, one with a space or a tab, and one above 255 characters; 255
    // itself is still accepted.
    struct Case {
        std::string name;
        int rc;
    } cases[] = {
        {"rack5", 0}, {"", 1}, {"two words", 1}, {std::string(255, 'h'), 0}, {std::string(256, 'h'), 1},
        {"tab\there", 1},
    };
    for (const auto &c : cases) {
        vtest::mkdirs(root / "sim");
        // The file is checked for existence below, so one left by an accepted name would make the
        // next refusal look like a write.
        remove((root / "sim/mp-hostname").c_str());
        std::string out = child([&] {
            Logger log("T");
            MPMRA *mp = mpMRAFactory(log);
            std::cout << mp->setHostName(c.name);
            // The caller owns the object the factory returns.
            delete mp;
        });
        EXPECT_EQ(out, std::to_string(c.rc)) << c.name;
        // A refused name must leave no file at all, not even an empty one.
        EXPECT_EQ(vtest::file_exists(root / "sim/mp-hostname"), c.rc == 0) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(vtest::read_file(root / "sim/mp-hostname"), c.name + "\n");
        }
    }
}

// The periodic test alert on a clock that runs on, stands or goes back.
TEST(PeriodicAlert, StepsOfTheClock)
{
    const uint32_t day = 86400;
    // An alert is due from exactly one period on: 86399 seconds wait, 86400 send. Three missed
    // days give a single Send with the whole 259200 seconds as elapsed. If now lies before last,
    // the step is Restart with 0, so the unsigned difference never wraps to a huge value.
    struct Case {
        time_t now, last;
        VRQ::PeriodicStep step;
        uint32_t elapsed;
    } cases[] = {
        {1000 + day - 1, 1000, VRQ::PeriodicStep::Wait, day - 1},
        {1000 + day, 1000, VRQ::PeriodicStep::Send, day},
        {1000 + 3 * day, 1000, VRQ::PeriodicStep::Send, 3 * day},
        {1000, 1000, VRQ::PeriodicStep::Wait, 0},
        {999, 1000, VRQ::PeriodicStep::Restart, 0}, // clock set back: no alert, no stall
        {1000, 1000 + 10 * day, VRQ::PeriodicStep::Restart, 0},
    };
    for (const auto &c : cases) {
        // Starts at 7, which no case expects, so the steps that report 0 must have written it.
        uint32_t elapsed = 7;
        EXPECT_EQ(VRQ::periodicStep(c.now, c.last, day, elapsed), c.step) << c.now << " " << c.last;
        EXPECT_EQ(elapsed, c.elapsed) << c.now << " " << c.last;
    }
}

} // namespace
