// A bare AgentX relay between sub-agents and the master's socket, so that a
// sub-agent behind it crosses one extra process as veskhelper crosses the
// management processor:
//   - stream mode: accepts sub-agent connections on a unix stream socket and
//     relays each byte stream unchanged;
//   - channel mode (--channel): serves one channel endpoint as the processor
//     does (a SOCK_SEQPACKET socket, the grant byte, hello and goodbye, one
//     AgentX PDU per 0x0094/0x8094 frame) and relays the PDUs to and from one
//     master connection per session, and nothing else.
// It counts the AgentX PDUs of each direction and writes the counts to a file
// on SIGUSR1 and at exit.
// Usage: agentx_forward [--channel] LISTEN_PATH MASTER_PATH COUNT_FILE
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t stop_now = 0, dump_now = 0;

// Counts the PDUs of one direction of a stream, header by header.
struct PduCounter {
    std::vector<uint8_t> head; // bytes of the current header
    uint64_t body_left = 0;
    unsigned long pdus = 0;
    void feed(const uint8_t *p, size_t n)
    {
        while (n > 0) {
            if (body_left > 0) {
                size_t k = n < body_left ? n : (size_t)body_left;
                body_left -= k;
                p += k;
                n -= k;
                continue;
            }
            size_t k = 20 - head.size() < n ? 20 - head.size() : n;
            head.insert(head.end(), p, p + k);
            p += k;
            n -= k;
            if (head.size() == 20) {
                bool network = head[2] & 0x10;
                uint32_t len = network ? (uint32_t)head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]
                                       : (uint32_t)head[19] << 24 | head[18] << 16 | head[17] << 8 | head[16];
                body_left = len;
                head.clear();
                pdus++;
            }
        }
    }
};

struct Pair {
    int sub, master;
    PduCounter to_master, to_sub;
};

int unix_socket(const char *path, bool listen_on, int type = SOCK_STREAM)
{
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (fd < 0 || strlen(path) >= sizeof a.sun_path)
        return -1;
    strcpy(a.sun_path, path);
    if (listen_on) {
        unlink(path);
        if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 8) != 0)
            return close(fd), -1;
    } else if (connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        return close(fd), -1;
    }
    return fd;
}

void write_counts(const char *file, unsigned long up, unsigned long down)
{
    FILE *f = fopen(file, "w");
    if (f) {
        fprintf(f, "%lu %lu\n", up, down);
        fclose(f);
    }
}

