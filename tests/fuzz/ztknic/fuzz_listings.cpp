// The NIC model's parsers of the collector's network listings. The input is
// cut at each 0x01 byte into the IPv4, IPv6, interface, virtual-switch, route
// and NIC listings (in that order; missing parts are empty files), which are
// written under $VESK_ROOT/tmp and parsed as a refresh does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "common_utilities.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "ztknic.h"

namespace {

const char *const files[] = {"/tmp/vesk-ipv4.txt", "/tmp/vesk-ipv6.txt", "/tmp/vesk-ip.txt",
                             "/tmp/vesk-vsw.txt",  "/tmp/vesk-route.txt", "/tmp/vesk-nic-list.txt"};

void write(const char *abs, const std::string &text)
{
    FILE *f = fopen(vesk_path(abs).c_str(), "w");
    if (!f)
        abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!vesk_root()[0])
        abort(); // VESK_ROOT names the fuzz run's own root
    mkdir(vesk_path("/tmp").c_str(), 0755);
    isVMwareHypervisor = 1;
    isVMwareESXi_5 = 4;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string in(reinterpret_cast<const char *>(data), size);
    size_t pos = 0;
    for (const char *f : files) {
        size_t cut = in.find('\x01', pos);
        write(f, pos <= in.size() ? in.substr(pos, cut == std::string::npos ? std::string::npos : cut - pos) : "");
        pos = cut == std::string::npos ? in.size() + 1 : cut + 1;
    }
    iGetIpAddrInfo(1);
    // Physical rows from the NIC list, so that uplinks and routes find indexes.
    nicDev *devs = nullptr;
    int n = getNicDevices(&devs);
    free(NicMibVars.pIfPhys);
    NicMibVars.pIfPhys = n > 0 ? static_cast<ztkNicIfPhysical_t *>(calloc((size_t)n, sizeof(ztkNicIfPhysical_t))) : nullptr;
    NicMibVars.NumPhysNics = NicMibVars.pIfPhys ? n : 0;
    for (int i = 0; i < NicMibVars.NumPhysNics; i++) {
        nic_fill_identity(&NicMibVars.pIfPhys[i], &devs[i]);
        NicMibVars.pIfPhys[i].AdapterIndex = i + 1;
        get_mtu(NicMibVars.pIfPhys[i].InterfaceName);
        dynamic_interface_info_t info = {};
        vmw_get_ip(NicMibVars.pIfPhys[i].InterfaceName, &info, NicMibVars.NumIPs, NicMibVars.pIpTable);
    }
    free(devs);
    updateIpAddrIfIndex(1);
    iGetIpRouteInfo(1);
    return 0;
}
