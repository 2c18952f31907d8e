// The channel reporting EBUSY on every write: the retries end after a few
// seconds with a log line instead of hanging the agent. EBUSY cannot be
// provoked through a socket, so this program replaces send() and sendmsg() for the one
// descriptor under test.
#include "kelmio_fixture.h"

#include <atomic>
#include <chrono>

#include <sys/syscall.h>

VESK_TEST_ROOT_ENV;

namespace {
std::atomic<int> busy_fd{-1};
std::atomic<int> busy_calls{0};
} // namespace

extern "C" ssize_t send(int fd, const void *buf, size_t len, int flags)
{
    if (fd == busy_fd.load()) {
        busy_calls++;
        errno = EBUSY;
        return -1;
    }
    return syscall(SYS_sendto, fd, buf, len, flags, nullptr, 0);
}

extern "C" ssize_t sendmsg(int fd, const struct msghdr *msg, int flags)
{
    if (fd == busy_fd.load()) {
        busy_calls++;
        errno = EBUSY;
        return -1;
    }
    return syscall(SYS_sendmsg, fd, msg, flags);
}

namespace {

class KelmioBusy : public ::testing::Test {
protected:
    void SetUp() override
    {
        LibLog::install();
        LibLog::clear();
    }
    void TearDown() override { busy_fd = -1; }
};

TEST_F(KelmioBusy, SendGivesUpAfterABoundedTime)
{
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    busy_fd = t->sock;
    Bytes pdu(20, 1);
    auto t0 = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(netsnmp_kelm_send(t.get(), pdu.data(), (int)pdu.size(), nullptr, nullptr), -1);
    EXPECT_EQ(errno, EBUSY);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(KELM_BUSY_LIMIT_MS - 100));
    EXPECT_LT(took, std::chrono::milliseconds(6000));
    EXPECT_GT(busy_calls.load(), 1); // it did retry
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: channel busy for 3000 ms, frame of 36 bytes not written\n"))
        << LibLog::dump();
    busy_fd = -1;
    EXPECT_TRUE(p.frames().empty());
}

TEST_F(KelmioBusy, EventAckGivesUpAndTheReadStaysEmpty)
{
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    busy_fd = t->sock;
    p.peer->push(cat({hdr(18, 3, KELM_CMD_EVENT), le16(2), le16(0), le32(0), Bytes({'h', 'i'})}));
    Bytes buf(1472, 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(netsnmp_kelm_recv(t.get(), buf.data(), (int)buf.size(), nullptr, nullptr), 0);
    EXPECT_TRUE(t->flags & NETSNMP_TRANSPORT_FLAG_EMPTY_PKT);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(6000));
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: channel busy for 3000 ms, frame of 16 bytes not written\n"))
        << LibLog::dump();
}

} // namespace
