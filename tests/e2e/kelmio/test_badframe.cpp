// A relayed AgentX PDU whose own header gives another length than its frame
// holds: the test sub-agent's real AgentX session over "kelmio:" against a
// processor endpoint played here (hello, goodbye, and the master's side of
// AgentX), so that the frame can carry any bytes. The frame is logged, the
// session is closed with a goodbye and opened again on the reopen interval,
// and the agent answers again.
#include "chan_peer.h"
#include "sim_server.h"
#include "seq_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>

namespace {

using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
namespace cp = chanpeer;
using Clock = std::chrono::steady_clock;

const char *kScalar = "1.3.6.1.4.1.8072.9999.1.0";

// The processor and the AgentX master behind endpoint 15.
class Processor {
public:
    explicit Processor(const std::string &path) : peer_(path)
    {
        peer_.set_handler([this](const Bytes &m) { return answer(m); });
    }
    bool ok() const { return peer_.ok(); }

    // Sends PDU in an AgentX frame.
    void send(const Bytes &pdu)
    {
        uint16_t seq;
        {
            std::lock_guard<std::mutex> l(m_);
            seq = ++seq_;
        }
        peer_.push(cp::agentx_frame(seq, pdu));
    }
    // The session the master gave the agent last (0 before an Open).
    uint32_t session()
    {
        std::lock_guard<std::mutex> l(m_);
        return session_;
    }
    // PDUs of TYPE received so far.
    std::vector<cp::Pdu> pdus(uint8_t type)
    {
        std::lock_guard<std::mutex> l(m_);
        std::vector<cp::Pdu> v;
        for (auto &p : pdus_)
            if (p.type == type)
                v.push_back(p);
        return v;
    }
    // Times of the hellos (op 1) and goodbyes (op 2) received.
    std::vector<Clock::time_point> hellos(uint16_t op)
    {
        std::lock_guard<std::mutex> l(m_);
        return op == 1 ? hellos_ : byes_;
    }

private:
    std::vector<Bytes> answer(const Bytes &m)
    {
        std::lock_guard<std::mutex> l(m_);
        if (m.size() == 12 && rd16(m, 4) == 0x0093) {
            (rd16(m, 8) == 1 ? hellos_ : byes_).push_back(Clock::now());
            if (rd16(m, 8) == 1)
                seq_ = 0;
            return {cat({hdr(12, 0, 0x8093), le32(0)})};
        }
        cp::Pdu p;
        if (m.size() < 16 || (rd16(m, 4) != 0x0094 && rd16(m, 4) != 0x8094) || !cp::decode(m, 16, &p))
            return {};
        pdus_.push_back(p);
        if (p.type == cp::RESPONSE)
            return {};
        if (p.type == cp::OPEN)
            session_ = ++last_session_;
        return {cp::agentx_frame(++seq_, cp::encode(cp::ack_pdu(p, p.type == cp::OPEN ? session_ : p.session)))};
    }

    SeqPeer peer_;
    std::mutex m_;
    uint16_t seq_ = 0;
    uint32_t last_session_ = 40;
    uint32_t session_ = 0;
    std::vector<cp::Pdu> pdus_;
    std::vector<Clock::time_point> hellos_, byes_;
};

struct LengthCase {
    const char *name;
    int delta;           // added to the payload length the Get's header gives
    const char *logged;  // the transport's line
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }

class AgentxLength : public ::testing::TestWithParam<LengthCase> {
protected:
    void SetUp() override
    {
#ifndef VESK_TEST_SUBAGENT
        GTEST_SKIP() << "vesk_test_subagent is not built";
#else
        SimOptions o;
        o.snmp = false;
        o.kelmsim = false;
        o.tag = "badlen";
        sim.reset(new SimServer(o));
        ASSERT_TRUE(sim->start()) << sim->error();
        proc.reset(new Processor(sim->endpoint(15)));
        ASSERT_TRUE(proc->ok());
        sim->start_product({VESK_TEST_SUBAGENT, "-f"});
#endif
    }

    std::string log() const { return vtest::read_file(sim->product_log("vesk_test_subagent")); }

    // Waits for the agent's Register on session SESSION (after its Open).
    bool registered(uint32_t session)
    {
        return vtest::wait_until([&] {
            for (auto &p : proc->pdus(cp::REGISTER))
                if (p.session == session)
                    return true;
            return false;
        }, 20000);
    }

    // Asks for the scalar with packet id PACKET and checks the answer exactly.
    void expect_scalar(uint32_t packet)
    {
        proc->send(cp::encode(cp::get_pdu(proc->session(), packet, packet, cp::oid(kScalar))));
        cp::Pdu resp;
        ASSERT_TRUE(vtest::wait_until([&] {
            for (auto &p : proc->pdus(cp::RESPONSE))
                if (p.packet == packet) {
                    resp = p;
                    return true;
                }
            return false;
        }, 5000)) << log();
        EXPECT_EQ(cp::response_error(resp), 0);
        cp::Oid name;
        uint16_t type = 0;
        std::string value;
        ASSERT_TRUE(cp::first_binding(resp, &name, &type, &value));
        EXPECT_EQ(cp::oid_text(name), std::string(".") + kScalar);
        EXPECT_EQ(type, 4); // OctetString
        EXPECT_EQ(value, "vesk test sub-agent");
    }

    std::unique_ptr<SimServer> sim;
    std::unique_ptr<Processor> proc;
};

TEST_P(AgentxLength, IsABadFrameAndTheSessionComesBack)
{
    ASSERT_TRUE(vtest::wait_until([&] { return proc->session() != 0; }, 20000)) << log();
    uint32_t first = proc->session();
    ASSERT_TRUE(registered(first)) << log();
    expect_scalar(1);

    // The Get of the scalar is 68 bytes: a 20-byte header and a 48-byte search
    // range (a start of ten sub-identifiers, 4 + 40 bytes, and an empty end).
    Bytes bad = cp::encode(cp::get_pdu(first, 2, 2, cp::oid(kScalar)));
    ASSERT_EQ(bad.size(), 68u);
    cp::set32(bad, 16, (uint32_t)(48 + GetParam().delta));
    proc->send(bad);

    ASSERT_TRUE(vtest::wait_until([&] { return log().find(GetParam().logged) != std::string::npos; }, 5000))
        << log();
    ASSERT_TRUE(vtest::wait_until([&] { return proc->hellos(2).size() == 1; }, 5000)) << "goodbye\n" << log();
    // The sub-agent opens again on its reopen interval (15 s).
    ASSERT_TRUE(vtest::wait_until([&] { return proc->hellos(1).size() == 2; }, 25000)) << log();
    EXPECT_LT(proc->hellos(1)[1] - proc->hellos(2)[0], std::chrono::seconds(17));
    ASSERT_TRUE(vtest::wait_until([&] { return proc->session() != first; }, 10000)) << log();
    ASSERT_TRUE(registered(proc->session())) << log();
    EXPECT_TRUE(proc->pdus(cp::RESPONSE).size() == 1) << "the bad Get was not answered";
    expect_scalar(3);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, AgentxLength,
    ::testing::Values(LengthCase{"more", 64, "snmpKELMDomain: AgentX PDU header gives 132 bytes, frame holds 68\n"},
                      LengthCase{"fewer", -8, "snmpKELMDomain: AgentX PDU header gives 60 bytes, frame holds 68\n"}),
    [](const ::testing::TestParamInfo<LengthCase> &i) { return std::string(i.param.name); });

} // namespace
