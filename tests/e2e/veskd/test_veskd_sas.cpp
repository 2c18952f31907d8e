// veskd's SAS tables on the generation-5 server, from the RAID management
// library stand-in and its fixture sim/storelib.json: every column of both
// tables through snmpd, drive traps 5022 for a drive pulled and plugged in
// again, the SAS driver row of the software-version table, and the library
// without its entry point (log line, no SAS rows, the rest serving).
#include "sas_expected.h"
#include "veskd_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace {

using namespace sas_expected;
using veskd_e2e::VeskdServer;
using vesk_e2e::json;
using vtest::SnmpAnswers;

const char kAdapterUid[] = "sas.51402ec011e2a3b0"; // vmhba1 (lsi_mr3) of the adapter listing
const unsigned long kNA = 4294967295ul;

// One block of the storage path listing for a drive behind vmhba1.
std::string path_block(const std::string &target, const std::string &device)
{
    std::string uid = std::string(kAdapterUid) + "-sas." + target + "-" + device;
    return uid + "\n   UID: " + uid + "\n   Runtime Name: vmhba1:C2:T0:L0\n   Device: " + device +
           "\n   Device Display Name: Local Disk (" + device + ")\n   Adapter: vmhba1\n   Channel: 2\n"
           "   Target: 0\n   LUN: 0\n   Plugin: NMP\n   State: active\n   Transport: sas\n"
           "   Adapter Identifier: " + kAdapterUid + "\n   Target Identifier: sas." + target +
           "\n   Adapter Transport Details: 51402ec011e2a3b0\n   Target Transport Details: " + target +
           "\n   Maximum I/O Size: 1048576\n\n";
}

// The root of the SAS tests: the library (LIBRARY) at /opt/vesk, the paths of
// three of the fixture's four drives (the HGST drive has none), their disk
// nodes and device simulator data, and the driver's software package.
std::function<void(const std::string &)> sas_root(const char *library)
{
    return [library](const std::string &root) {
        vtest::write_file(root + "/opt/vesk/libstorelib.so", vtest::read_file(library), 0755);
        const struct {
            const char *target, *device, *data;
        } disks[] = {
            {"5000c500d1e2f301", "naa.5000c500d1e2f303",
             "kind sas\nvendor \"SEAGATE\"\nmodel \"ST1200MM0129\"\nfirmware \"ST31\"\nserial \"WFK1A2B3\"\n"
             "temperature 36\nmax-temperature 60\npower-on-minutes 600000\n"},
            {"5003048001a2b3c4", "naa.5003048001a2b3c7",
             "kind sata\nmodel \"MZ7KH480HAHQ\"\nserial \"S47MNA0M123456\"\nfirmware \"HXM7\"\nsectors 937703088\n"
             "rotation 1\ntemperature 27\nmax-temperature 70\npower-on-hours 12000\nwear 4\n"},
            // No wear page: the wear of this solid-state drive is unknown.
            {"58ce38ee2001a2b5", "naa.58ce38ee2001a2b7",
             "kind sas\nvendor \"KIOXIA\"\nmodel \"KPM6XVUG800G\"\nfirmware \"0103\"\nserial \"Z1R0A01BTZ2F\"\n"
             "temperature 33\nmax-temperature 70\npower-on-minutes 60000\n"},
        };
        std::string paths = root + "/sim/cmd/localcli/storage_core_path_list.out";
        std::string listing = vtest::read_file(paths) + "\n";
        for (auto &d : disks) {
            listing += path_block(d.target, d.device);
            vtest::write_file(root + "/vmfs/devices/disks/" + d.device, "");
            vtest::write_file(root + "/sim/disks/" + d.device + ".disk", d.data);
        }
        vtest::write_file(paths, listing);
        vtest::write_file(root + "/var/db/esximg/vibs/lsi_mr3-0417751129.xml",
                          "<vib version=\"5.0\">\n  <type>bootbank</type>\n  <name>lsi_mr3</name>\n"
                          "  <version>7.716.03.00-1vmw.670.3.73.14320388</version>\n  <vendor>VMW</vendor>\n"
                          "  <summary>MegaRAID native driver</summary>\n"
                          "  <description>Native driver for the RAID controllers.</description>\n"
                          "  <release-date>2019-08-14T12:00:00.000000+00:00</release-date>\n"
                          "  <installdate>2021-03-04T05:06:07.123456+00:00</installdate>\n</vib>\n");
    };
}

