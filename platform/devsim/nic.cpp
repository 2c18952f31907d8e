// Simulated network adapters: the ethtool control node /dev/<name> of each
// adapter of $VESK_ROOT/sim/nics.json (format in platform/nicmgmt/NICS.md).
// SIOCETHTOOL (GSET, GDRVINFO, GLINK, GSTRINGS, GSTATS, GPERMADDR) and
// SIOCGIFHWADDR are served as the kernel serves them: the interface request
// must name the node's adapter, and GSTRINGS/GSTATS write as many entries as
// the driver has now, whatever the caller's buffer holds.
#include "devsim.h"

#include <cerrno>
#include <cstring>

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>

#include "nic_fixture.h"

namespace devsim {

namespace {

// Serves ethtool and hardware address requests for one named adapter from its fixture. open_nic
// makes sure the adapter loads and has no "open" error, then builds a Nic that keeps just the root
// and the name. Each ioctl that passes the request and name checks loads the fixture again, so
// edits show at the next call and counts can change between calls. The names from request_name
// select configured errors, which are applied before ethtool writes into the caller's structure.
const char *request_name(uint32_t cmd)
{
    switch (cmd) {
    case ETHTOOL_GSET: return "gset";
    case ETHTOOL_GDRVINFO: return "gdrvinfo";
    case ETHTOOL_GLINK: return "glink";
    case ETHTOOL_GSTRINGS: return "gstrings";
    case ETHTOOL_GSTATS: return "gstats";
    case ETHTOOL_GPERMADDR: return "gpermaddr";
    default: return nullptr;
    }
}

// Cuts the text to cap - 1 bytes and leaves the rest zero: with cap 32, a 40-character text gives
// 31 characters and a terminator. cap must be at least 1, or the subtraction wraps.
void copy_field(char *dst, size_t cap, const std::string &src)
{
    memset(dst, 0, cap);
    memcpy(dst, src.data(), src.size() < cap - 1 ? src.size() : cap - 1);
}

class Nic : public Device {
public:
    Nic(std::string root, std::string name) : root_(std::move(root)), name_(std::move(name)) {}

