// The vendor extension that reports an adapter's PCI location.
#include "FcHbaApi.h"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

// Returns 0 on success, -2 when the vendor entry point cannot be resolved and -3 when that call
// reports an error. The four location outputs are written only on success, and status must have
// room for 256 bytes.
int getTalvikPCIInfo(void *hLibrary, HBA_HANDLE vendorHandle, HBA_UINT32 *subsystem, HBA_UINT8 *bus,
                     HBA_UINT8 *devfn, HBA_UINT8 *domain, char *status)
{
    snprintf(status, 256, "pass");
    // A null handle must not reach dlsym, which can take it as a request to search the whole
    // process.
    auto get = hLibrary ? reinterpret_cast<ZTKFC_GetAdapterAttributes2Func>(dlsym(hLibrary, "ZTKFC_GetAdapterAttributes2"))
                        : nullptr;
    if (!get) {
        snprintf(status, 256, "unable to dlsym for ZTKFC_GetAdapterAttributes2");
        return -2;
    }
    ZTKFC_ADAPTERATTRIBUTES attrs;
    memset(&attrs, 0, sizeof attrs);
    HBA_STATUS rc = get(vendorHandle, &attrs);
    if (rc != HBA_STATUS_OK) {
        snprintf(status, 256, "fail to read adapter attribs, adapterHandle 0x%x, retStatus 0x%x", vendorHandle, rc);
        return -3;
    }
    *subsystem = attrs.SubsystemID;
    *bus = attrs.BusID;
    *devfn = attrs.DevFuncID;
    *domain = attrs.DomainID;
    return 0;
}
