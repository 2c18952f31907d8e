// Vendor and product names of PCI functions from PCI-ID name files (the common
// text format: "vvvv  Vendor", "\tdddd  Device", "\t\tssss ssss  Subsystem",
// '#' comments).
#include "pci_vmw.h"

#include "vesk_util.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Copies SRC without its line end into DST (cut to LEN-1).
void copy_name(char *dst, const char *src, size_t len)
{
    // The line end is stripped from the copy, so SRC stays untouched, and names from files with
    // "\n" or "\r\n" line ends come out alike.
    vesk_strlcpy(dst, src, len);
    size_t n = strlen(dst);
    while (n > 0 && (dst[n - 1] == '\n' || dst[n - 1] == '\r'))
        dst[--n] = '\0';
}

bool is_orva_vendor(int vendor)
{
    return vendor == PCI_VENDOR_ORVA || vendor == PCI_VENDOR_ORVEX;
}

// The maker's devices are named with the maker's name in front.
void brand_name(int vendor, const char *name, char *out, size_t len)
{
    const char *brand = nullptr;
    if (vendor == PCI_VENDOR_ORVA)
        brand = "Orva";
    else if (vendor == PCI_VENDOR_ORVEX)
        brand = "Orvex";
    // A name that already holds either brand is copied as it is, so nothing is branded twice: for
    // PCI_VENDOR_ORVA, "Array X" becomes "Orva Array X", while "Orvex X" stays. For other vendors
    // BRAND is null and the plain copy is taken.
    if (brand && !strstr(name, "Orva") && !strstr(name, "Orvex")) {
        std::string branded = std::string(brand) + " " + name;
        vesk_strlcpy(out, branded.c_str(), len);
    } else
        vesk_strlcpy(out, name, len);
}

// Product lookup inside the current vendor block. A subsystem line counts only
// inside the wanted device's block (IN_DEVICE: the file is already positioned
// there): the same subsystem ids stand under several devices of one vendor,
// as with the management processor's functions.
int product_lookup(FILE *fp, int device, int subVendor, int subDevice, bool in_device, char *name, size_t len)
{
    char devpat[16], subpat[16];
    // The mask keeps the pattern at four digits. Device 0x193F gives "193f" plus two spaces;
    // strstr compares case, so the ids in the file have to be lower case to match.
    snprintf(devpat, sizeof devpat, "%04x  ", (unsigned)device & 0xFFFF);
    bool withSub = subVendor >= 0 && subDevice >= 0;
    if (withSub)
        snprintf(subpat, sizeof subpat, "%04x %04x  ", (unsigned)subVendor & 0xFFFF,
                 (unsigned)subDevice & 0xFFFF);
    bool in_block = in_device;
    bool found = false;
    char line[1024];
    while (pci_read_line(fp, line, sizeof line)) {
        if (line[0] == '#')
            continue;
        // The line that ends the block has been consumed by now, so FP no longer stands at the
        // start of the next vendor.
        if (!is_blank(line[0]))
            break; // the next vendor
        const char *p;
        if (is_blank(line[1])) { // subsystem line
            if (withSub && in_block && (p = strstr(line, subpat)) != nullptr) {
                copy_name(name, p + strlen(subpat), len);
                return 0;
            }
            continue;
        }
        if (in_block)
            break; // the next device: keep the device name
        if ((p = strstr(line, devpat)) != nullptr) {
            copy_name(name, p + strlen(devpat), len);
            if (!withSub)
                return 0;
            // NAME now holds the device name as a fallback. Reading goes on through the subsystem
            // lines below it, and a match there overwrites NAME.
            found = true;
            in_block = true;
        }
    }
    // With IN_DEVICE set, FOUND can't become true, so a missing subsystem is a failure for that
    // caller. Otherwise the device name alone counts as success.
    return found ? 0 : -1;
}

