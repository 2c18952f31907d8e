// veskhelper with two Fibre Channel vendor libraries configured (two
// dual-port adapters): the scalars and ztkFcaHostCntlrTable through snmpd,
// and trap 16028 when one port's link goes down.
#include "agent_identity.h"
#include "fca_expected.h"
#include "sim_server.h"

#include "vtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

using namespace fca_expected;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;

// Replaces ROOT's file PATH with TEXT in one step (readers never see half).
void replace_file(const std::string &root, const std::string &path, const std::string &text)
{
    vtest::write_file(root + path + ".new", text);
    ASSERT_EQ(0, rename((root + path + ".new").c_str(), (root + path).c_str()));
}

void vendors(const std::string &root, const std::string &a, const std::string &b = vendor_b)
{
    replace_file(root, "/sim/hba/hbavendor_a.hba", a);
    replace_file(root, "/sim/hba/hbavendor_b.hba", b);
}

// The hypervisor's adapter listing with vendor B's two ports in the link
// states given.
std::string adapter_listing(const char *port0, const char *port1)
{
    return std::string("HBA Name  Driver      Link State  UID                                   Description\n") +
           "vmhba4    lpfc        " + port0 + "     fc.10000090fa000010:10000090fa000011  (0000:13:00.0) FC HBA\n" +
           "vmhba5    lpfc        " + port1 + "     fc.10000090fa000010:10000090fa000012  (0000:13:00.0) FC HBA\n";
}
const char kListing[] = "/sim/cmd/localcli/storage_core_adapter_list.out";

SimOptions fc_options(std::function<void(const std::string &)> more)
{
    SimOptions o;
    o.host = "rack4";
    o.tag = "fc";
    o.time_scale = 30;
    o.prepare = [more](const std::string &root) {
        configure_vendors(root, HBAVENDOR_A, HBAVENDOR_B);
        if (more)
            more(root);
    };
    return o;
}

class Fc : public ::testing::Test {
protected:
    explicit Fc(std::function<void(const std::string &)> more = nullptr) : s(fc_options(more)) {}
    SimServer s;

    void SetUp() override
    {
        ASSERT_TRUE(s.start()) << s.error();
        s.start_product({VESKHELPER, "-f"}, agent_e2e::gen4_identity());
        ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                                 30000), 0)
            << "no AgentX Register\n" << vtest::read_file(s.product_log("veskhelper"));
        ASSERT_TRUE(s.wait_agent_initialized()) << vtest::read_file(s.product_log("veskhelper"));
    }
    SnmpAnswers walk(const std::string &root) { return vtest::snmp_query("snmpwalk", s.snmpd().peer(), {root}); }
    // Requests keep the main loop turning, so that its round robin reaches
    // the Fibre Channel step.
    void poll() { vtest::snmp_query("snmpget", s.snmpd().peer(), {fca + ".1.1.0"}); }
    std::vector<SnmpAnswers> fc_traps()
    {
        std::vector<SnmpAnswers> out;
        for (const std::string &t : s.traps().traps())
            if (vtest::trap_oid(t) == ".1.3.6.1.4.1.232.0.16028") {
                SnmpAnswers b = vtest::parse_trap_bindings(t);
                out.push_back(b.empty() ? b : SnmpAnswers(b.begin() + 1, b.end()));
            }
        return out;
    }
    // Waits for the first trap 16028 and checks that it reports row R + 1
    // link down (status 7, condition 3); the start-up rows with that change.
    std::vector<Row> first_trap_link_down(size_t r)
    {
        std::vector<Row> rows = start_rows();
        EXPECT_TRUE(vtest::wait_until([&] { return poll(), !fc_traps().empty(); }, 40000, 200))
            << vtest::read_file(s.traps().log());
        if (fc_traps().empty()) {
            ADD_FAILURE() << "no trap 16028";
            return rows;
        }
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        rows[r].status = 7;
        rows[r].condition = 3;
        EXPECT_EQ(trap_16028(host, rows[r]), fc_traps()[0]);
        return rows;
    }
};

