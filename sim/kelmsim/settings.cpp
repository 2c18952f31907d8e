// Service 0, the processor's network settings: IPv4 (0x0032) and IPv6
// (0x0120), answered from the configuration that "set" changes.
#include "services.h"

#include <cstring>
#include <sstream>

#include <arpa/inet.h>

namespace kelmsim {

namespace {

constexpr size_t kNet4Reply = 276, kNet6Reply = 512;
constexpr size_t kV6Entries = 12;

// Takes "SEP<number up to MAX>" off the end of *ITEM into *OUT, if present.
bool cut_suffix(std::string *item, char sep, long max, uint8_t *out)
{
    // An absent suffix counts as success and leaves *OUT at the value the caller had; false means
    // a number that is malformed or out of range.
    auto at = item->find(sep);
    if (at == std::string::npos)
        return true;
    long x;
    if (!parse_long(item->substr(at + 1), &x) || x < 0 || x > max)
        return false;
    *out = (uint8_t)x;
    item->resize(at);
    return true;
}

} // namespace

bool parse_ipv4(const std::string &text, uint8_t out[4])
{
    struct in_addr a;
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    memcpy(out, &a, 4);
    return true;
}

bool parse_ipv6_list(const std::string &text, std::vector<V6Addr> *out)
{
    // Gathered in a local list, so *OUT keeps its old content if a later item turns out bad.
    std::vector<V6Addr> list;
    if (text != "none") {
        std::stringstream ss(text);
        std::string item;
        while (std::getline(ss, item, ',')) {
            V6Addr v;
            // The state is cut first because it stands last: "fd00::1/64@2" loses "@2", then
            // "/64", and leaves "fd00::1". Written the other way round, "@2/64" is rejected, since
            // "2/64" is no number.
            if (!cut_suffix(&item, '@', 255, &v.state) || !cut_suffix(&item, '/', 128, &v.prefix))
                return false;
            if (inet_pton(AF_INET6, item.c_str(), v.addr) != 1)
                return false;
            list.push_back(v);
        }
        if (list.size() > kV6Entries)
            return false;
    }
    *out = list;
    return true;
}

// Nothing of the request beyond its header is used. The reply is built from the configuration at
// this moment, so a "set" shows in the next answer.
void on_net4(Sim &sim, Client &c, const uint8_t *p, size_t, Rec &)
{
    const Config &cfg = sim.cfg;
    Bytes rep = reply_frame(p, kNet4Reply);
    rep[23] = 1; // port up
    put16(&rep[24], 1500);
    memcpy(&rep[26], cfg.mac, 6);
    for (int i = 0; i < 4; i++) { // least significant byte first
        rep[32 + i] = cfg.ipv4[3 - i];
        rep[36 + i] = cfg.mask[3 - i];
        rep[40 + i] = cfg.gateway[3 - i];
        rep[44 + i] = cfg.gateway[3 - i];
    }
    // The three text fields end exactly at the reply's 276 bytes (48 + 50 + 50 + 128). snprintf
    // cuts a longer text and keeps the closing zero inside its field.
    snprintf((char *)&rep[48], 50, "%s", cfg.hostname.c_str());
    snprintf((char *)&rep[98], 50, "%s", "Kelm 5");
    snprintf((char *)&rep[148], 128, "%s", "sim.test");
    sim.reply(c, std::move(rep), "net");
}

void on_net6(Sim &sim, Client &c, const uint8_t *p, size_t, Rec &)
{
    const Config &cfg = sim.cfg;
    Bytes rep = reply_frame(p, kNet6Reply);
    put32(&rep[8], cfg.ipv6_errcode);
    put32(&rep[12], cfg.ipv6_options);
    // All 12 slots of 20 bytes are filled in, taking bytes 20 to 259, so the host finds a state in
    // the unused ones too. parse_ipv6_list refuses longer lists.
    for (size_t i = 0; i < kV6Entries; i++) {
        uint8_t *e = &rep[20 + 20 * i];
        if (i < cfg.ipv6.size()) {
            memcpy(e, cfg.ipv6[i].addr, 16);
            e[16] = cfg.ipv6[i].prefix;
            e[17] = cfg.ipv6[i].source;
            e[18] = cfg.ipv6[i].state;
        } else {
            e[18] = 1; // unused entry
        }
    }
    sim.reply(c, std::move(rep), "net");
}

// "set ipv4|ipv6|ipv6-options|ipv6-errcode|hostname VALUE"
json ctl_set(Sim &sim, const CtlArgs &a)
{
    if (a.w.size() != 3)
        return fail("set KEY VALUE");
    Config &cfg = sim.cfg;
    const std::string &k = a.w[1], &v = a.w[2];
    long x;
    // The parsers write their output on success alone, so a bad value falls through to the failure
    // at the end with the old setting intact.
    if (k == "ipv4" && parse_ipv4(v, cfg.ipv4))
        return ok();
    if (k == "ipv6" && parse_ipv6_list(v, &cfg.ipv6))
        return ok();
    if (k == "ipv6-options" && parse_long(v, &x)) {
        cfg.ipv6_options = (uint32_t)x;
        return ok();
    }
    if (k == "ipv6-errcode" && parse_long(v, &x)) {
        cfg.ipv6_errcode = (uint32_t)x;
        return ok();
    }
    // 49 characters and the closing zero fill the 50-byte name field of the IPv4 reply.
    if (k == "hostname" && v.size() < 50) {
        cfg.hostname = v;
        return ok();
    }
    return fail("bad setting: " + k + " " + v);
}

} // namespace kelmsim
