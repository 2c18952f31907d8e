// The alerts of the array-controller provider inside cimbroker: the fixture of corvel_alerts_e2e.
#ifndef CORVEL_ALERTS_FIXTURE_H
#define CORVEL_ALERTS_FIXTURE_H

#include "broker_pipe.h"
#include "corvel_broker.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using json = nlohmann::json;

namespace cvalerts {

// Paths and texts of the fixture C-alert-1 (C1 with every state good),
// derived by hand.
const char kHost[] = "testhost";
// The host part of these five path constants is spelled out, not built from kHost, so a new host
// name has to be changed in each of them as well. They are compared as text, so key order and
// quoting count.
const char kControllerAME[] =
    "//testhost/root/orvq:VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"PXYZ0A1234\"";
// DeviceID is the model and the serial with their blanks removed, joined by "-": "MB2000 GCWDA"
// and " ZA1 0001 " in driveBindings become MB2000GCWDA-ZA10001 here.
const char kDrive1AME[] = "//testhost/root/orvq:VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\","
                          "DeviceID=\"MB2000GCWDA-ZA10001\",SystemCreationClassName=\"VRQ_CVArraySystem\","
                          "SystemName=\"PXYZ0A1234\"";
const char kDrive2AME[] = "//testhost/root/orvq:VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\","
                          "DeviceID=\"MO0400JDVEU-ZA10002\",SystemCreationClassName=\"VRQ_CVArraySystem\","
                          "SystemName=\"PXYZ0A1234\"";
// Unlike a drive's, this DeviceID keeps its inner blank.
const char kVolumeAME[] = "//testhost/root/orvq:VRQ_CVStorageVolume.CreationClassName=\"VRQ_CVStorageVolume\","
                          "DeviceID=\"600508B1 001C4D52\",SystemCreationClassName=\"VRQ_CVArraySystem\","
                          "SystemName=\"PXYZ0A1234\"";
const char kEnclosureAME[] = "//testhost/root/orvq:VRQ_CVStorageEnclosureProcessor.CreationClassName="
                             "\"VRQ_CVStorageEnclosureProcessor\",Name=\"1-1\"";

// The binding lines snmptrapd writes: ".oid = TYPE: value".
inline std::string integer(const std::string &oid, long v)
{
    // OID comes without its leading dot, which is added here: integer("1.3", 5) gives ".1.3 =
    // INTEGER: 5".
    return "." + oid + " = INTEGER: " + std::to_string(v);
}
inline std::string text(const std::string &oid, const std::string &v)
{
    // The value goes between the quotes as it is, with no escaping and no trimming, so blanks at
    // its ends stay part of the expected text.
    return "." + oid + " = STRING: \"" + v + "\"";
}

// The two bindings that open the drive, volume, box and controller lists below: the flags, then
// the host name.
inline std::vector<std::string> leading(int flags)
{
    return {integer("1.3.6.1.4.1.232.11.2.11.1", flags), text("1.3.6.1.2.1.1.5", kHost)};
}

// A is taken by value, so the caller's list stays as it was. The order is A, then B, and the lists
// are built in the order the trap carries them.
inline std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One transition: the edit of the fixture, the alert it raises and the
// trap that mirrors it.
struct Transition {
    std::string what;
    // Changes the controller in place; the change reaches the provider only once the document is
    // written out again.
    std::function<void(json &controller)> edit;
    std::string cls;
    std::string eventID;   // the database's event id text
    // The pairs have the shape expectProps compares, so the type must match as well as the value.
    json props;            // {name: [type, value]} that must be there, exactly
    unsigned trap;         // 0: none
    std::vector<std::string> bindings;
};

// K counts from 0. This is the non-const operator[] of the json library: a K past the end grows
// the array with nulls instead of failing.
inline json &drive(json &c, int k)
{
    return c["physicalDisks"][k];
}

// The bindings of the drive traps for drive 1 (box 1, bay 1: index 65537)
// and drive 2 (bay 2: 65538) of controller 1.
inline std::vector<std::string> driveBindings(int flags, int k, int status, int failure, int wear = -1)
{
    // K counts from 0, so drive 1 is k = 0 and its index 65536 + 0 + 1 = 65537. An OID is table
    // prefix, column, controller, drive: column 37 of drive 1 ends in "37.1.65537".
    const std::string c = "1", d = std::to_string(65536 + k + 1);
    const std::string col = "1.3.6.1.4.1.232.3.2.5.1.1.";
    // Two entries in each array, so K must be 0 or 1. These are the raw texts, blanks included,
    // because the trap carries them unstripped while the object paths use the stripped form.
    const char *model[] = {"MB2000 GCWDA", "MO0400JDVEU"}, *fw[] = {"HPD4", "4.02"},
               *serial[] = {" ZA1 0001 ", "ZA10002"};
    std::vector<std::string> b = plus(leading(flags), {
        text("1.3.6.1.4.1.232.3.2.2.1.1.20.1", "Corvel P440 in Slot 3"),
        integer(col + "1." + c + "." + d, 1),
        integer(col + "2." + c + "." + d, 65536 + k + 1),
        text(col + "64." + c + "." + d, "Physical Volume Port 1I Box 1 Bay " + std::to_string(k + 1)),
        integer(col + "60." + c + "." + d, 3),
        text(col + "3." + c + "." + d, model[k]),
        text(col + "4." + c + "." + d, fw[k]),
        text(col + "51." + c + "." + d, serial[k]),
        integer(col + "55." + c + "." + d, failure),
        integer(col + "37." + c + "." + d, status),
        integer(col + "50." + c + "." + d, 1),
    });
    // Zero is a real wear value, so a negative one, the default, means that the trap has no such
    // binding. When present it comes last.
    if (wear >= 0)
        b.push_back(integer(col + "73." + c + "." + d, wear));
    return b;
}

inline std::vector<std::string> volumeBindings(int flags, int status)
{
    // The row is fixed at 1.1, so "4.1.1" below is column 4 of that row; it takes STATUS.
    const std::string col = "1.3.6.1.4.1.232.3.2.3.1.1.";
    return plus(leading(flags), {text("1.3.6.1.4.1.232.3.2.2.1.1.20.1", "Logical Volume 1 (Unknown)"),
                                 integer(col + "1.1.1", 1), integer(col + "2.1.1", 1), integer(col + "4.1.1", status)});
}

// Box number 1 of controller 1: b = 2.
inline std::vector<std::string> boxBindings(int flags, int column, int status)
{
    // COLUMN picks which status column the trap reports; it stands between columns 17 and 23. With
    // column 8 the OID ends in "8.1.2", the row being 1.2.
    const std::string col = "1.3.6.1.4.1.232.8.2.1.1.";
    return plus(leading(flags), {text(col + "18.1.2", "Corvel P440 in Slot 3"), integer(col + "1.1.2", 1),
                                 integer(col + "2.1.2", 2), text(col + "6.1.2", "ORVQ"), text(col + "4.1.2", "D3700"),
                                 text(col + "17.1.2", "ENC0001"),
                                 integer(col + std::to_string(column) + ".1.2", status),
                                 text(col + "23.1.2", "Port 1I Box 1")});
}

inline std::vector<std::string> controllerBindings(int flags, std::vector<std::string> accel)
{
    // The inner plus joins the leading pair and five fixed bindings; ACCEL, which the caller
    // builds and may leave empty, follows them.
    const std::string col = "1.3.6.1.4.1.232.3.2.2.";
    return plus(plus(leading(flags), {text(col + "1.1.20.1", "Corvel P440 in Slot 3"), text(col + "1.1.2.1", "27"),
                                      integer(col + "2.1.1.1", 1), text(col + "2.1.11.1", "CSN778"),
                                      integer(col + "2.1.12.1", 2097152)}),
                accel);
}

// Wraps the list as the [type, value] pair that Transition::props holds.
inline json oids(std::vector<json> v)
{
    return json::array({"string[]", v});
}

// The same table prefix as COL in driveBindings; the two have to stay equal.
const std::string kDriveCol = "1.3.6.1.4.1.232.3.2.5.1.1.";

// The OID list that belongs to driveBindings: the loop names the same ten columns in the same
// order, so a column added or moved there must be changed here too.
inline json driveOids(int trap, int k)
{
    std::string d = "1." + std::to_string(65536 + k + 1);
    std::vector<json> v = {"1.3.6.1.4.1.232.0." + std::to_string(trap), "", "", "1.3.6.1.4.1.232.3.2.2.1.1.20.1"};
    for (const char *c : {"1.", "2.", "64.", "60.", "3.", "4.", "51.", "55.", "37.", "50."})
        v.push_back(kDriveCol + c + d);
    // This last place is always filled, with "-1" for traps other than 3049, so the list has 15
    // entries for any trap. In driveBindings the wear binding is left out instead.
    v.push_back(trap == 3049 ? json(kDriveCol + "73." + d) : json("-1"));
    return oids(v);
}

// The trap OID of a snmptrapd line and the bindings after it.
struct Trap {
    std::string oid;
    std::vector<std::string> bindings;
};

// "TRAP v2 ... | uptime | trap OID | binding | ...": no text of these
// alerts holds " | ".
inline Trap parseTrap(const std::string &line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // The last part has no bar after it: find gives npos, substr takes the rest and the loop
        // ends. A line without any bar yields one part.
        size_t bar = line.find(" | ", start);
        parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 3;
    }
    Trap t;
    // A shorter line leaves the Trap empty, which a comparison of the OID then shows. With exactly
    // three parts begin() + 3 is end(), so the bindings are empty.
    if (parts.size() >= 3) {
        t.oid = parts[2];
        t.bindings.assign(parts.begin() + 3, parts.end());
    }
    return t;
}

