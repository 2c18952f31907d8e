// PCI listings made record by record in the hypervisor's layout, and the
// answers of the PCI slot and function tables built from facts derived by
// hand; shared by the in-process and the end-to-end tests.
#ifndef PCI_EXPECTED_H
#define PCI_EXPECTED_H

#include "snmp_answers.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pci_expected {

using vtest::SnmpAnswers;

// Prefixes of the table entries; the builders below append the column and then the row's index.
const std::string kSlot = ".1.3.6.1.4.1.232.1.2.13.1.1";
const std::string kFunct = ".1.3.6.1.4.1.232.1.2.13.2.1";
const std::string kFree(8, '\xff');

// The two texts with defaults come last, so that an initialiser for a function without a device
// name or slot description can leave them out.
struct Fn {
    const char *addr; // bus:dev.fn (hex)
    int vendor, device, subvendor, subdevice, cls, progif, rev, irq;
    const char *name;
    const char *devname = "";  // VMkernel Name
    const char *slotdesc = ""; // Slot Description
};

// One record of the hypervisor's PCI listing, line for line.
inline std::string listing_record(const Fn &f)
{
    // The address is read as hexadecimal and must have all three parts, since the Bus, Slot and
    // Function lines are printed from them: "0b:00.0" gives bus 0x0b.
    unsigned bus, dev, fn;
    sscanf(f.addr, "%x:%x.%x", &bus, &dev, &fn);
    char b[2048];
    snprintf(b, sizeof b,
             "0000:%s\n   Address: 0000:%s\n   Segment: 0x0000\n   Bus: 0x%02x\n   Slot: 0x%02x\n"
             "   Function: 0x%x\n   VMkernel Name: %s\n   Vendor Name: Vendor\n   Device Name: %s\n"
             "   Configured Owner: VMkernel\n   Current Owner: VMkernel\n   Vendor ID: 0x%04x\n"
             "   Device ID: 0x%04x\n   SubVendor ID: 0x%04x\n   SubDevice ID: 0x%04x\n   Device Class: 0x%04x\n"
             "   Device Class Name: class\n   Programming Interface: 0x%02x\n   Revision ID: 0x%02x\n"
             "   Interrupt Line: 0x%02x\n   IRQ: %d\n   Interrupt Vector: 0x4e\n   PCI Pin: 0x01\n"
             "   Spawned Bus: 0x00\n   Flags: 0x3201\n   Module ID: 49\n   Module Name: drv\n   Chassis: 0\n"
             "   Physical Slot: 255\n   Slot Description: %s\n   Passthru Capable: true\n   Parent Device: \n"
             "   Dependent Device: \n   Reset Method: Link reset\n   FPT Sharable: true\n\n",
             f.addr, f.addr, bus, dev, fn, f.devname, f.name, f.vendor, f.device, f.subvendor, f.subdevice, f.cls, f.progif,
             f.rev, f.irq, f.irq, f.slotdesc);
    return b;
}

// The numbers repeat parts of the index and have to agree with it, as slot_table() does not
// compare them.
struct SlotRowFacts {
    std::string index; // bus.dev.func.slot
    int bus, dev, slot;
    std::string subsys, board;
    int width, ext, type, mode;
};

// Columns form the outer loop because a walk returns a whole column before the next one. The rows
// must therefore come in ascending index order.
inline SnmpAnswers slot_table(const std::vector<SlotRowFacts> &rows)
{
    SnmpAnswers out;
    for (int col = 1; col <= 13; col++)
        for (auto &r : rows) {
            const std::string oid = kSlot + "." + std::to_string(col) + "." + r.index;
            // Indexed by column number, so element 0 is filler, and 4 and 5 are unused because
            // those columns are strings. Columns 7, 11, 12 and 13 are the same for every row: 2,
            // 0, -1 and 0.
            const int ints[] = {0, r.bus, r.dev, r.slot, 0, 0, r.width, 2, r.ext, r.type, r.mode, 0, -1, 0};
            if (col == 4)
                out.push_back({oid, "STRING", r.subsys});
            else if (col == 5)
                out.push_back({oid, "STRING", r.board});
            else
                out.push_back({oid, "INTEGER", std::to_string(ints[col])});
        }
    return out;
}

// The index is decimal bus.device.function, unlike the hexadecimal address in Fn: "0b:00.0" there
// is "11.0.0" here.
struct FunctFacts {
    std::string index;
    std::string cls;
    std::string desc;
    int device, vendor, rev, irq;
};

inline SnmpAnswers funct_rows(const std::vector<FunctFacts> &rows)
{
    SnmpAnswers out;
    for (int col = 1; col <= 10; col++)
        for (auto &r : rows) {
            const std::string oid = kFunct + "." + std::to_string(col) + "." + r.index;
            unsigned b, d, f;
            // Columns 1 to 3 are taken from the index itself, so they cannot disagree with it:
            // "5.0.1" gives 5, 0 and 1.
            sscanf(r.index.c_str(), "%u.%u.%u", &b, &d, &f);
            // Laid out by column number like the slot table's array; device comes before vendor,
            // and column 10 is 2 in every row.
            const long ints[] = {0, b, d, f, 0, 0, r.device, r.vendor, r.rev, r.irq, 2};
            if (col == 4)
                out.push_back({oid, "STRING", r.cls});
            else if (col == 5)
                out.push_back({oid, "STRING", r.desc});
            else
                out.push_back({oid, "INTEGER", std::to_string(ints[col])});
        }
    return out;
}


} // namespace pci_expected

#endif