// Vendor lookup, then product lookup, in one open file.
int lookup_in_file(FILE *fp, int vendor, int device, int subVendor, int subDevice, char *vendorName,
                   char *productName)
{
    char vname[128];
    // The vendor lookup must come first: it leaves FP just behind the vendor line, where the
    // product lookup starts. VENDORNAME is written even when the product is then not found.
    if (pci_get_vendor_name(fp, vendor, vname, sizeof vname) != 0)
        return -1;
    vesk_strlcpy(vendorName, vname, 128);
    return pci_get_product_name(fp, device, subVendor, subDevice, productName, 128);
}

// Every file of DIR, from the last name to the first; the first file that
// knows vendor and product gives the result.
int pci_get_product_name_from_driver(const char *abs_dir, int vendor, int device, int subVendor,
                                     int subDevice, char *vendorName, char *productName)
{
    std::string dir = vesk_path(abs_dir);
    struct dirent **list = nullptr;
    // alphasort gives ascending names, so walking the list from its end lets the file with the
    // highest name win. A directory that can't be read gives a negative count.
    int n = scandir(dir.c_str(), &list, nullptr, alphasort);
    if (n < 0)
        return -1;
    int rc = -1;
    for (int i = n - 1; i >= 0; i--) {
        const char *name = list[i]->d_name;
        // After a hit the remaining entries are only passed over; the list entries are freed
        // together below, whichever file matched.
        if (rc == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        std::string path = dir + "/" + name;
        FILE *fp = fopen(path.c_str(), "r");
        if (!fp)
            continue;
        char pname[128];
        // The product goes through PNAME, so PRODUCTNAME is touched only on a full match and gets
        // the branded form.
        if (lookup_in_file(fp, vendor, device, subVendor, subDevice, vendorName, pname) == 0) {
            brand_name(vendor, pname, productName, 128);
            rc = 0;
        }
        fclose(fp);
    }
    for (int i = 0; i < n; i++)
        free(list[i]);
    free(list);
    return rc;
}

// The management processor's own name file: "<device name> (<subsystem name>)".
int pci_find_Kelm4_product_name(int vendor, int device, int subVendor, int subDevice, char *vendorName,
                                char *productName)
{
    // PCIinit fills this global path; before that it is empty and the same location is put
    // together here.
    std::string path = esx5x_kelmio_pciids_file[0] ? std::string(esx5x_kelmio_pciids_file)
                                                   : vesk_path(VESK_BUNDLE_DIR "/" PCI_KELM_IDS_FILE);
    FILE *fp = fopen(path.c_str(), "r");
    if (!fp)
        return -1;
    char vname[128], devname[128], subname[128];
    int rc = -1;
    if (pci_get_vendor_name(fp, vendor, vname, sizeof vname) == 0) {
        vesk_strlcpy(vendorName, vname, 128);
        // The order of the two calls matters. The first, without subsystem ids, returns right at
        // the device line and leaves FP behind it; the second then reads that device's own
        // subsystem lines. Both must succeed, or the result is -1.
        if (pci_get_product_name(fp, device, -1, -1, devname, sizeof devname) == 0 &&
            product_lookup(fp, device, subVendor, subDevice, true, subname, sizeof subname) == 0) {
            std::string both = std::string(devname) + " (" + subname + ")";
            vesk_strlcpy(productName, both.c_str(), 128);
            rc = 0;
        }
    }
    fclose(fp);
    return rc;
}

} // namespace

int pci_get_vendor_name(FILE *fp, int vendor, char *name, size_t len)
{
    char line[1024];
    while (pci_read_line(fp, line, sizeof line)) {
        if (is_blank(line[0]))
            continue;
        unsigned v = 0;
        char word[2];
        // %1s needs at least one visible character after the id, so a bare id does not count as a
        // vendor line. WORD holds that character and the terminator.
        if (sscanf(line, "%4x  %1s", &v, word) != 2 || (int)v != vendor)
            continue;
        if (strlen(line) <= 6)
            continue;
        // The name starts after four hex digits and two spaces: in "103c  Name" that is offset 6.
        // FP is left on the following line for pci_get_product_name.
        copy_name(name, line + 6, len);
        return 0;
    }
    return -1;
}

