// The host module's tables and the entity tables through kelmsim, snmpd and
// snmpwalk, on the fixture hosts rack4 (generation 4) and rack4v7 (7.0.3,
// generation 0); expected rows are derived by hand from the fixtures.
#include "host_rows.h"
#include "sim_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace host_rows;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswers;

const std::string entphys = ".1.3.6.1.2.1.47.1.1.1";
const std::string entlog = ".1.3.6.1.2.1.47.1.2.1";

std::vector<std::string> identity(const std::string &release, const std::string &build)
{
    return {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=" + release,
            "VESK_UNAME_VERSION=#1 SMP Release build-" + build};
}

bool below(const std::string &oid, const std::string &root)
{
    return oid.compare(0, root.size() + 1, root + ".") == 0;
}

// Every done file the tables read, in the order the collector makes them.
const char *const done_files[] = {"/tmp/veskent.done", "/tmp/veskfsys.done", "/tmp/veskztksw.done",
                                  "/tmp/veskhrsw.done"};

struct Host {
    SimServer s;
    vtest::Proc *agent = nullptr;

    Host(const std::string &name, std::function<void(const std::string &)> prepare = nullptr)
        : s([&] {
              SimOptions o;
              o.host = name;
              o.tag = "hostmib";
              o.prepare = prepare;
              return o;
          }())
    {
    }
    // Starts veskhelper and waits for its registrations and the collector's
    // first data of every table.
    bool start(const std::vector<std::string> &id, std::string *why)
    {
        if (!s.start()) {
            *why = s.error();
            return false;
        }
        agent = &s.start_product({VESKHELPER, "-f"}, id);
        if (s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                           20000) < 0) {
            *why = "no AgentX Register\n" + vtest::read_file(s.product_log("veskhelper"));
            return false;
        }
        if (!s.wait_agent_initialized()) {
            *why = "registrations not done\n" + vtest::read_file(s.product_log("veskhelper"));
            return false;
        }
        for (const char *f : done_files)
            if (!vtest::wait_for_path(s.path(f), 15000)) {
                *why = std::string("no ") + f;
                return false;
            }
        return true;
    }
    // The answers of a walk that lie below ROOT.
    SnmpAnswers walk(const std::string &root)
    {
        SnmpAnswers out;
        for (auto &a : vtest::snmp_query("snmpbulkwalk", s.snmpd().peer(), {"-Cr10", root}))
            if (below(a.oid, root))
                out.push_back(a);
        return out;
    }
    SnmpAnswers get(const std::vector<std::string> &oids)
    {
        return vtest::snmp_query("snmpget", s.snmpd().peer(), oids);
    }
    // The collector process (the agent's child named vesk-dc).
    pid_t collector() const
    {
        for (auto &c : vtest::child_processes(agent->pid()))
            if (c.second == "vesk-dc")
                return c.first;
        return -1;
    }
};

// True when PID has exited (gone, or a zombie its parent has not reaped).
bool ended(pid_t pid)
{
    std::string stat = vtest::read_file("/proc/" + std::to_string(pid) + "/stat");
    auto rp = stat.rfind(')');
    return rp == std::string::npos || stat.compare(rp + 1, 3, " Z ") == 0;
}

// rack4's packages in the database's order (descriptor files sorted by
// name, then the locker's).

std::vector<Installed> rack4_installed()
{
    return {{"esx-base", 4, feb11 + '\0'},   {"kelmio", 3, jun30 + '\0'},   {"lpfc", 3, feb11 + '\0'},
            {"lsi-msgpt2", 3, feb11 + '\0'}, {"ntg3", 3, feb11 + '\0'},     {"orva-build", 4, feb11 + '\0'},
            {"vesk", 4, jun30 + '\0'},       {"vmkusb", 3, feb11 + '\0'},   {"vmw-ahci", 3, feb11 + '\0'},
            {"tools-light", 4, feb11 + '\0'}};
}

// The maker's packages of rack4, then its network drivers and its Fibre
// Channel driver. Without the device simulator the ixgben adapters' driver
// nodes do not answer: the model keeps the driver name of the NIC list, no
// version and the name "EMPTY"; no package carries ixgben. The SAS adapter
// does not answer either: no SAS driver row.
std::vector<SwVer> rack4_swver()
{
    std::vector<SwVer> rows = rack4_packages();
    rows.push_back(rack4_ntg3_driver());
    rows.push_back({2, "ixgben", "NIC Driver for EMPTY", octets({0, 0, 0, 0, 0, 0, 0}), "/usr/lib/vmware/vmkmod", ""});
    rows.push_back(rack4_lpfc_driver());
    return rows;
}

