// The harness itself: the root it builds from a fixture host, the syslog sink
// it runs, and the processes it stops.
#include "sim_server.h"
#include "snmp_answers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;

TEST(Harness, BuildsTheRootFromTheFixtureHost)
{
    // With both switches off only the syslog sink runs, so this test depends on the copied root
    // and the linked commands alone.
    SimOptions o;
    o.snmp = false;
    o.kelmsim = false;
    // The hook runs before the fake commands are linked, so a directory it adds under sim/cmd gets
    // its own link in bin. The .out file holds what the fake prints and the .rc file its exit
    // status, here 3.
    o.prepare = [](const std::string &root) {
        vtest::write_file(root + "/sim/cmd/esxcfg-route/-l.out", "VMkernel Routes:\n");
        vtest::write_file(root + "/sim/cmd/esxcfg-route/-l.rc", "3\n");
    };
    SimServer sim(o);
    ASSERT_TRUE(sim.start()) << sim.error();

    std::string out, err;
    vtest::run({"find", sim.root(), "-name", ".keep"}, &out);
    EXPECT_EQ(out, "") << "placeholders are gone";

    // Every command of sim/cmd is a fake in bin/, found first on the PATH.
    EXPECT_EQ(vtest::run({"sh", "-c", "command -v localcli"}, &out, &err, 10000, sim.env()), 0);
    EXPECT_EQ(out, sim.root() + "/bin/localcli\n");
    EXPECT_EQ(vtest::run({"sh", "-c", "esxcfg-route -l"}, &out, &err, 10000, sim.env()), 3);
    EXPECT_EQ(out, "VMkernel Routes:\n");
    // The arguments joined by underscores select the answer file: "system version get" reads
    // system_version_get.out.
    EXPECT_EQ(vtest::run({sim.path("/sbin/localcli"), "system", "version", "get"}, &out, &err, 10000, sim.env()), 0);
    EXPECT_EQ(out, vtest::read_file(sim.path("/sim/cmd/localcli/system_version_get.out")));

    if (vtest::file_exists(sim.path("/sim/smbios.desc"))) {
        EXPECT_FALSE(vtest::read_file(sim.path("/vmfs/devices/char/mem/smbios")).empty())
            << "the SMBIOS image is generated from the description";
    }
}

TEST(Harness, SinkKeepsEachRecordOnOneLine)
{
    SimOptions o;
    o.snmp = false;
    o.kelmsim = false;
    SimServer sim(o);
    ASSERT_TRUE(sim.start()) << sim.error();
    // A datagram socket keeps record boundaries, so a newline inside a record cannot be taken for
    // its end.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un sa;
    memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    std::string path = sim.path("/dev/log");
    // Strictly less, because the copy below also takes the terminating NUL.
    ASSERT_LT(path.size(), sizeof sa.sun_path);
    memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    // The first record has an inner newline, to be written as backslash and n, and a final one, to
    // be dropped. The second has neither, and its percent signs must come through unformatted.
    for (const char *rec : {"<14>Dec 22 06:00:00 one[1]: first line\nsecond line\n", "<9>Dec 22 06:00:01 two[2]: 100% %s"})
        ASSERT_EQ(sendto(fd, rec, strlen(rec), 0, (struct sockaddr *)&sa, sizeof sa), (ssize_t)strlen(rec));
    close(fd);
    // Unix datagrams arrive in order, so once the second record is logged the first is too.
    ASSERT_FALSE(sim.wait_syslog("two[2]").empty());
    auto lines = sim.syslog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "<14>Dec 22 06:00:00 one[1]: first line\\nsecond line");
    EXPECT_EQ(lines[1], "<9>Dec 22 06:00:01 two[2]: 100% %s");
}

TEST(Harness, StopsEverythingItStarted)
{
    // Declared outside the block so the pids outlive the server, whose destructor does the
    // stopping.
    std::vector<pid_t> pids;
    {
        SimServer sim;
        ASSERT_TRUE(sim.start()) << sim.error();
        sim.start_product({"sleep", "300"});
        // A product that ignores SIGTERM is killed all the same.
        sim.start_product({"sh", "-c", "trap '' TERM; sleep 300"});
        pids = sim.pids();
        EXPECT_EQ(pids.size(), 6u) << "sink, snmptrapd, snmpd, kelmsim and two products";
        EXPECT_TRUE(sim.ctl("ping")["ok"]);
        EXPECT_EQ(vtest::snmp_query("snmpget", sim.snmpd().peer(), {"1.3.6.1.2.1.1.5.0"}),
                  (vtest::SnmpAnswers{{".1.3.6.1.2.1.1.5.0", "STRING", "vesk-test"}}));
    }
    // Signal 0 only tests for existence. A zombie would still be found, so ESRCH also shows that
    // each child was reaped.
    for (pid_t p : pids)
        EXPECT_TRUE(kill(p, 0) != 0 && errno == ESRCH) << "pid " << p << " still there";
}

TEST(Harness, ReportsAMissingHost)
{
    SimOptions o;
    o.host = "no-such-host";
    SimServer sim(o);
    EXPECT_FALSE(sim.start());
    EXPECT_NE(sim.error().find("no-such-host"), std::string::npos) << sim.error();
    // A failed start must leave no peer running.
    EXPECT_TRUE(sim.pids().empty());
}
