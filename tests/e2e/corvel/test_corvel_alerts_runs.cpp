// The alerts of the array-controller provider inside cimbroker: the first run,
// indications switched off, the heartbeat, failed sends, long texts and a
// change during an alert.
#include "corvel_alerts_fixture.h"

#include <gtest/gtest.h>

namespace cvalerts {
namespace {

std::vector<std::string> eventsOf(const std::vector<json> &alerts)
{
    std::vector<std::string> out;
    for (const auto &a : alerts)
        out.push_back(eventOf(a));
    return out;
}

// C-alert-first: the controller degraded with its board in error, battery
// failed and cache permanently disabled (state 13); the enclosure degraded
// with a degraded fan, a non-redundant power supply and a critical
// temperature; the logical drive waiting for encryption (32787); drives in
// SSD wear-out (32774, no gas gauge), 56-day wear (gas gauge), path in
// error (32771), state 32776, and 5 % wear without a gas gauge.
TEST_F(CorvelAlerts, FirstRunReportsTheStatesFoundAtStartOnceThenOnlyChanges)
{
    load("C-alert-first");
    start();
    send("subscribe VRQCorvel\n");
    tick();
    const std::vector<std::string> want = {
        "VRQ_CorvelCntlrIndication VRQCV-CTRL-0002",
        "VRQ_CorvelIndication VRQCV-GEN-0011",
        "VRQ_CorvelIndication VRQCV-GEN-0008",
        "VRQ_CorvelStorageEnclosureIndication VRQCV-ENC-0005",
        "VRQ_CorvelStorageEnclosureTempIndication VRQCV-ENC-0009",
        "VRQ_CorvelStorageVolumeIndication VRQCV-LD-0001",
        "VRQ_CorvelDiskDriveIndication VRQCV-PD-0006",
        "VRQ_CorvelDiskDriveIndication VRQCV-PD-0011",
    };
    std::vector<json> a = alerts();
    ASSERT_EQ(eventsOf(a), want) << log();
    expectProps(a[0], {{"VariableValues", {"string[]", {"ControllerStateChange", "2147483648", "CSN778"}}},
                       {"ztkDaCtrlrBoardStatus", {"sint32", 3}}},
                "controller");
    expectProps(a[1], {{"ztkDaAccelErrCode", {"sint32", 17}}, {"zkkDaAccelStatus", {"sint32", 5}}}, "cache");
    expectProps(a[5], {{"DeviceOperationalStatus", {"uint16[]", {2}}},
                       {"VariableValues", {"string[]", {"LogicalVolumeStateChange"}}}},
                "volume");
    EXPECT_FALSE(a[5]["properties"].contains("DeviceOperationalStatusPrevious"));
    // SSD wear-out in the drive status: the wear trap with the status as wear.
    expectProps(a[6], {{"TrapID", {"sint32", 3049}}, {"ztkDaPhyDrvSSDWearStatus", {"sint32", 32774}}}, "wear-out");
    expectProps(a[7], {{"VariableValues", {"string[]", {"DiskDriveSSDWearOutStatusChange", "2", "None"}}},
                       {"ztkDaPhyDrvSSDWearStatus", {"sint32", 2}}},
                "56 days");
    EXPECT_NE(log().find("CV Physical Disk ZA10003 Status not OK: Physical path in error (32771)"), std::string::npos);
    EXPECT_NE(log().find("event 5 from status 1 to 32771 is not sent"), std::string::npos);

    tick();
    EXPECT_EQ(alerts().size(), want.size());
    // The drive with a path in error recovers: event 1 after 32771 sends
    // nothing; the drive in 32776 moves on to 32777: degraded in the diff.
    controller()["physicalDisks"][2]["Status"] = 1;
    controller()["physicalDisks"][3]["Status"] = 32777;
    write();
    tick();
    a = alerts();
    ASSERT_EQ(a.size(), want.size() + 1) << log();
    EXPECT_EQ(eventOf(a.back()), "VRQ_CorvelDiskDriveIndication VRQCV-PD-0005");
    expectProps(a.back(), {{"ztkHoTrapFlags", {"sint32", 12}}, {"ztkDaPhyDrvStatus", {"sint32", 1}}}, "32777");
    EXPECT_NE(log().find("event 1 from status 32771 to 1 is not sent"), std::string::npos);
}

TEST_F(CorvelAlerts, StatesFoundWhileIndicationsWereOffAreNeverReported)
{
    load("C-alert-first");
    start();
    tick();
    send("subscribe VRQCorvel\n");
    tick();
    tick();
    EXPECT_TRUE(alerts().empty()) << log();
    // A change made while they are on is reported.
    controller()["data"]["BatteryStatus"] = 1;
    write();
    tick();
    EXPECT_EQ(eventsOf(alerts()), std::vector<std::string>{"VRQ_CorvelIndication VRQCV-GEN-0006"});
}

TEST_F(CorvelAlerts, HeartbeatOnEveryScheduledPassAndNothingWhenIndicationsAreOff)
{
    load("C-alert-1");
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1", "VESK_TIME_SCALE=300"};
    start();
    send("subscribe VRQCorvel\nrun 55\n"); // passes at 18 and 48 s
    sync();
    std::vector<json> a = alerts();
    ASSERT_EQ(eventsOf(a), (std::vector<std::string>{"VRQ_CorvelIndication VRQCV-GEN-0100",
                                                      "VRQ_CorvelIndication VRQCV-GEN-0100"}))
        << log();
    for (const auto &hb : a) {
        const json &p = hb["properties"];
        EXPECT_EQ(p["Summary"]["value"],
                  "Array controller provider heartbeat " + p["IndicationIdentifier"]["value"].get<std::string>());
        EXPECT_FALSE(p.contains("AlertingManagedElement"));
        EXPECT_FALSE(p.contains("VariableNames"));
        EXPECT_FALSE(p.contains("HWLogicalLocation"));
        EXPECT_EQ(p["IndicationOIDs"]["value"], json({"-1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr}));
    }
    // Indications disabled: neither the heartbeat nor an alert.
    send("unsubscribe VRQCorvel\n");
    controller()["data"]["BatteryStatus"] = 2;
    write();
    tick();
    tick();
    EXPECT_EQ(alerts().size(), 2u) << log();
    EXPECT_TRUE(sink.traps().empty());
}

// The trap pass-through refuses every trap: the indication is delivered
// all the same; the broker refuses the delivery: the trap is sent all the
// same. Neither is retried on the next pass.
TEST_F(CorvelAlerts, AFailedTrapOrDeliveryLosesNeitherTheOther)
{
    load("C-alert-1");
    extraEnv = {"VRQ_TRAPFAIL=1"};
    start();
    send("subscribe VRQCorvel\n");
    tick();
    controller()["enclosures"][0]["FanStatus"] = 32771;
    write();
    tick();
    tick();
    EXPECT_EQ(eventsOf(alerts()), std::vector<std::string>{"VRQ_CorvelStorageEnclosureIndication VRQCV-ENC-0006"});
    EXPECT_NE(log().find("Failed sending snmp trap to Kelm 8029"), std::string::npos);
    finish();
    EXPECT_TRUE(sink.traps().empty());

    extraEnv.clear();
    load("C-alert-1");
    ::unlink((root / "indications.jsonl").c_str());
    start();
    send("subscribe VRQCorvel\nindications fail\n");
    tick();
    controller()["enclosures"][0]["FanStatus"] = 32771;
    write();
    tick();
    tick();
    EXPECT_TRUE(alerts().empty());
    EXPECT_NE(log().find("indication send failure"), std::string::npos);
    std::vector<Trap> t = traps(1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].oid, ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.232.0.8029");
}

// Texts are cut to 47 bytes in their bindings and kept whole in the
// properties; no text is taken as a format.
TEST_F(CorvelAlerts, LongAndPercentTextsReachBindingsCutAndPropertiesWhole)
{
    load("C-alert-1");
    const std::string model = "Model %s%n%x with a name that is longer than forty-seven bytes";
    controller()["enclosures"][0]["Model"] = model;
    write();
    start();
    send("subscribe VRQCorvel\n");
    tick();
    controller()["enclosures"][0]["FanStatus"] = 32770;
    write();
    tick();
    std::vector<json> a = alerts();
    ASSERT_EQ(a.size(), 1u) << log();
    expectProps(a[0], {{"ztkSsBoxModel", {"string", model}}, {"DeviceModel", {"string", model}}}, "model");
    std::vector<Trap> t = traps(1);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_GE(t[0].bindings.size(), 7u);
    EXPECT_EQ(t[0].bindings[6], text("1.3.6.1.4.1.232.8.2.1.1.4.1.2", model.substr(0, 47)));
}

// A change that lands while a pass is reading (and alerting on) the
// controller data is raised on the next pass, once.
TEST_F(CorvelAlerts, AChangeDuringAnAlertIsNeitherLostNorSentTwice)
{
    load("C-alert-1");
    start();
    send("subscribe VRQCorvel\n");
    tick();
    controller()["readDelayMs"] = 1500;
    controller()["data"]["BatteryStatus"] = 2;
    write();
    send("tick\n");
    // While the pass waits in its read of the battery failure, the battery
    // recovers.
    ASSERT_TRUE(vtest::wait_until([&] { return log().find("Controller Data count changed") != std::string::npos; },
                                  20000));
    controller()["data"]["BatteryStatus"] = 1;
    write();
    sync();
    tick();
    tick();
    EXPECT_EQ(eventsOf(alerts()), (std::vector<std::string>{"VRQ_CorvelIndication VRQCV-GEN-0008",
                                                             "VRQ_CorvelIndication VRQCV-GEN-0006"}))
        << log();
}

} // namespace
} // namespace cvalerts