// A test loads a fixture, calls start(), then changes controller(), calls write() and tick(), and
// reads alerts() or traps(). The trap sink is up before start() because its port goes into the
// broker's environment.
struct CorvelAlerts : CorvelBrokerTest {
    vtest::TrapSink sink;
    vtest::BrokerPipe broker;
    // The state being edited, kept in memory; edits stay here until write() puts the whole
    // document in place.
    json doc;

    void SetUp() override
    {
        // First, because the base makes the directory into which write() puts the fixture.
        CorvelBrokerTest::SetUp();
        ASSERT_TRUE(vtest::start_trapsink(sink, root / "trapd"));
    }
    void TearDown() override
    {
        // The broker sends to the sink, so it ends first.
        finish();
        sink.proc.stop();
    }
    void load(const std::string &name)
    {
        // Replaces the whole document: earlier edits are dropped and references taken from
        // controller() are no longer valid.
        doc = fixtureOf<json>(name);
        write();
    }
    // The next state: the whole fixture through a rename.
    void write() { setFixture(doc); }
    json &controller() { return doc["controllers"][0]; }

    void start()
    {
        std::vector<std::string> env = vtest::snmp_env(root / "snmp");
        for (const std::string &e :
             {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
              std::string("VRQ_INDICATIONDB=") + CORVEL_SHIPPED_DB, std::string("VRQ_HOSTNAME=") + kHost,
              "VRQ_SETTINGS_FILE=" + (root / "settings.conf"), "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"),
              "VRQ_TRAPSINK=127.0.0.1:" + std::to_string(sink.port)})
            env.push_back(e);
        // Read once, here, so a test must fill extraEnv before it calls start().
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // The script arrives through a fifo, not as a finished file as in runScript, so a test can
        // look at the results between two commands.
        broker.start(CORVEL_CIMBROKER, {"--indications", root / "indications.jsonl"}, root / "script.fifo", env,
                     root / "out.jsonl");
        // The load lines precede autostart, which names a class they load. The prologue is not
        // used, since the class list here also takes in VRQ_Corvel*, the prefix alerts() looks
        // for.
        send(corvelLoad("VRQ_CV* VRQ_Corvel* VRQ_AutoStartCorvel") + kCorvelAutostart);
    }
    void send(const std::string &script) { broker.send(script); }
    void sync() { broker.sync(); }
    // One PerformWork pass, awaited.
    void tick()
    {
        send("tick\n");
        sync();
    }
    void finish() { broker.finish(); }
    // Reads the file afresh at each call, so sync() comes first when the last command's
    // indications matter.
    std::vector<json> indications() const { return broker_lines::jsonLines<json>(root / "indications.jsonl"); }
    std::vector<json> alerts() const
    {
        std::vector<json> out;
        // rfind with position 0 is a starts-with test: VRQ_CorvelX passes, VRQ_CVDiskDrive does
        // not. The order of the file is kept.
        for (const auto &i : indications())
            if (i["instance"]["path"]["class"].get<std::string>().rfind("VRQ_Corvel", 0) == 0)
                out.push_back(i["instance"]);
        return out;
    }
    // Every trap snmptrapd wrote, after waiting for COUNT of them.
    std::vector<Trap> traps(size_t count)
    {
        // A failed wait marks the test as failed but does not stop it; the traps that did arrive
        // are returned, so check the size before indexing.
        EXPECT_TRUE(sink.wait_traps(count)) << vtest::read_file(sink.log());
        std::vector<Trap> out;
        for (const auto &l : sink.traps())
            out.push_back(parseTrap(l));
        return out;
    }
};

inline std::string eventOf(const json &alert)
{
    // Gives the class, a blank and the event id, the same text as a Transition's cls and eventID
    // joined by a blank. EventID must be there and be a string.
    return alert["path"]["class"].get<std::string>() + " " +
           alert["properties"]["EventID"]["value"].get<std::string>();
}

inline void expectProps(const json &alert, const json &want, const std::string &what)
{
    for (auto &w : want.items()) {
        // Stops at a missing name, since reading an absent key of a const json is undefined.
        // Properties of the alert that WANT does not name are not looked at.
        ASSERT_TRUE(alert["properties"].contains(w.key())) << what << ": no " << w.key();
        const json &p = alert["properties"][w.key()];
        EXPECT_EQ(json::array({p["type"], p["value"]}), w.value()) << what << ": " << w.key();
    }
}

} // namespace cvalerts

#endif