TEST_F(Fc, ScalarsAndTableThroughSnmpd)
{
    EXPECT_EQ((SnmpAnswers{{fca + ".1.1.0", "INTEGER", "1"}, {fca + ".1.2.0", "INTEGER", "34"},
                           {fca + ".1.3.0", "INTEGER", "2"}}),
              walk(fca + ".1"));
    EXPECT_EQ(rows_of(start_rows()), walk(table));
}

TEST_F(Fc, LinkDownOnOnePortSendsItsTrap)
{
    // The first Register comes from the network module; a port that is down
    // at the Fibre Channel module's first load counts as down since start-up
    // (status 1, no trap). So the link goes down only once the table shows
    // the ports as they were at start-up.
    ASSERT_TRUE(vtest::wait_until([&] { return walk(table) == rows_of(start_rows()); }, 30000, 200));
    // Port 0 of adapter fca-0 (row 1) goes down; port 1 (row 2) stays as it was.
    vendors(s.root(), vendor_a_port0(6));
    // Port state 6: status 7, condition 3.
    std::vector<Row> rows;
    ASSERT_NO_FATAL_FAILURE(rows = first_trap_link_down(0));
    EXPECT_EQ(rows_of(rows), walk(table));
    EXPECT_EQ(1u, fc_traps().size());
}

TEST_F(Fc, AdapterFailingItsAttributesKeepsTheOtherAdaptersRows)
{
    ASSERT_TRUE(vtest::wait_until([&] { return walk(table) == rows_of(start_rows()); }, 30000, 200));
    // Vendor A's adapter (rows 1 and 2, before vendor B's) stops answering
    // its attributes while vendor B's changes its firmware: B's rows take the
    // new firmware in their own places, A's keep their values.
    std::string b = vendor_b;
    b.replace(b.find("\"11.2\""), 6, "\"11.3\"");
    vendors(s.root(), std::string(vendor_a) + "fail attributes 1 fca-0\n", b);
    std::vector<Row> rows = start_rows();
    rows[2].fw = rows[3].fw = "11.3";
    ASSERT_TRUE(vtest::wait_until([&] { return poll(), walk(table) == rows_of(rows); }, 40000, 200));
    // Through further loads.
    vtest::wait_until([&] { return poll(), false; }, 12000, 200);
    EXPECT_EQ(rows_of(rows), walk(table));
    EXPECT_TRUE(fc_traps().empty());
}

class FcListing : public Fc {
protected:
    FcListing()
        : Fc([](const std::string &root) { vtest::write_file(root + kListing, adapter_listing("link-up", "link-up")); })
    {
    }
};

TEST_F(FcListing, PortHeldLinkDownKeepsStatusSevenWithOneTrap)
{
    ASSERT_TRUE(vtest::wait_until([&] { return walk(table) == rows_of(start_rows()); }, 30000, 200));
    // The listing says vendor B's port 0 (row 3) is down while the HBA API
    // says online: status 7, condition 3, one trap, and so it stays through
    // three cache periods (10 s each) and seven checks under polling.
    replace_file(s.root(), kListing, adapter_listing("link-down", "link-up"));
    std::vector<Row> rows;
    ASSERT_NO_FATAL_FAILURE(rows = first_trap_link_down(2));
    const SnmpAnswers down = {{table + ".1.4.3", "INTEGER", "7"}};
    int samples = 0;
    vtest::wait_until([&] {
        EXPECT_EQ(down, vtest::snmp_query("snmpget", s.snmpd().peer(), {table + ".1.4.3"})) << "sample " << samples;
        samples++;
        return false;
    }, 30000, 500);
    EXPECT_GE(samples, 20);
    EXPECT_EQ(rows_of(rows), walk(table));
    EXPECT_EQ(1u, fc_traps().size()) << vtest::read_file(s.traps().log());
}

} // namespace
