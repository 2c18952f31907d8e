/*
 * Keeps one process-wide table of the host's network-class PCI functions and answers lookups by
 * bus, device and function from it. port_map_init fills a local array and publishes pointer and
 * count only at the end, so a failed build leaves the map empty and a later call tries again. The
 * lookups are linear scans that find nothing while the table is empty. port_map_deinit frees the
 * array, so a pointer obtained through get_eth_device_table must not be used after it.
 */
#include "port_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mib_status.h"
#include "vesk_util.h"

PETHDEVICE pEthDeviceTbl = nullptr;
int ethDeviceCount = 0;

namespace {

const ethDevSt *find_function(int bus, int dev, int func)
{
    for (int i = 0; pEthDeviceTbl && i < ethDeviceCount; i++) {
        const PCIDevice &p = pEthDeviceTbl[i].pciInfo;
        if (p.busNum == bus && p.deviceNum == dev && p.functionNum == func)
            return &pEthDeviceTbl[i];
    }
    return nullptr;
}

} // namespace

int port_map_init(void)
{
    if (ethDeviceCount != 0 || pEthDeviceTbl)
        return 0;
    PCIDevice *copy = nullptr;
    int n = 0;
    if (getPciDeviceInfo(&copy, &n, PCI_CLASS_NETWORK) != 0 || !copy || n <= 0) {
        free(copy);
        return -1;
    }
    auto *tbl = static_cast<PETHDEVICE>(calloc((size_t)n, sizeof(ethDevSt)));
    if (!tbl) {
        free(copy);
        return 0;
    }
    int prev_bus = -1, prev_dev = -1, port = 0;
    const PCIDevice *func0 = nullptr;
    // Numbering compares each entry with the one before it, so it relies on the functions of a
    // device being adjacent in the PCI table. Functions 0, 1 and 2 of one device get ports 0, 1
    // and 2, and the next device starts again at 0.
    for (int i = 0; i < n; i++) {
        ethDevSt &e = tbl[i];
        e.pciInfo = copy[i];
        if (copy[i].busNum == prev_bus && copy[i].deviceNum == prev_dev) {
            e.slot_port = ++port;
            if (func0 && vesk_port_map_function0_ids()) {
                e.pciInfo.vendorID = func0->vendorID;
                e.pciInfo.deviceID = func0->deviceID;
                e.pciInfo.subsystemID = func0->subsystemID;
                e.pciInfo.subsystemVendorID = func0->subsystemVendorID;
            }
        } else {
            e.slot_port = 0;
            port = 0;
            // Points into the new table, which outlives the copy. It stays null when the device's
            // first entry is not function 0, and the later functions then keep their own ids.
            func0 = copy[i].functionNum == 0 ? &tbl[i].pciInfo : nullptr;
        }
        prev_bus = copy[i].busNum;
        prev_dev = copy[i].deviceNum;
        e.virtual_port = e.bay = e.bay_port = -1;
    }
    free(copy);
    pEthDeviceTbl = tbl;
    ethDeviceCount = n;
    return 0;
}

int port_map_deinit(void)
{
    free(pEthDeviceTbl);
    pEthDeviceTbl = nullptr;
    ethDeviceCount = 0;
    return 0;
}

int get_pci_info(const char *pbus_info, uint16_t *ppci_ven, uint16_t *ppci_dev, uint16_t *ppci_sub_ven,
                 uint16_t *ppci_sub_dev)
{
    if (!pbus_info || !pbus_info[0] || !pEthDeviceTbl || ethDeviceCount == 0)
        return 1;
    unsigned domain, bus, dev, func;
    // All four hex fields must parse: "0000:0b:00.1" gives bus 11, device 0, function 1.
    if (sscanf(pbus_info, "%x:%x:%x.%x", &domain, &bus, &dev, &func) != 4)
        return 1;
    const ethDevSt *e = find_function((int)bus, (int)dev, (int)func);
    if (!e)
        return 1;
    if (ppci_ven)
        *ppci_ven = (uint16_t)e->pciInfo.vendorID;
    if (ppci_dev)
        *ppci_dev = (uint16_t)e->pciInfo.deviceID;
    if (ppci_sub_ven)
        *ppci_sub_ven = (uint16_t)e->pciInfo.subsystemVendorID;
    if (ppci_sub_dev)
        *ppci_sub_dev = (uint16_t)e->pciInfo.subsystemID;
    return 0;
}

int get_slot_number(int bus, int devfn)
{
    // A devfn of 0x19 splits into device 3 and function 1.
    const ethDevSt *e = find_function(bus, (devfn >> 3) & 0x1f, devfn & 7);
    return e ? e->pciInfo.slot : -1;
}

int get_IRQ(int bus, int dev, int func)
{
    const ethDevSt *e = find_function(bus, dev, func);
    if (!e || e->pciInfo.IRQ == 255)
        return 0;
    return e->pciInfo.IRQ;
}

int get_pci_boardname(int bus, int dev, int func, char *pBoardName)
{
    const ethDevSt *e = find_function(bus, dev, func);
    if (!e || !pBoardName)
        return 1;
    vesk_strlcpy(pBoardName, e->pciInfo.productName, sizeof e->pciInfo.productName);
    return 0;
}

int get_slot_bay_info(int bus, int device, int function, int32_t *slot_port)
{
    const ethDevSt *e = find_function(bus, device, function);
    // Without a match the caller's value is left as it was, so it should be set beforehand.
    if (e && slot_port)
        *slot_port = e->slot_port + 1;
    return 0;
}

int get_eth_device_table(PETHDEVICE *pDev)
{
    if (pDev)
        *pDev = pEthDeviceTbl;
    return ethDeviceCount;
}

int isAdapterPartitioned(int busNum, int deviceNum)
{
    int n = 0;
    for (int i = 0; pEthDeviceTbl && i < ethDeviceCount; i++)
        if (pEthDeviceTbl[i].pciInfo.busNum == busNum && pEthDeviceTbl[i].pciInfo.deviceNum == deviceNum)
            n++;
    return n == 8 ? 1 : 0;
}
