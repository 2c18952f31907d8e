// The entity-MIB agent record against the simulated processor's address
// settings (commands 0x0032 and 0x0120 through kelmsim).
#include "ent_mib.h"
#include "sim_server.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using vesk_e2e::SimServer;
using vesk_e2e::SimOptions;

// Runs update_ent_mib_xml CALLS times in a child that has the server's
// environment; returns the results as digits.
std::string update_in_child(const SimServer &s, int calls)
{
    return vtest::in_child(s.env(), [calls] {
        for (int i = 0; i < calls; i++)
            printf("%d", update_ent_mib_xml());
    });
}

std::string record_for(const std::string &address)
{
    return "<vmw_ent_mib version=\"1.0\">\n<logical>\n<Descr>BMC SNMP Management Agent</Descr>\n"
           "<Type>1.3.6.1.2.1</Type>\n<Community>tarmok</Community>\n<TAddress>" + address +
           "</TAddress>\n<TDomain>1.3.6.1.2.1.100.1.1</TDomain>\n<ContextEngineID>None</ContextEngineID>\n"
           "<ContextName>None</ContextName>\n</logical>\n</vmw_ent_mib>\n";
}

struct EntMib : ::testing::Test {
    SimServer s{[] {
        SimOptions o;
        o.snmp = false;
        o.tag = "entmib";
        return o;
    }()};
    void SetUp() override
    {
        ASSERT_TRUE(s.start()) << s.error();
        vtest::mkdirs(s.path("/etc/config/ent_mib")); // made by the agent's start-up
    }
    std::string record() const { return vtest::read_file(s.path("/etc/config/ent_mib/vesk.xml")); }
    void set(const std::string &line) { ASSERT_TRUE(s.ctl("set " + line).value("ok", false)) << line; }
};

TEST_F(EntMib, AddressChoice)
{
    const struct {
        const char *ipv4, *ipv6, *options;
        const char *written; // nullptr: the file stays as it was
    } cases[] = {
        {"10.1.2.3", "fe80::202:b3ff:fe1e:8329", "3", "10.1.2.3"},
        {"0.0.0.0", "fe80::202:b3ff:fe1e:8329", "3", "fe80::0202:b3ff:fe1e:8329"},
        {"0.0.0.0", "fe80::202:b3ff:fe1e:8329", "2", ""}, // IPv6 disabled: empty address
    };
    for (auto &c : cases) {
        set(std::string("ipv4 ") + c.ipv4);
        set(std::string("ipv6 ") + c.ipv6);
        set(std::string("ipv6-options ") + c.options);
        EXPECT_EQ(update_in_child(s, 1), "0");
        EXPECT_EQ(record(), record_for(c.written)) << c.ipv4 << " " << c.options;
    }
}

TEST_F(EntMib, FailedIpv6WithoutIpv4LeavesTheRecord)
{
    vtest::write_file(s.path("/etc/config/ent_mib/vesk.xml"), "previous");
    set("ipv4 0.0.0.0");
    set("ipv6-errcode 1");
    EXPECT_EQ(update_in_child(s, 1), "0");
    EXPECT_EQ(record(), "previous");
}

TEST_F(EntMib, RewrittenAtMostEvery1800Seconds)
{
    set("ipv4 10.1.2.3");
    // Two passes within the period: the second writes nothing.
    EXPECT_EQ(update_in_child(s, 2), "00");
    ASSERT_EQ(record(), record_for("10.1.2.3"));
    // A device still closing when the next request opens reads as busy, so
    // only the granted opens are counted.
    size_t opens = 0;
    for (auto &j : s.journal())
        opens += j.value("ev", "") == "connect" && j.value("granted", false);
    EXPECT_EQ(opens, 2u) << "one IPv6 and one IPv4 request";
}

TEST_F(EntMib, FailuresReturnOne)
{
    ASSERT_TRUE(s.ctl("refuse all").value("ok", false));
    EXPECT_EQ(update_in_child(s, 1), "1") << "no free processor device";
    EXPECT_FALSE(vtest::file_exists(s.path("/etc/config/ent_mib/vesk.xml")));

    ASSERT_TRUE(s.ctl("refuse all off").value("ok", false));
    vtest::remove_tree(s.path("/etc/config/ent_mib"));
    EXPECT_EQ(update_in_child(s, 1), "1") << "the record cannot be written";
    EXPECT_NE(s.wait_syslog("Failed to create file /etc/config/ent_mib/vesk.xml"), "");
}

} // namespace
