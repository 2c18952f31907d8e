// Network-controller port map: the server's network-controller PCI functions,
// taken once from the PCI device table, numbered as ports 0, 1, 2, ... within
// their PCI device. Later functions of a device carry the PCI identity of the
// device's function 0 where the program's profile says so (veskhelper; veskd
// keeps every function's own ids). Built and read under the NIC model mutex.
#ifndef ZTKNIC_PORT_MAP_H
#define ZTKNIC_PORT_MAP_H

#include <cstdint>

#include "pci_vmw.h"

typedef struct ethDevSt {
    PCIDevice pciInfo;
    int32_t slot_port;    // 0-based port within the PCI device
    int32_t virtual_port; // -1
    int32_t bay;          // -1
    int32_t bay_port;     // -1
} ethDevSt, *PETHDEVICE;

extern PETHDEVICE pEthDeviceTbl;
extern int ethDeviceCount;

// 0 when the map exists or was built (also when its allocation fails); -1 when
// the PCI table has no network-controller function.
int port_map_init(void);
// Frees the map; 0.
int port_map_deinit(void);
// Ids of the function at "domain:bus:device.function" (hex). 0 on a match,
// 1 otherwise (empty or malformed text, empty map, no match).
int get_pci_info(const char *pbus_info, uint16_t *ppci_ven, uint16_t *ppci_dev, uint16_t *ppci_sub_ven,
                 uint16_t *ppci_sub_dev);
// PCI slot of BUS / DEVFN (device in bits 3-7, function in bits 0-2), or -1.
int get_slot_number(int bus, int devfn);
// Interrupt line, 0 when not found or 255.
int get_IRQ(int bus, int dev, int func);
// Copies the function's product name into PBOARDNAME (at least 128 bytes).
// 0, or 1 when not found or no buffer.
int get_pci_boardname(int bus, int dev, int func, char *pBoardName);
// Always 0; *SLOT_PORT becomes the 1-based port of a matching function.
int get_slot_bay_info(int bus, int device, int function, int32_t *slot_port);
// Number of entries; the array through PDEV when given.
int get_eth_device_table(PETHDEVICE *pDev);
// 1 when exactly 8 functions have this bus and device, else 0.
int isAdapterPartitioned(int busNum, int deviceNum);

#endif