// HBA row 1 from the fixture's controller: no SMBIOS slot for bus 0x3b
// ("Slot 0"), model 14 (subsystem 0x1590:0x022C), the package version cut to
// the column's 16 characters, image 0's version as the BIOS, 59 = 0x3b.
SnmpAnswers hba_rows()
{
    return table(hba_table, {"1"},
                 {{I(1), S("Slot 0"), I(14), I(2), I(2), I(2), S("PXYZ0A1B2C3D"), S("52.26.3-5379.000"),
                   S("7.14.0.0"), S("0000:3b:00.0")}});
}

struct Row {
    int index;
    std::string location, model;
    int status, condition;
    std::string fw;
    long size;
    std::string serial;
    int member, speed;
    std::string osname;
    int type;
    std::string sas;
    int media, wear;
    unsigned long hours, used, remaining, temp, threshold;
};

// Drive rows in slot order (drive indexes 1 to 4). Sizes: 512-byte blocks
// >> 11 (2344225968 -> 1144641, 937703088 -> 457862, 1172123568 -> 572325,
// 1562824368 -> 763097 MiB). Models "<vendor> <product>". Temperatures: the
// library's (the disks' own are ignored), thresholds from the disks' pages.
// The SATA SSD: 12000 h, 4 % used -> wear 2 and 12000 / 0.04 - 12000 = 288000
// h left. The SAS SSD: 60000 min = 1000 h, no wear page -> unknown (1), no
// estimate. The HGST drive has no device path and no temperature (255).
std::vector<Row> rows()
{
    return {
        {1, "1I Bay 1", "SEAGATE ST1200MM0129", 2, 2, "ST31", 1144641, "WFK1A2B3", 2, 1,
         "/vmfs/devices/disks/naa.5000c500d1e2f303", 1, "5000c500d1e2f301", 2, 1, kNA, kNA, kNA, 34, 60},
        {2, "1I Bay 2", "ATA MZ7KH480HAHQ", 2, 2, "HXM7", 457862, "S47MNA0M123456", 2, 5,
         "/vmfs/devices/disks/naa.5003048001a2b3c7", 3, "5003048001a2b3c4", 3, 2, 12000, 4, 288000, 29, 70},
        {3, "1I Bay 3", "HGST HUC101860CSS200", 2, 2, "A3B0", 572325, "0BGZ1XYZ", 4, 1, "", 1, "5000cca0a1b2c3d5", 2,
         1, kNA, kNA, kNA, 0, 0},
        {4, "1I Bay 5", "KIOXIA KPM6XVUG800G", 2, 2, "0103", 763097, "Z1R0A01BTZ2F", 3, 5,
         "/vmfs/devices/disks/naa.58ce38ee2001a2b7", 1, "58ce38ee2001a2b5", 3, 1, 1000, kNA, kNA, 31, 70},
    };
}

SnmpAnswers drive_rows(const std::vector<Row> &rs)
{
    std::vector<std::string> idx;
    std::vector<std::vector<Cell>> cells;
    for (const Row &r : rs) {
        idx.push_back("1." + std::to_string(r.index));
        cells.push_back({I(1), I(r.index), S(r.location), S(r.model), I(r.status), I(r.condition), S(r.fw), I(r.size),
                         C(0), S(r.serial), I(r.member), I(r.speed), S(r.osname), I(1), I(2), I(r.type), S(r.sas),
                         I(r.media), I(r.wear), C(r.hours), G(r.used), C(r.remaining), I(1), I(0), I(0), G(r.temp),
                         G(r.threshold), S(""), S(""), S(""), S("")});
    }
    return table(drv_table, idx, cells);
}

// Trap 5022's bindings after sysUpTime.0 for drive row R of HBA row 1.
SnmpAnswers trap_bindings(const Row &r)
{
    return drive_trap({1, r.index, "Slot 0", r.location, r.status, r.condition, r.type, r.model, r.fw, r.serial, r.sas});
}