void write_counts(const char *file, const std::vector<Pair> &pairs, unsigned long closed_up, unsigned long closed_down)
{
    for (const Pair &p : pairs) {
        closed_up += p.to_master.pdus;
        closed_down += p.to_sub.pdus;
    }
    write_counts(file, closed_up, closed_down);
}

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void put16(uint8_t *p, uint16_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// One channel session: the host's endpoint and its master connection.
struct Channel {
    int host = -1, master = -1;
    uint16_t seq = 0;
    std::vector<uint8_t> up; // master bytes not yet framed
    unsigned long to_master = 0, to_host = 0;
};

bool send_all(int fd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// A frame from the host. False when the session ends.
bool from_host(Channel &c, const uint8_t *p, size_t n, const char *master_path)
{
    if (n < 12)
        return false;
    uint16_t cmd = le16(p + 4);
    if (cmd == 0x0093) {
        uint16_t op = le16(p + 8);
        if (c.master >= 0)
            close(c.master);
        c.master = op == 1 ? unix_socket(master_path, false) : -1;
        c.up.clear();
        c.seq = 0;
        uint8_t rep[12] = {};
        put16(rep, 12);
        put16(rep + 4, 0x8093);
        put32(rep + 8, op == 1 && c.master < 0 ? 1 : 0);
        return send(c.host, rep, sizeof rep, MSG_NOSIGNAL) == (ssize_t)sizeof rep;
    }
    if (cmd != 0x0094 && cmd != 0x8094)
        return true; // event acknowledgements and the like: nothing to relay
    uint32_t len = n >= 16 ? le32(p + 12) : 0;
    if (c.master < 0 || len > n - 16)
        return false;
    c.to_master++;
    return send_all(c.master, p + 16, len);
}

// Bytes from the master, framed PDU by PDU. False when the session ends.
bool from_master(Channel &c, const uint8_t *p, size_t n)
{
    c.up.insert(c.up.end(), p, p + n);
    size_t used = 0;
    while (c.up.size() - used >= 20) {
        const uint8_t *h = c.up.data() + used;
        uint32_t plen = h[2] & 0x10 ? (uint32_t)h[16] << 24 | h[17] << 16 | h[18] << 8 | h[19] : le32(h + 16);
        size_t total = 20 + (size_t)plen;
        if (total > 1472)
            return false;
        if (c.up.size() - used < total)
            break;
        uint8_t head[16];
        put16(head, (uint16_t)(16 + total));
        put16(head + 2, ++c.seq);
        put16(head + 4, h[1] == 18 ? 0x8094 : 0x0094);
        put16(head + 6, 0);
        put32(head + 8, 0);
        put32(head + 12, (uint32_t)total);
        struct iovec iov[2] = {{head, sizeof head}, {const_cast<uint8_t *>(h), total}};
        struct msghdr m = {};
        m.msg_iov = iov;
        m.msg_iovlen = 2;
        if (sendmsg(c.host, &m, MSG_NOSIGNAL) != (ssize_t)(16 + total))
            return false;
        c.to_host++;
        used += total;
    }
    c.up.erase(c.up.begin(), c.up.begin() + (long)used);
    return true;
}

void write_counts(const char *file, const std::vector<Channel> &chans, unsigned long closed_up,
                  unsigned long closed_down)
{
    for (const Channel &c : chans) {
        closed_up += c.to_master;
        closed_down += c.to_host;
    }
    write_counts(file, closed_up, closed_down);
}

// The listening socket of either mode; -1 after a message.
int listen_socket(const char *path, int type)
{
    int fd = unix_socket(path, true, type);
    if (fd < 0)
        perror("agentx_forward: listen");
    return fd;
}

// Polls the listening socket and two descriptors of each connection (-1 is
// ignored) into *FDS: 1 events, 0 interrupted, -1 failed.
template <class Conn>
int wait_events(int lfd, const std::vector<Conn> &conns, int Conn::*a, int Conn::*b, std::vector<pollfd> *fds)
{
    *fds = {{lfd, POLLIN, 0}};
    for (const Conn &c : conns) {
        fds->push_back({c.*a, POLLIN, 0});
        fds->push_back({c.*b, POLLIN, 0});
    }
    if (poll(fds->data(), fds->size(), 1000) < 0)
        return errno == EINTR ? 0 : -1;
    return 1;
}

// Writes the counts when SIGUSR1 asked for them.
template <class Conn>
void dump_if_asked(const char *file, const std::vector<Conn> &conns, unsigned long closed_up, unsigned long closed_down)
{
    if (dump_now) {
        dump_now = 0;
        write_counts(file, conns, closed_up, closed_down);
    }
}

int run_channel(const char *listen_path, const char *master_path, const char *counts)
{
    int lfd = listen_socket(listen_path, SOCK_SEQPACKET);
    if (lfd < 0)
        return 1;
    std::vector<Channel> chans;
    unsigned long closed_up = 0, closed_down = 0;
    std::vector<uint8_t> buf(65536);
    while (!stop_now) {
        dump_if_asked(counts, chans, closed_up, closed_down);
        std::vector<pollfd> fds;
        int w = wait_events(lfd, chans, &Channel::host, &Channel::master, &fds);
        if (w < 0)
            break;
        if (w == 0)
            continue;
        if (fds[0].revents & POLLIN) {
            int s = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            uint8_t granted = 1;
            if (s >= 0 && send(s, &granted, 1, MSG_NOSIGNAL) == 1) {
                Channel c;
                c.host = s;
                chans.push_back(c);
            } else if (s >= 0) {
                close(s);
            }
        }
        for (size_t i = 0; i < (fds.size() - 1) / 2 && i < chans.size();) {
            Channel &c = chans[i];
            bool ok = true;
            short hev = fds[1 + 2 * i].revents, mev = fds[2 + 2 * i].revents;
            if (hev & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = recv(c.host, buf.data(), buf.size(), 0);
                ok = n > 0 && from_host(c, buf.data(), (size_t)n, master_path);
            }
            if (ok && c.master >= 0 && (mev & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = read(c.master, buf.data(), buf.size());
                ok = n > 0 && from_master(c, buf.data(), (size_t)n);
            }
            if (!ok) {
                closed_up += c.to_master;
                closed_down += c.to_host;
                close(c.host);
                if (c.master >= 0)
                    close(c.master);
                chans.erase(chans.begin() + (long)i);
                break; // the poll set no longer matches: look again
            }
            i++;
        }
    }
    write_counts(counts, chans, closed_up, closed_down);
    unlink(listen_path);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool channel = argc == 5 && strcmp(argv[1], "--channel") == 0;
    if (channel) {
        argv++;
        argc--;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: agentx_forward [--channel] LISTEN_PATH MASTER_PATH COUNT_FILE\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa{};
    sa.sa_handler = [](int) { stop_now = 1; };
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = [](int) { dump_now = 1; };
    sigaction(SIGUSR1, &sa, nullptr);
    if (channel)
        return run_channel(argv[1], argv[2], argv[3]);
    int lfd = listen_socket(argv[1], SOCK_STREAM);
    if (lfd < 0)
        return 1;
    std::vector<Pair> pairs;
    unsigned long closed_up = 0, closed_down = 0;
    std::vector<uint8_t> buf(65536);
    while (!stop_now) {
        dump_if_asked(argv[3], pairs, closed_up, closed_down);
        std::vector<pollfd> fds;
        int w = wait_events(lfd, pairs, &Pair::sub, &Pair::master, &fds);
        if (w < 0)
            break;
        if (w == 0)
            continue;
        if (fds[0].revents & POLLIN) {
            int s = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            int m = s >= 0 ? unix_socket(argv[2], false) : -1;
            if (m >= 0)
                pairs.push_back({s, m, {}, {}});
            else if (s >= 0)
                close(s);
        }
        for (size_t i = 0; i < pairs.size();) {
            Pair &p = pairs[i];
            bool closed = false;
            for (int side = 0; side < 2 && !closed; side++) {
                short ev = fds[1 + 2 * i + side].revents;
                if (!(ev & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                int from = side == 0 ? p.sub : p.master, to = side == 0 ? p.master : p.sub;
                ssize_t n = read(from, buf.data(), buf.size());
                if (n <= 0) {
                    closed = true;
                    break;
                }
                (side == 0 ? p.to_master : p.to_sub).feed(buf.data(), (size_t)n);
                for (ssize_t off = 0; off < n;) {
                    ssize_t w = write(to, buf.data() + off, (size_t)(n - off));
                    if (w <= 0) {
                        closed = true;
                        break;
                    }
                    off += w;
                }
            }
            if (closed) {
                closed_up += p.to_master.pdus;
                closed_down += p.to_sub.pdus;
                close(p.sub);
                close(p.master);
                pairs.erase(pairs.begin() + (long)i);
                // The poll set no longer matches: look again.
                break;
            }
            i++;
        }
    }
    write_counts(argv[3], pairs, closed_up, closed_down);
    unlink(argv[1]);
    return 0;
}