int pci_get_product_name(FILE *fp, int device, int subVendor, int subDevice, char *name, size_t len)
{
    return product_lookup(fp, device, subVendor, subDevice, false, name, len);
}

int pci_get_device_name(int vendor, int device, int subVendor, int subDevice, char *vendorName,
                        char *productName)
{
    char vname[128] = "";
    char pname[128] = "";
    int rc = -1;
    // These functions are looked up in their own name file only; when that fails, the directories
    // and the general file below are not tried.
    if (is_orva_vendor(subVendor) && subDevice == 0x3381) {
        rc = pci_find_Kelm4_product_name(vendor, device, subVendor, subDevice, vname, pname);
    } else {
        // Searched in this order, and the first directory with a full match ends the search.
        static const char *const dirs[] = {PCI_HWDATA_OEM_DIR, PCI_HWDATA_DEFAULT_DIR, PCI_HWDATA_DRIVER_DIR};
        for (const char *dir : dirs) {
            if (pci_get_product_name_from_driver(dir, vendor, device, subVendor, subDevice, vname, pname) == 0) {
                rc = 0;
                break;
            }
        }
        // Last resort. Names from this file are taken as they stand, without the brand prefix that
        // the directory search adds.
        if (rc != 0) {
            std::string path = vesk_path(PCI_VMWARE_IDS_FILE);
            FILE *fp = fopen(path.c_str(), "r");
            if (fp) {
                rc = lookup_in_file(fp, vendor, device, subVendor, subDevice, vname, pname);
                fclose(fp);
            }
        }
    }
    if (vendorName)
        vesk_strlcpy(vendorName, vname, 128);
    if (rc == 0 && productName)
        vesk_strlcpy(productName, pname, 128);
    return rc;
}

void getVendorAndProductName(PCIDevice *dev)
{
    int subVendor = dev->subsystemVendorID;
    int subDevice = dev->subsystemID;
    // Subsystem ids take part only for these functions. Mass storage with subclass 4 uses them,
    // for instance, while subclass 1 or 6 does so only when the vendor or the subsystem id asks
    // for it.
    bool useSub = is_orva_vendor(dev->vendorID) || dev->subsystemID == 0x3381 ||
                  dev->classCode == PCI_CLASS_NETWORK ||
                  (dev->classCode == PCI_CLASS_MASS_STORAGE && dev->subClassCode != 1 && dev->subClassCode != 6);
    // Negative ids switch subsystem matching off in product_lookup and also keep
    // pci_get_device_name away from the management processor's file.
    if (!useSub)
        subVendor = subDevice = -1;

    // The result is not needed: on failure productName keeps its old content, and addPciDevice
    // fills an empty one from the listing.
    pci_get_device_name(dev->vendorID, dev->deviceID, subVendor, subDevice, dev->vendorName, dev->productName);

    // The model table comes after the file search so that its name replaces the one found there;
    // without a row the file's name stays.
    if (dev->classCode == PCI_CLASS_NETWORK && is_orva_vendor(dev->subsystemVendorID)) {
        const nic_hw_db *row = get_nic_hw_info((uint16_t)dev->vendorID, (uint16_t)dev->deviceID,
                                               (uint16_t)dev->subsystemVendorID, (uint16_t)dev->subsystemID);
        if (row)
            vesk_strlcpy(dev->productName, row->pname, sizeof dev->productName);
    }
    if (dev->subClassCode == 4 && is_orva_vendor(dev->subsystemVendorID)) {
        // The table's key has the subsystem id in the upper half: subsystem 0x1234 of vendor
        // 0x103C gives 0x1234103C.
        uint32_t board = ((uint32_t)dev->subsystemID << 16) | ((uint32_t)dev->subsystemVendorID & 0xFFFF);
        const FCA_HBA_LIST *row = get_fca_hba_row(board);
        if (row)
            vesk_strlcpy(dev->productName, row->szHbaOrvaModel, sizeof dev->productName);
    }
}