// The answers where GOT and WANT differ, for a failure message.
std::string differences(const SnmpAnswers &got, const SnmpAnswers &want)
{
    std::ostringstream out;
    for (size_t i = 0; i < got.size() || i < want.size(); i++) {
        if (i < got.size() && i < want.size() && got[i] == want[i])
            continue;
        out << "\n  got  ";
        if (i < got.size())
            out << got[i];
        out << "\n  want ";
        if (i < want.size())
            out << want[i];
    }
    return out.str();
}

// Walks until the answer is WANT; fails with the differences of the last one.
#define EXPECT_WALK(v, root, want)                                                                              \
    do {                                                                                                        \
        const SnmpAnswers want_ = (want);                                                                       \
        const SnmpAnswers got_ = (v).walk_until(root, want_);                                                   \
        EXPECT_TRUE(got_ == want_) << differences(got_, want_);                                                 \
    } while (0)

class VeskdSas : public VeskdServer {
public:
    explicit VeskdSas(const char *library) : VeskdServer(sas_root(library)) {}
    SnmpAnswers walk(const std::string &root) const
    {
        return vtest::snmp_query("snmpwalk", s->snmpd().peer(), {root});
    }
    // Walks ROOT while polling until it answers WANT; the last answer.
    SnmpAnswers walk_until(const std::string &root, const SnmpAnswers &want, int timeout_ms = 20000) const
    {
        SnmpAnswers last;
        polling_until([&] { return (last = walk(root)) == want; }, timeout_ms);
        return last;
    }
    std::vector<SnmpAnswers> sas_traps() const
    {
        std::vector<SnmpAnswers> out;
        for (const std::string &t : traps(5022))
            out.push_back(vtest::trap_bindings_after_uptime(t));
        return out;
    }
    // The fixture's drive list replaced by DRIVES (written whole, then
    // renamed: the library reads it again at its next command).
    void set_drives(const json &drives) const
    {
        std::string path = s->path("/sim/storelib.json");
        json doc = json::parse(vtest::read_file(path));
        doc["controllers"][0]["drives"] = drives;
        vtest::write_file(path + ".new", doc.dump());
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    }
    // Drive-list commands the library answered so far (one per refresh).
    size_t refreshes() const
    {
        size_t n = 0;
        for (auto &l : vtest::split_lines(vtest::read_file(s->path("/sim/storelib.journal"))))
            n += l.find("\"cmd\":4,") != std::string::npos && l.find("\"cmdType\":1,") != std::string::npos;
        return n;
    }
    json drives() const
    {
        return json::parse(vtest::read_file(s->path("/sim/storelib.json")))["controllers"][0]["drives"];
    }
};

TEST(VeskdSasTables, EveryColumnAndTheDriveTraps)
{
    VeskdSas v(STORELIB_SO);
    ASSERT_TRUE(v.start());
    EXPECT_WALK(v, hba_table, hba_rows());
    std::vector<Row> want = rows();
    // The device paths come with the collector's first listings.
    EXPECT_WALK(v, drv_table, drive_rows(want));
    EXPECT_TRUE(v.sas_traps().empty()) << "every drive was well at start-up";

    // The HGST drive pulled: absent (2 -> 6, condition 4) and one trap; on the
    // next refresh it leaves the list (not in a logical drive), its row stays.
    json all = v.drives(), rest = json::array();
    for (auto &d : all)
        if (d["deviceId"] != 12)
            rest.push_back(d);
    v.set_drives(rest);
    ASSERT_TRUE(v.polling_until([&] { return v.sas_traps().size() == 1; }, 30000))
        << vtest::read_file(v.s->traps().log());
    Row pulled = want[2];
    pulled.status = 6;
    pulled.condition = 4;
    EXPECT_EQ(v.sas_traps()[0], trap_bindings(pulled));
    want[2] = pulled;
    EXPECT_WALK(v, drv_table, drive_rows(want));
    // A refresh more: the drive has left the list.
    size_t seen = v.refreshes();
    ASSERT_TRUE(v.polling_until([&] { return v.refreshes() > seen; }));

    // Plugged in again: a new drive index (5), a new row and one trap for it.
    v.set_drives(all);
    ASSERT_TRUE(v.polling_until([&] { return v.sas_traps().size() >= 2; }, 30000))
        << vtest::read_file(v.s->traps().log());
    Row again = rows()[2];
    again.index = 5;
    EXPECT_EQ(v.sas_traps()[1], trap_bindings(again));
    want.push_back(again);
    EXPECT_WALK(v, drv_table, drive_rows(want));
    // Nothing changes any more: no further trap over a few more checks (4 s each).
    v.polling_until([] { return false; }, 9000);
    EXPECT_EQ(v.sas_traps().size(), 2u) << vtest::read_file(v.s->traps().log());
}

