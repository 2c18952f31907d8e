// A bare AgentX forwarder: accepts sub-agent connections on a unix socket and
// relays each byte stream to the master's socket, unchanged, so that a
// sub-agent behind it crosses one extra process as veskhelper crosses the
// management processor. It counts the AgentX PDUs of each direction by their
// 20-byte headers and writes the counts to a file on SIGUSR1 and at exit.
// Usage: agentx_forward LISTEN_PATH MASTER_PATH COUNT_FILE
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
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

int unix_socket(const char *path, bool listen_on)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

void write_counts(const char *file, const std::vector<Pair> &pairs, unsigned long closed_up, unsigned long closed_down)
{
    unsigned long up = closed_up, down = closed_down;
    for (const Pair &p : pairs) {
        up += p.to_master.pdus;
        down += p.to_sub.pdus;
    }
    FILE *f = fopen(file, "w");
    if (f) {
        fprintf(f, "%lu %lu\n", up, down);
        fclose(f);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: agentx_forward LISTEN_PATH MASTER_PATH COUNT_FILE\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa{};
    sa.sa_handler = [](int) { stop_now = 1; };
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = [](int) { dump_now = 1; };
    sigaction(SIGUSR1, &sa, nullptr);
    int lfd = unix_socket(argv[1], true);
    if (lfd < 0) {
        perror("agentx_forward: listen");
        return 1;
    }
    std::vector<Pair> pairs;
    unsigned long closed_up = 0, closed_down = 0;
    std::vector<uint8_t> buf(65536);
    while (!stop_now) {
        if (dump_now) {
            dump_now = 0;
            write_counts(argv[3], pairs, closed_up, closed_down);
        }
        std::vector<pollfd> fds = {{lfd, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.sub, POLLIN, 0});
            fds.push_back({p.master, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 1000) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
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