// rack4's SMBIOS system and BIOS records (sim/smbios.desc).
SnmpAnswers rack4_physical()
{
    using namespace vtest;
    return table_walk(entphys + ".1",
                      {{"1",
                        {integer(1), text("Orva Prelvo RS360p Gen4"), object_id(".0.0"), integer(0), integer(4),
                         integer(-1), text("smbios"), text(""), text("P71"), text(""), text("RS4G40817Q"),
                         text("Orva"), text("Prelvo RS360p Gen4"), text(""), text(""), integer(1),
                         text(octets({0x07, 0xE3, 5, 24, 0, 0, 0, 0})),
                         text("urn:uuid:34373334-3830-5a43-3334-353130333759")}}});
}

SnmpAnswers logical_row(const std::string &descr, const std::string &address, const std::string &domain)
{
    using namespace vtest;
    return table_walk(entlog + ".1", {{"1",
                                       {integer(1), text(descr), object_id(".1.3.6.1.2.1"), text("public"),
                                        text(address), object_id(domain), text("00000063000000a100000000"),
                                        text("")}}});
}

const char rack4_agent[] = "ESXi 6.7.0 Releasebuild-17700523 Update 3 SNMP Agent over ";

SnmpAnswers memory(long total, long free_mb, long reserved, long unreserved)
{
    return {{mem + ".1.0", "INTEGER", std::to_string(total)},
            {mem + ".2.0", "INTEGER", std::to_string(free_mb)},
            {mem + ".3.0", "INTEGER", std::to_string(reserved)},
            {mem + ".4.0", "INTEGER", std::to_string(unreserved)}};
}

TEST(HostMib, EveryTableOnAGeneration4Host)
{
    Host h("rack4");
    std::string why;
    ASSERT_TRUE(h.start(identity("6.7.0", "17700523"), &why)) << why;
    EXPECT_EQ(h.walk(fsys), fs_walk(rack4_fs()));
    EXPECT_EQ(h.walk(hrswrun), hrswrun_walk(rack4_worlds()));
    EXPECT_EQ(h.walk(swrun), swrun_walk(swrun_of(rack4_worlds())));
    EXPECT_EQ(h.walk(hrswinst), hrswinst_walk(rack4_installed()));
    EXPECT_EQ(h.walk(entphys), rack4_physical());
    EXPECT_EQ(h.walk(entlog), logical_row(std::string(rack4_agent) + "IPv4", "172.16.0.20", ".1.3.6.1.2.1.100.1.1"));
    for (const char *f : {"/tmp/vesk-fsys.txt", "/tmp/veskfsys.done", "/tmp/vesk-hrswrun.txt", "/tmp/veskhrsw.done",
                          "/tmp/vesk-ent.txt", "/tmp/veskent.done"})
        EXPECT_FALSE(vtest::file_exists(h.s.path(f))) << f << " is read and removed";
    // The driver rows come with the network module's first data, which no
    // done file announces (walked after the files are checked, since the
    // collector writes them anew): a bounded poll.
    SnmpAnswers sw;
    vtest::wait_until([&] { return (sw = h.walk(swver)) == swver_walk(rack4_swver()); }, 15000, 200);
    EXPECT_EQ(sw, swver_walk(rack4_swver()));
    // The memory group: the collector's sample of esxtop's machine, free,
    // kernel reserved and unreserved figures.
    ASSERT_TRUE(vtest::wait_for_path(h.s.path("/tmp/vesk-mem.txt"), 10000));
    EXPECT_EQ(h.get({mem + ".1.0", mem + ".2.0", mem + ".3.0", mem + ".4.0"}), memory(262010, 240311, 3120, 1000));
    // The OS group's objects still come first in the module.
    EXPECT_EQ(h.get({".1.3.6.1.4.1.232.11.1.2.0"}), (SnmpAnswers{{".1.3.6.1.4.1.232.11.1.2.0", "INTEGER", "35"}}));
}