TEST(VeskdSasTables, DriverRowOfTheSoftwareVersions)
{
    VeskdSas v(STORELIB_SO);
    ASSERT_TRUE(v.start());
    // The row named lsi_mr3: type 2 (driver), status 2, the package's
    // description and install date 2021-03-04 05:06:07 (year 0x07E5), the
    // library's driver version in both version columns.
    const std::string swver = ".1.3.6.1.4.1.232.11.2.7.2";
    SnmpAnswers got;
    std::string index;
    ASSERT_TRUE(v.polling_until([&] {
        got = v.walk(swver);
        for (auto &a : got)
            if (a.oid.rfind(swver + ".1.4.", 0) == 0 && a.value == "lsi_mr3")
                index = a.oid.substr(swver.size() + 5);
        return !index.empty();
    })) << ::testing::PrintToString(got);
    SnmpAnswers row;
    for (auto &a : got)
        if (a.oid.size() > index.size() + 1 && a.oid.compare(a.oid.size() - index.size() - 1, std::string::npos,
                                                             "." + index) == 0)
            row.push_back(a);
    const std::string c = swver + ".1.";
    SnmpAnswers want = {
        {c + "1." + index, "INTEGER", index},
        {c + "2." + index, "INTEGER", "2"},
        {c + "3." + index, "INTEGER", "2"},
        {c + "4." + index, "STRING", "lsi_mr3"},
        {c + "5." + index, "STRING", "Native driver for the RAID controllers."},
        {c + "6." + index, "STRING", std::string("\x07\xE5\x03\x04\x05\x06\x07", 7)},
        {c + "7." + index, "STRING", "/usr/lib/vmware/vmkmod"},
        {c + "8." + index, "STRING", "7.716.03.00"},
        {c + "9." + index, "STRING", "7.716.03.00"},
    };
    EXPECT_EQ(row, want);

    // The process name the library load set ("veskd-sas") is veskd's again
    // once the modules have started; the library's first command was the
    // initialise command, its last, at shutdown, the exit command.
    EXPECT_EQ(veskd_e2e::comm_of(v.agent->pid()), "veskd");
    v.agent->stop();
    std::vector<std::string> journal = vtest::split_lines(vtest::read_file(v.s->path("/sim/storelib.journal")));
    ASSERT_FALSE(journal.empty());
    json first = json::parse(journal.front()), last = json::parse(journal.back());
    EXPECT_EQ(std::make_pair(first["cmdType"], first["cmd"]), std::make_pair(json(0), json(0))) << first;
    EXPECT_EQ(std::make_pair(last["cmdType"], last["cmd"]), std::make_pair(json(0), json(9))) << last;
    EXPECT_EQ(last["status"], 0);
}

TEST(VeskdSasTables, LibraryWithoutEntryPoint)
{
    VeskdSas v(STORELIB_NOENTRY_SO);
    ASSERT_TRUE(v.start());
    EXPECT_NE(v.s->wait_syslog("initStorLib: " + v.s->path("/opt/vesk/libstorelib.so") +
                               " has no entry point ProcessLibCommand; no SAS data"),
              "");
    // No SAS rows, while the rest of the agent serves and the SCSI
    // condition stays ok.
    for (const std::string &root : {hba_table, drv_table})
        for (auto &a : v.walk(root))
            EXPECT_NE(a.oid.rfind(root + ".", 0), 0u) << a;
    EXPECT_EQ(v.walk(scsi + ".1.3"), SnmpAnswers({{scsi + ".1.3.0", "INTEGER", "2"}}));
    EXPECT_EQ(v.get({".1.3.6.1.2.1.1.1.0"}).size(), 1u);
    EXPECT_TRUE(v.agent->running());
    EXPECT_FALSE(vtest::file_exists(v.s->path("/sim/storelib.journal"))) << "no command ever sent";
}

} // namespace
