// The alerts of the array-controller provider inside sfcb, delivered to a
// CIM-XML listener: one state change of C-alert-1 that raises one alert of
// each of the six classes, raised once.
#include "corvel_sfcb.h"
#include "listener.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The test makes one subscription for each of these classes, and the expected rows further down
// hold one alert for each, so a change here has to be matched there.
const char *const kClasses[] = {"VRQ_CorvelIndication",          "VRQ_CorvelCntlrIndication",
                                "VRQ_CorvelStorageVolumeIndication", "VRQ_CorvelDiskDriveIndication",
                                "VRQ_CorvelStorageEnclosureIndication", "VRQ_CorvelStorageEnclosureTempIndication"};

class SfcbCorvelAlerts : public CorvelSfcbTest {
protected:
    vtest::CimListener listener;

    std::string fixture() const override { return "C-alert-1"; }
    void adjust(vtest::SfcbOptions &o) override
    {
        o.interop = true;
        // Keeps the trap journal of this test under its own root directory.
        o.env.push_back("VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"));
    }
};

// The first pass runs on the unchanged fixture before a listener exists, so the later passes have
// a known state to compare with.
TEST_F(SfcbCorvelAlerts, OneAlertOfEachClassReachesTheListenerOnce)
{
    performWork();
    // The listener has to run before the subscriptions are made, because they carry its port as
    // the destination.
    ASSERT_TRUE(listener.start());
    for (const char *cls : kClasses)
        ASSERT_TRUE(broker.subscribe(listener.port(), cls, "root/orvq", cls)) << broker.error();
    // Nothing has changed yet, so this pass must stay silent: an alert raised here would push the
    // total over the six asserted below.
    performWork();
    // The edits change only the document in memory. There are six, and write() brings them out
    // together, so that the next pass sees one change of state.
    json &c = doc["controllers"][0];
    c["data"]["ControllerOperationalStatus"] = 3;
    c["data"]["BatteryStatus"] = 2;
    c["enclosures"][0]["FanStatus"] = 32771;
    c["enclosures"][0]["TempSensorStatus"] = 32779;
    c["physicalDisks"][0]["Status"] = 3;
    c["logicalDisks"][0]["Status"] = 32772;
    write();
    performWork();
    ASSERT_TRUE(listener.waitFor(6)) << broker.log() << log();
    // Runs again on the same data, where a repeated alert would be a seventh. The sleep leaves
    // time for a late delivery to arrive before the list is read.
    performWork();
    sleep(2);
    std::vector<json> got = listener.indications();
    ASSERT_EQ(got.size(), 6u) << log();
    // Class, event id, trap and one value each, derived by hand.
    struct Row {
        std::string cls, eventID;
        int trap;
        std::string name, type;
        json value;
    };
    // Some values are translated on the way: FanStatus 32771 is expected as 3 and TempSensorStatus
    // 32779 as 4, while the volume's 32772 stays in the array after a 3. The serial number keeps
    // its leading and trailing blanks.
    const std::vector<Row> want = {
        {"VRQ_CorvelCntlrIndication", "VRQCV-CTRL-0002", 3015, "ztkDaCtrlrBoardStatus", "sint32", 3},
        {"VRQ_CorvelIndication", "VRQCV-GEN-0008", 3040, "ztkDaAccelTotalMemory", "sint32", 2097152},
        {"VRQ_CorvelStorageEnclosureIndication", "VRQCV-ENC-0006", 8029, "ztkSsBoxFanorPowerSupplyStatus", "sint32",
         3},
        {"VRQ_CorvelStorageEnclosureTempIndication", "VRQCV-ENC-0009", 8009, "ztkCVEncTempTrapStatus", "sint32", 4},
        {"VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0002", 3046, "ztkDaPhyDrvSerialNum", "string", " ZA1 0001 "},
        {"VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0003", 3034, "DeviceOperationalStatus", "uint16[]",
         json::array({3, 32772})},
    };
    std::set<std::string> seen;
    for (const auto &i : got) {
        const json &p = i["properties"];
        std::string cls = i["class"];
        seen.insert(cls);
        // Stays false for an alert whose class has no row, which would otherwise pass without a
        // single check.
        bool matched = false;
        for (const auto &w : want) {
            if (w.cls != cls)
                continue;
            matched = true;
            EXPECT_EQ(p["EventID"]["value"], w.eventID) << cls;
            // wireTyped builds the value together with its CIM type, so a right number of the
            // wrong type fails. The event id above is compared by value alone.
            EXPECT_EQ(p["TrapID"], vtest::wireTyped("sint32", w.trap)) << cls;
            EXPECT_EQ(p[w.name], vtest::wireTyped(w.type, w.value)) << cls << " " << w.name;
            EXPECT_EQ(p["SystemCreationClassName"]["value"], "VRQ_ComputerSystem") << cls;
        }
        EXPECT_TRUE(matched) << cls;
    }
    // Six deliveries from six different classes means one of each. A class delivered twice would
    // leave at most five here.
    EXPECT_EQ(seen.size(), 6u);
}

} // namespace