TEST(HostMib, IPv6AgentAddressSkipsTheLinkLocalOne)
{
    Host h("rack4", [](const std::string &root) {
        vtest::write_file(root + "/sim/cmd/python/_opt_vesk_intf-mgmt.py.out",
                          "Interface: vmk0\nIPv4: {}\n"
                          "IPv6: [{'Interface': u'vmk0', 'Address': u'fe80::250:56ff:fe6a:1b2c', 'PrefixLength': 64}, "
                          "{'Interface': u'vmk0', 'Address': u'2001:db8:10::20', 'PrefixLength': 64}]\n");
    });
    std::string why;
    ASSERT_TRUE(h.start(identity("6.7.0", "17700523"), &why)) << why;
    EXPECT_EQ(h.walk(entlog), logical_row(std::string(rack4_agent) + "IPv6", "2001:db8:10::20", ".1.3.6.1.2.1.100.1.2"));
    EXPECT_EQ(h.walk(entphys), rack4_physical());
}

TEST(HostMib, SevenXHostReadsBytesAndHasNoEntityTables)
{
    Host h("rack4v7");
    std::string why;
    ASSERT_TRUE(h.start(identity("7.0.3", "21424296"), &why)) << why;
    EXPECT_EQ(h.walk(fsys), fs_walk(rack4v7_fs())) << "df's header says bytes";
    EXPECT_EQ(h.walk(hrswrun), hrswrun_walk(rack4v7_worlds()));
    EXPECT_EQ(h.walk(swrun), swrun_walk(swrun_of(rack4v7_worlds())));
    // The same server and package database as rack4, without a NIC list.
    EXPECT_EQ(h.walk(hrswinst), hrswinst_walk(rack4_installed()));
    EXPECT_EQ(h.walk(swver), swver_walk(rack4_packages()));
    // Below generation 1 the collector runs esxtop with the package's own
    // configuration file; the sample is rack4's.
    ASSERT_TRUE(vtest::wait_for_path(h.s.path("/tmp/vesk-mem.txt"), 10000));
    EXPECT_EQ(h.get({mem + ".1.0", mem + ".2.0", mem + ".3.0", mem + ".4.0"}), memory(262010, 240311, 3120, 1000));
    EXPECT_EQ(h.walk(".1.3.6.1.2.1.47"), SnmpAnswers{}) << "no entity tables below generation 2";
    EXPECT_EQ(h.get({entphys + ".1.1.1"}), (SnmpAnswers{{entphys + ".1.1.1", "noSuchObject", ""}}));
}

TEST(HostMib, RowsOnlyWhileDataLastsThenEmptyUntilTheNextData)
{
    Host h("rack4");
    std::string why;
    ASSERT_TRUE(h.start(identity("6.7.0", "17700523"), &why)) << why;
    const SnmpAnswers rows = fs_walk(rack4_fs());
    EXPECT_EQ(h.walk(fsys), rows);
    // No more data from the collector.
    pid_t dc = h.collector();
    ASSERT_GT(dc, 0);
    kill(dc, SIGTERM);
    ASSERT_TRUE(vtest::wait_until([&] { return ended(dc); }, 10000));
    for (const char *f : {"/tmp/vesk-fsys.txt", "/tmp/veskfsys.done"})
        unlink(h.s.path(f).c_str());
    // Within the time-out (120 s, 4 s at this scale) the rows are still
    // answered; after it the table is empty, and it stays empty.
    EXPECT_EQ(h.walk(fsys), rows);
    EXPECT_TRUE(vtest::wait_until([&] { return h.walk(fsys).empty(); }, 20000, 250));
    EXPECT_EQ(h.walk(fsys), SnmpAnswers{});
    // New data with its done file is read at the next time-out.
    vtest::write_file(h.s.path("/tmp/vesk-fsys.txt"),
                      "Filesystem           Bytes         Used    Available Use% Mounted on\n"
                      "VMFS-6 5368709120 1073741824 4294967296 20% /vmfs/volumes/ds1\n");
    vtest::write_file(h.s.path("/tmp/veskfsys.done"), "");
    const SnmpAnswers fresh = fs_walk({{0, "VMFS-6 on /vmfs/volumes/ds1", 5120, 1024, 20}});
    EXPECT_TRUE(vtest::wait_until([&] { return h.walk(fsys) == fresh; }, 20000, 250)) << ::testing::PrintToString(h.walk(fsys));
    EXPECT_FALSE(vtest::file_exists(h.s.path("/tmp/veskfsys.done")));
}