    int ioctl(unsigned long request, void *arg) override
    {
        if (request != SIOCETHTOOL && request != SIOCGIFHWADDR) {
            errno = ENOTTY;
            return -1;
        }
        auto *ifr = static_cast<struct ifreq *>(arg);
        if (!ifr) {
            errno = EFAULT;
            return -1;
        }
        // The length test has to come first: a name filling all IFNAMSIZ bytes has no terminator,
        // and the string comparison would read past the field.
        if (strnlen(ifr->ifr_name, IFNAMSIZ) == IFNAMSIZ || name_ != ifr->ifr_name) {
            errno = ENODEV;
            return -1;
        }
        nicfix::Adapter a;
        std::string err;
        if (!nicfix::load_adapter(root_, name_, &a, &err)) {
            // An empty message means there is nothing to log; the caller gets ENODEV either way.
            if (!err.empty())
                log("%s", err.c_str());
            errno = ENODEV;
            return -1;
        }
        // Handled before ifr_data is looked at, because the address and the data pointer share a
        // union in ifreq and the caller need not set a pointer here.
        if (request == SIOCGIFHWADDR) {
            if (int e = a.error("hwaddr")) {
                errno = e;
                return -1;
            }
            ifr->ifr_hwaddr.sa_family = ARPHRD_ETHER;
            memcpy(ifr->ifr_hwaddr.sa_data, a.current_mac, 6);
            return 0;
        }
        void *data = ifr->ifr_data;
        if (!data) {
            errno = EFAULT;
            return -1;
        }
        uint32_t cmd;
        // Every ethtool structure begins with its 32-bit command, so it can be read before the
        // structure type is known.
        memcpy(&cmd, data, sizeof cmd);
        const char *req = request_name(cmd);
        if (!req) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if (int e = a.error(req)) {
            errno = e;
            return -1;
        }
        return ethtool(a, cmd, data);
    }

private:
    // Relies on request_name having filtered cmd. A command added there without a case here would
    // be answered by the default branch as a permanent address request.
    int ethtool(const nicfix::Adapter &a, uint32_t cmd, void *data)
    {
        switch (cmd) {
        case ETHTOOL_GSET: {
            auto *c = static_cast<struct ethtool_cmd *>(data);
            memset(c, 0, sizeof *c);
            // The memset has just cleared the command the caller passed in, so it is put back.
            c->cmd = cmd;
            // The speed is split over two 16-bit fields: 100000 is stored as 34464 low and 1 high,
            // since 65536 + 34464 = 100000.
            ethtool_cmd_speed_set(c, a.speed);
            c->duplex = a.full_duplex() ? DUPLEX_FULL : DUPLEX_HALF;
            c->autoneg = a.autoneg ? AUTONEG_ENABLE : AUTONEG_DISABLE;
            return 0;
        }
        case ETHTOOL_GDRVINFO: {
            auto *d = static_cast<struct ethtool_drvinfo *>(data);
            memset(d, 0, sizeof *d);
            d->cmd = cmd;
            copy_field(d->driver, sizeof d->driver, a.driver);
            copy_field(d->version, sizeof d->version, a.version);
            copy_field(d->fw_version, sizeof d->fw_version, a.firmware);
            copy_field(d->bus_info, sizeof d->bus_info, a.bus);
            // Tells the caller how many entries to make room for before GSTRINGS and GSTATS.
            d->n_stats = (uint32_t)a.stats.size();
            return 0;
        }
        case ETHTOOL_GLINK: {
            auto *v = static_cast<struct ethtool_value *>(data);
            v->data = a.link_up() ? 1 : 0;
            return 0;
        }
        case ETHTOOL_GSTRINGS: {
            auto *g = static_cast<struct ethtool_gstrings *>(data);
            // Statistics names are the one string set served; other sets fail before the buffer is
            // changed.
            if (g->string_set != ETH_SS_STATS) {
                errno = EOPNOTSUPP;
                return -1;
            }
            // Overwrites the caller's len with the present count. With 3 statistics, 96 bytes of
            // names follow the structure's header.
            g->len = (uint32_t)a.stats.size();
            // 32 bytes per name, terminated only when shorter (as drivers do).
            for (size_t i = 0; i < a.stats.size(); i++) {
                char *slot = reinterpret_cast<char *>(g->data) + i * ETH_GSTRING_LEN;
                const std::string &n = a.stats[i].first;
                memset(slot, 0, ETH_GSTRING_LEN);
                memcpy(slot, n.data(), n.size() < ETH_GSTRING_LEN ? n.size() : ETH_GSTRING_LEN);
            }
            return 0;
        }
        case ETHTOOL_GSTATS: {
            auto *s = static_cast<struct ethtool_stats *>(data);
            s->n_stats = (uint32_t)a.stats.size();
            // Walks a.stats in the same order as GSTRINGS, so value i belongs to name i as long as
            // the fixture stays the same between the two calls.
            for (size_t i = 0; i < a.stats.size(); i++)
                memcpy(reinterpret_cast<char *>(s->data) + i * sizeof(uint64_t), &a.stats[i].second,
                       sizeof(uint64_t));
            return 0;
        }
        default: { // ETHTOOL_GPERMADDR
            auto *p = static_cast<struct ethtool_perm_addr *>(data);
            // size works both ways: the caller's room on entry, the 6 bytes written on return.
            if (p->size < 6) {
                errno = EINVAL;
                return -1;
            }
            p->size = 6;
            memcpy(p->data, a.perm_mac, 6);
            return 0;
        }
        }
    }

    std::string root_, name_;
};

} // namespace

// Reports failure through *err, not errno. An adapter that does not load gives ENXIO here but
// ENODEV from ioctl. The adapter loaded here is used for the checks and then dropped.
std::unique_ptr<Device> open_nic(const OpenRequest &req, int *err)
{
    nicfix::Adapter a;
    std::string why;
    if (!nicfix::load_adapter(req.root, req.name, &a, &why)) {
        if (!why.empty())
            log("%s", why.c_str());
        *err = ENXIO;
        return nullptr;
    }
    if (int e = a.error("open")) {
        *err = e;
        return nullptr;
    }
    return std::make_unique<Nic>(req.root, req.name);
}

} // namespace devsim
