/*
 * Decides whether the server is supported by looking for four consecutive matching ID lines in the
 * PCI listing and, once they are found, testing the SMBIOS system record. The first full match
 * settles the answer, and every failure on the way counts as unsupported.
 */
#include "supported.h"

#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "vesk_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct KelmGeneration {
    int generation;
    unsigned subVendor;
    unsigned subDevice;
};

// A generation without a row leaves gen null in system_is_supported, which then scans nothing and
// answers 0.
const KelmGeneration kelm_generations[] = {
    {4, 0x103C, 0x3381},
    {5, 0x1590, 0x00E4},
};

// Reads the next line and checks that it holds KEY and reads as FMT with the
// value WANT.
bool next_line_is(FILE *fp, const char *key, const char *fmt, unsigned want)
{
    char line[1024];
    // The line is used up even on a mismatch, so the caller's scan goes on after it.
    if (!pci_read_line(fp, line, sizeof line) || !strstr(line, key))
        return false;
    unsigned v = 0;
    return sscanf(line, fmt, &v) == 1 && v == want;
}

} // namespace

int family_is_supported(void)
{
    SMBIOS_SYSTEM_INFORMATION *sys = nullptr;
    int n = 0;
    if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM, &sys, &n) != 0 || !sys || n <= 0) {
        free(sys);
        return 0;
    }
    const char *manufacturer = reinterpret_cast<const char *>(sys[0].manufacturer);
    const char *family = reinterpret_cast<const char *>(sys[0].family);
    // Only these manufacturers need a listed family; any other passes. An empty or "Undefined"
    // family therefore fails for them alone. The texts lie inside sys, so it is freed after the
    // tests.
    bool ours = strstr(manufacturer, "Orva") || strstr(manufacturer, "Orvex");
    bool passed = !ours || strstr(family, "Prelvo") || strstr(family, "Brantic");
    free(sys);
    return passed ? 1 : 0;
}

int system_is_supported(int generation)
{
    const KelmGeneration *gen = nullptr;
    for (const KelmGeneration &g : kelm_generations)
        if (g.generation == generation)
            gen = &g;

    std::string path = vesk_path(VESK_BUNDLE_DIR "/" PCI_LIST_FILE);
    pci_listing_ensure(path.c_str());
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp) {
        vesk_syslog("system_is_supported(): Error opening file [%s]\n", path.c_str());
        return 0;
    }
    int result = 0;
    char line[1024];
    while (gen && pci_read_line(fp, line, sizeof line)) {
        unsigned vendor = 0;
        // strstr also finds "Vendor ID:" inside "SubVendor ID:"; the sscanf format rejects such a
        // line at its first letter.
        if (!strstr(line, "Vendor ID:") || sscanf(line, "   Vendor ID: 0x%x", &vendor) != 1 ||
            vendor != KELM_PCI_VENDOR)
            continue;
        if (next_line_is(fp, "Device ID:", "   Device ID: 0x%x", KELM_PCI_DEVICE) &&
            next_line_is(fp, "SubVendor ID:", "   SubVendor ID: 0x%x", gen->subVendor) &&
            next_line_is(fp, "SubDevice ID:", "   SubDevice ID: 0x%x", gen->subDevice)) {
            result = family_is_supported();
            break;
        }
    }
    fclose(fp);
    return result;
}