TEST(HostMib, MemoryFileIsNotWrittenWhileTheLockIsHeld)
{
    Host h("rack4");
    std::string why;
    ASSERT_TRUE(h.start(identity("6.7.0", "17700523"), &why)) << why;
    const std::string data = h.s.path("/tmp/vesk-mem.txt");
    const std::string lock = h.s.path("/tmp/ztkhomem");
    ASSERT_TRUE(vtest::wait_for_path(data, 10000));
    EXPECT_EQ(h.get({mem + ".2.0"}), (SnmpAnswers{{mem + ".2.0", "INTEGER", "240311"}}));
    EXPECT_FALSE(vtest::file_exists(data)) << "read once and removed";
    EXPECT_FALSE(vtest::file_exists(lock)) << "the agent releases its lock";
    // Held: the collector's next sample (every 60 s, 2 s here, once the
    // recorder took the usage data) waits for it after writing the usage data.
    vtest::write_file(lock, "");
    unlink(h.s.path("/tmp/veskbb.done").c_str());
    EXPECT_TRUE(vtest::wait_for_path(h.s.path("/tmp/veskbb.done"), 10000)) << "the next sample was taken";
    EXPECT_FALSE(vtest::wait_until([&] { return vtest::file_exists(data); }, 3000, 100));
    unlink(lock.c_str());
    EXPECT_TRUE(vtest::wait_for_path(data, 10000)) << "written once the lock is gone";
    EXPECT_EQ(h.get({mem + ".1.0", mem + ".2.0", mem + ".3.0", mem + ".4.0"}), memory(262010, 240311, 3120, 1000));
    EXPECT_FALSE(vtest::file_exists(lock));
}

// A host met at its edges: a datastore whose name holds blanks, a 3 PiB file
// system, a world name of 64 characters and a BIOS date that cannot be read.
TEST(HostMib, EdgeInputsWithinTheMibsRanges)
{
    const std::string name64 = "vmx-vcpu-0:" + std::string(53, 'v');
    Host h("rack4", [&](const std::string &root) {
        vtest::write_file(root + "/sim/cmd/df/default.out",
                          "Filesystem           Bytes         Used    Available Use% Mounted on\n"
                          "VMFS-6        1999575711744 457052143616 1542523568128  23% /vmfs/volumes/My Datastore\n"
                          "VMFS-6     3377699720527872 2251799813685248 1125899906842624  67% /vmfs/volumes/big\n");
        // The name runs past the command column (62): the path is read from there.
        std::string ps = vtest::read_file(root + "/sim/cmd/ps/-cu.out");
        ps += "529001   529001   " + name64 + " /bin/vmx\n";
        vtest::write_file(root + "/sim/cmd/ps/-cu.out", ps);
        std::string desc = vtest::read_file(root + "/sim/smbios.desc");
        size_t at = desc.find("releaseDate \"05/24/2019\"");
        ASSERT_NE(at, std::string::npos);
        desc.replace(at, 24, "releaseDate \"2019-05-24\"");
        vtest::write_file(root + "/sim/smbios.desc", desc);
    });
    ASSERT_EQ(name64.size(), 64u);
    std::string why;
    ASSERT_TRUE(h.start(identity("6.7.0", "17700523"), &why)) << why;
    // 1999575711744 bytes: 1906944 MB, 435878 used, 22 %; 3 PiB: 3221225472 MB
    // and 2147483648 MB used answer 2147483647, 66 % used.
    EXPECT_EQ(h.walk(fsys), fs_walk({{0, "VMFS-6 on /vmfs/volumes/My Datastore", 1906944, 435878, 22},
                                     {1, "VMFS-6 on /vmfs/volumes/big", 2147483647, 2147483647, 66}}));
    // ztkHoSwRunning row 6 (after rack4's five) and hrSWRunTable row 529001.
    EXPECT_EQ(h.get({swrun + ".1.2.6", hrswrun + ".1.2.529001", hrswrun + ".1.4.529001"}),
              (SnmpAnswers{{swrun + ".1.2.6", "STRING", name64},
                           {hrswrun + ".1.2.529001", "STRING", name64},
                           {hrswrun + ".1.4.529001", "STRING", name64.substr(62 - 18)}}));
    // An unknown date: the eight zero octets of DateAndTime.
    EXPECT_EQ(h.get({entphys + ".1.17.1"}),
              (SnmpAnswers{{entphys + ".1.17.1", "STRING", octets({0, 0, 0, 0, 0, 0, 0, 0})}}));
}

} // namespace
