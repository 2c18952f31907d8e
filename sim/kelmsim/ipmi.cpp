// Service 1, IPMI: NetFn 0x36 command 2 reads and writes the processor's NVRAM
// variables, kept as one raw file each; any other request is answered with
// "invalid command".
#include "services.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kelmsim {

namespace {

constexpr size_t kIpmiMaxData = 501;
constexpr uint8_t NV_READ = 4, NV_WRITE = 5;
constexpr uint8_t NV_OK = 0, NV_ABSENT = 0x88, NV_FAIL = 0x01;
constexpr uint8_t CC_OK = 0, CC_INVALID_CMD = 0xC1, CC_BAD_LENGTH = 0xC7, CC_BAD_DATA = 0xCC;

// NVRAM variable names become file names: keep them plain.
bool valid_name(const std::string &n)
{
    if (n.empty() || n.size() > 64 || n[0] == '.')
        return false;
    for (char c : n)
        if (!(isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

uint8_t nvram(const std::string &dir, const uint8_t *d, size_t dlen, Bytes *out, Rec &r)
{
    if (dlen < 4)
        return CC_BAD_LENGTH;
    uint8_t sub = d[0];
    uint16_t size = le16(d + 1);
    const uint8_t *nul = (const uint8_t *)memchr(d + 3, 0, dlen - 3);
    if (!nul)
        return CC_BAD_DATA;
    std::string name((const char *)d + 3, (size_t)(nul - (d + 3)));
    r.j["nvram"] = sub == NV_READ ? "read" : sub == NV_WRITE ? "write" : "?";
    r.j["name"] = name;
    r.j["size"] = size;
    auto answer = [&](uint8_t status, const Bytes &value) {
        out->assign(4, 0);
        (*out)[0] = sub;
        (*out)[1] = status;
        put16(&(*out)[2], (uint16_t)value.size());
        out->insert(out->end(), value.begin(), value.end());
        r.j["status"] = status;
        return CC_OK;
    };
    if (sub != NV_READ && sub != NV_WRITE)
        return CC_BAD_DATA;
    if (!valid_name(name)) {
        r.note("bad variable name");
        return answer(NV_FAIL, {});
    }
    std::string path = dir + "/" + name;
    if (sub == NV_READ) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return answer(errno == ENOENT ? NV_ABSENT : NV_FAIL, {});
        Bytes value(kIpmiMaxData - 4 + 1);
        ssize_t got = read(fd, value.data(), value.size());
        close(fd);
        if (got < 0 || (size_t)got > kIpmiMaxData - 4) {
            r.note("variable unreadable or too long");
            return answer(NV_FAIL, {});
        }
        value.resize((size_t)got);
        return answer(NV_OK, value);
    }
    size_t avail = dlen - (size_t)(nul + 1 - d);
    if (size > avail)
        return CC_BAD_DATA;
    if (avail > size)
        r.note(std::to_string(avail - size) + " bytes after the value");
    std::string tmp = path + ".w";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool done = fd >= 0 && write(fd, nul + 1, size) == (ssize_t)size;
    if (fd >= 0)
        done = close(fd) == 0 && done;
    done = done && rename(tmp.c_str(), path.c_str()) == 0;
    if (!done)
        unlink(tmp.c_str());
    return answer(done ? NV_OK : NV_FAIL, {});
}

} // namespace

void ipmi_fields(const uint8_t *p, size_t n, Rec &r)
{
    if (n >= 10) {
        r.j["netfn"] = p[8] >> 2;
        r.j["icmd"] = p[9];
    }
}

void on_ipmi(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    uint16_t pktsize = le16(p);
    if (pktsize < 10) {
        r.error("IPMI request of " + std::to_string(pktsize) + " bytes");
        return;
    }
    if (n != pktsize)
        r.note("IPMI message of " + std::to_string(n) + " bytes for PktLen " + std::to_string(pktsize));
    uint8_t netfn = p[8] >> 2, lun = p[8] & 3, icmd = p[9];
    Bytes data;
    uint8_t cc = CC_INVALID_CMD;
    if (netfn == 0x36 && icmd == 0x02)
        cc = nvram(sim.cfg.nvram, p + 10, pktsize - 10u, &data, r);
    if (data.size() > kIpmiMaxData)
        data.resize(kIpmiMaxData);
    Bytes rep = reply_frame(p, 11 + data.size());
    rep[8] = (uint8_t)(((netfn + 1) << 2) | lun);
    rep[9] = icmd;
    rep[10] = cc;
    if (!data.empty())
        memcpy(&rep[11], data.data(), data.size());
    sim.reply(c, std::move(rep), "ipmi");
}

} // namespace kelmsim
