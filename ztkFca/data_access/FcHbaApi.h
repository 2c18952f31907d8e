// Common layer of the Fibre Channel HBA API (version 1): the vendor
// libraries listed in /opt/fcen64/hba.conf are loaded at run time, their
// adapters form one list, and calls are forwarded to the adapter's library
// with the agent handle mapped to the vendor's handle.
#ifndef FCHBAAPI_H
#define FCHBAAPI_H

#include <ctime> // the API header uses struct tm

#include <hbaapi.h>
#include <vendorhbaapi.h>

#include <cstdint>

#define FC_HBA_CONF "/opt/fcen64/hba.conf"
#define HBA_MAX_LIBRARIES 32
#define HBA_MAX_ADAPTERS 64

typedef enum {
    HBA_LIBRARY_UNKNOWN = 0,
    HBA_LIBRARY_LOADED = 1,
    HBA_LIBRARY_NOT_LOADED = 2,
} HBA_LIBRARY_STATUS;

typedef struct hba_library_info {
    char LibraryName[64];
    char LibraryPath[256];
    void *hLibrary;
    HBA_ENTRYPOINTS functionTable;
    HBA_LIBRARY_STATUS status;
    HBA_HANDLE trueVendorHandle;
} HBA_LIBRARY_INFO;

typedef struct {
    char name[256];
    HBA_UINT32 libraryindex;
} HBA_ADAPTER_INFO;

// The vendor extension's adapter record.
typedef struct {
    HBA_ADAPTERATTRIBUTES attributes;
    HBA_UINT32 SubsystemID;
    HBA_UINT8 BusID;
    HBA_UINT8 DevFuncID;
    HBA_UINT8 DomainID;
    HBA_UINT8 pad;
} ZTKFC_ADAPTERATTRIBUTES;
static_assert(sizeof(ZTKFC_ADAPTERATTRIBUTES) == 2200, "extension record");

typedef HBA_STATUS (*ZTKFC_GetAdapterAttributes2Func)(HBA_HANDLE, ZTKFC_ADAPTERATTRIBUTES *);

extern HBA_LIBRARY_INFO librarytable[HBA_MAX_LIBRARIES];
extern HBA_ADAPTER_INFO adaptertable[HBA_MAX_ADAPTERS];
extern HBA_UINT32 number_of_total_adapters;

// Copies the adapter's library path (256 bytes), gives the library's vendor
// handle of the adapter opened last and returns the dynamic-library handle
// (null for an unknown index).
void *HBA_GetLibraryPath(HBA_UINT32 adapterIndex, char *path, HBA_HANDLE *vendorHandle);
// Library index and vendor handle of an agent handle: 0, 3 (invalid handle)
// or 1 (library not loaded).
HBA_STATUS HBA_CheckLibrary(HBA_HANDLE handle, HBA_UINT32 *library, HBA_HANDLE *vendorHandle);
// PCI location through the vendor extension: 0, -2 (no extension) or -3
// (the extension failed); STATUS (at least 256 bytes) says which.
int getTalvikPCIInfo(void *hLibrary, HBA_HANDLE vendorHandle, HBA_UINT32 *subsystem, HBA_UINT8 *bus,
                     HBA_UINT8 *devfn, HBA_UINT8 *domain, char *status);
// Forgets every library and adapter (tests only; the libraries are not closed).
void HBA_ResetForTests(void);

#endif
