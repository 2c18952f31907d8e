// The HBA API common layer: configuration file, library loading, adapter
// list, handle mapping and call forwarding.
#include "FcHbaApi.h"

#include "vesk_util.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>

// A library's slot number is the upper half of the handles HBA_OpenAdapter gives out, so entries
// must not move while handles are in use.
HBA_LIBRARY_INFO librarytable[HBA_MAX_LIBRARIES];
// Only the first number_of_total_adapters entries are valid; HBA_GetNumberOfAdapters refills the
// table from the start.
HBA_ADAPTER_INFO adaptertable[HBA_MAX_ADAPTERS];
HBA_UINT32 number_of_total_adapters = 0;

namespace {

// Slots handed out so far. A slot is taken before its library is opened, so libraries that fail to
// load count too.
int library_count = 0;

bool path_char(char c)
{
    // The cast is needed because isalnum is undefined for negative char values.
    return isalnum((unsigned char)c) || c == '-' || c == '.' || c == '/' || c == '_';
}

// Name and path of one configuration line; false for a line to pass over.
bool parse_line(char *line, std::string *name, std::string *path)
{
    if (line[0] == '\n' || line[0] == '#' || line[0] == '\0')
        return false;
    // strcspn also copes with a last line that has no newline: it then points at the terminator.
    line[strcspn(line, "\n")] = '\0';
    // A tab anywhere wins over a space, so a name may contain spaces when a tab follows it: "My
    // HBA", a tab and a path give the name "My HBA".
    char *sep = strchr(line, '\t');
    if (!sep)
        sep = strchr(line, ' ');
    if (!sep)
        return false;
    // 63 characters and the terminator fill LibraryName; longer names are cut.
    name->assign(line, (size_t)(sep - line) < 63 ? (size_t)(sep - line) : 63);
    const char *p = sep;
    while (*p == ' ' || *p == '\t')
        p++;
    size_t n = 0;
    // The path ends at the first character path_char refuses, which also cuts a carriage return or
    // trailing text. The limit of 255 leaves room for the terminator in LibraryPath.
    while (p[n] && path_char(p[n]) && n < 255)
        n++;
    path->assign(p, n);
    return !name->empty() && !path->empty();
}

// Marks the slot loaded only when the library registers, reports a version other than 0 and its
// load handler succeeds. On other paths the status stays unknown, 0 from the caller's memset, or
// becomes not loaded, and the forwarding calls refuse both.
void register_library(HBA_LIBRARY_INFO &lib)
{
    lib.hLibrary = dlopen(lib.LibraryPath, RTLD_LAZY);
    if (!lib.hLibrary)
        return;
    auto reg = reinterpret_cast<HBARegisterLibraryFunc>(dlsym(lib.hLibrary, "HBA_RegisterLibrary"));
    if (!reg)
        return;
    HBA_ENTRYPOINTS &f = lib.functionTable;
    if (reg(&f) != HBA_STATUS_OK) {
        lib.status = HBA_LIBRARY_NOT_LOADED;
    } else if (f.GetVersionHandler) {
        if (f.GetVersionHandler() == 0)
            lib.status = HBA_LIBRARY_NOT_LOADED;
        else if (f.LoadLibraryHandler)
            lib.status = f.LoadLibraryHandler() == HBA_STATUS_OK ? HBA_LIBRARY_LOADED : HBA_LIBRARY_NOT_LOADED;
    }
    lib.trueVendorHandle = 0;
}

// The library of an agent handle, or null with *RC the check's status.
HBA_LIBRARY_INFO *library_of(HBA_HANDLE handle, HBA_HANDLE *vendor, HBA_STATUS *rc)
{
    HBA_UINT32 index;
    *rc = HBA_CheckLibrary(handle, &index, vendor);
    return *rc == HBA_STATUS_OK ? &librarytable[index] : nullptr;
}

} // namespace

void HBA_ResetForTests(void)
{
    memset(librarytable, 0, sizeof librarytable);
    memset(adaptertable, 0, sizeof adaptertable);
    number_of_total_adapters = 0;
    library_count = 0;
}

HBA_UINT32 HBA_GetVersion() { return 1; }

HBA_STATUS HBA_LoadLibrary()
{
    std::string conf = vesk_path(FC_HBA_CONF);
    FILE *f = fopen(conf.c_str(), "r");
    if (!f)
        return HBA_STATUS_ERROR;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        std::string name, path;
        if (!parse_line(line, &name, &path))
            continue;
        if (library_count >= HBA_MAX_LIBRARIES)
            break; // the table is full: further lines are not read
        // The reference must point into the table, as register_library stores the handle,
        // functions and status there.
        HBA_LIBRARY_INFO &lib = librarytable[library_count++];
        memset(&lib, 0, sizeof lib);
        snprintf(lib.LibraryName, sizeof lib.LibraryName, "%s", name.c_str());
        snprintf(lib.LibraryPath, sizeof lib.LibraryPath, "%s", path.c_str());
        register_library(lib);
    }
    fclose(f);
    // Success means only that the configuration file was read; it can come back with no library
    // loaded. HBA_GetNumberOfAdapters then gives 0.
    return HBA_STATUS_OK;
}

HBA_STATUS HBA_FreeLibrary()
{
    HBA_STATUS last = HBA_STATUS_OK;
    for (HBA_LIBRARY_INFO &lib : librarytable) {
        if (lib.status != HBA_LIBRARY_LOADED)
            continue;
        // The vendor's own clean-up has to run before dlclose, which may unmap its code.
        if (lib.functionTable.FreeLibraryHandler)
            last = lib.functionTable.FreeLibraryHandler();
        dlclose(lib.hLibrary);
        lib.hLibrary = nullptr;
        // The function table still holds pointers into the closed library; this status is what
        // stops the forwarding calls from using them.
        lib.status = HBA_LIBRARY_NOT_LOADED;
    }
    return last;
}

HBA_UINT32 HBA_GetNumberOfAdapters()
{
    // The list is rebuilt from nothing, in library order: libraries with 2 and 3 adapters fill
    // entries 0 to 1 and 2 to 4. Adapter indexes from an earlier call may therefore name other
    // adapters afterwards.
    number_of_total_adapters = 0;
    for (HBA_UINT32 i = 0; i < HBA_MAX_LIBRARIES; i++) {
        HBA_LIBRARY_INFO &lib = librarytable[i];
        const HBA_ENTRYPOINTS &f = lib.functionTable;
        if (lib.status != HBA_LIBRARY_LOADED || !f.GetNumberOfAdaptersHandler)
            continue;
        HBA_UINT32 n = f.GetNumberOfAdaptersHandler();
        if (!f.GetAdapterNameHandler)
            continue;
        for (HBA_UINT32 a = 0; a < n && number_of_total_adapters < HBA_MAX_ADAPTERS; a++) {
            HBA_ADAPTER_INFO &info = adaptertable[number_of_total_adapters];
            memset(info.name, 0, sizeof info.name);
            // The entry is not counted yet, so the next adapter reuses it. After such a gap the
            // list index and the vendor's index differ.
            if (f.GetAdapterNameHandler(a, info.name) != HBA_STATUS_OK)
                continue;
            // HBA_OpenAdapter compares this name with strcmp, so it must end within the field.
            info.name[sizeof info.name - 1] = '\0';
            info.libraryindex = i;
            number_of_total_adapters++;
        }
    }
    return number_of_total_adapters;
}

HBA_STATUS HBA_GetAdapterName(HBA_UINT32 index, char *name)
{
    if (index >= number_of_total_adapters)
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    // The whole 256-byte field is copied whatever the name's length, so the caller's buffer must
    // hold that much.
    memcpy(name, adaptertable[index].name, sizeof adaptertable[index].name);
    return HBA_STATUS_OK;
}

HBA_HANDLE HBA_OpenAdapter(char *name)
{
    for (HBA_UINT32 i = 0; i < number_of_total_adapters; i++) {
        // Names are the only key: of two adapters with the same name, the first is opened.
        if (strcmp(adaptertable[i].name, name) != 0)
            continue;
        HBA_UINT32 index = adaptertable[i].libraryindex;
        HBA_LIBRARY_INFO &lib = librarytable[index];
        if (!lib.functionTable.OpenAdapterHandler)
            return 0;
        HBA_HANDLE vendor = lib.functionTable.OpenAdapterHandler(name);
        // One vendor handle is kept per library, not per adapter. Opening a second adapter of the
        // same library redirects calls made with the first handle, so finish and close one adapter
        // before opening the next.
        lib.trueVendorHandle = vendor;
        // A vendor handle of 0 is the vendor's failure, not an open adapter.
        if (vendor == 0)
            return 0;
        // Slot 2 and vendor handle 5 give 0x20005. The lower half only makes the value distinct;
        // calls use the full stored vendor handle, so vendor handles above 16 bits still work.
        return (index << 16) | (vendor & 0xFFFF);
    }
    return 0;
}

HBA_STATUS HBA_CheckLibrary(HBA_HANDLE handle, HBA_UINT32 *library, HBA_HANDLE *vendorHandle)
{
    // Only the upper half is examined: 0x20005 gives slot 2, whatever the lower half holds.
    HBA_UINT32 index = handle >> 16;
    if (index >= HBA_MAX_LIBRARIES)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    if (librarytable[index].status != HBA_LIBRARY_LOADED)
        return HBA_STATUS_ERROR;
    *library = index;
    *vendorHandle = librarytable[index].trueVendorHandle;
    return HBA_STATUS_OK;
}

namespace {

// Forwards a per-adapter call to the handle's library: the check's status
// when the handle does not pass, 2 when the library lacks the handler.
template <class Handler, class... Args>
HBA_STATUS forward(HBA_HANDLE handle, Handler HBA_ENTRYPOINTS::*entry, Args... args)
{
    HBA_HANDLE vendor;
    HBA_STATUS rc;
    HBA_LIBRARY_INFO *lib = library_of(handle, &vendor, &rc);
    if (!lib)
        return rc;
    // The member pointer picks the handler from this library's table, so a wrapper needs to name
    // only the entry and its arguments.
    Handler h = lib->functionTable.*entry;
    return h ? h(vendor, args...) : HBA_STATUS_ERROR_NOT_SUPPORTED;
}

// The same for the calls without a result: nothing happens when the handle
// does not pass or the library lacks the handler.
template <class Handler, class... Args>
void forward_void(HBA_HANDLE handle, Handler HBA_ENTRYPOINTS::*entry, Args... args)
{
    HBA_HANDLE vendor;
    HBA_STATUS rc;
    HBA_LIBRARY_INFO *lib = library_of(handle, &vendor, &rc);
    if (lib && lib->functionTable.*entry)
        (lib->functionTable.*entry)(vendor, args...);
}

} // namespace

void HBA_CloseAdapter(HBA_HANDLE handle) { forward_void(handle, &HBA_ENTRYPOINTS::CloseAdapterHandler); }

// This wrapper and those below differ only in handler and arguments. The vendor handle replaces
// the agent handle as first argument, and the vendor's status comes back unchanged.
HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *attributes)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetAdapterAttributesHandler, attributes);
}

HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES *attributes)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetAdapterPortAttributesHandler, port, attributes);
}

HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTSTATISTICS *statistics)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetPortStatisticsHandler, port, statistics);
}

HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_UINT32 discovered,
                                           HBA_PORTATTRIBUTES *attributes)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetDiscoveredPortAttributesHandler, port, discovered, attributes);
}

HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN wwn, HBA_PORTATTRIBUTES *attributes)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetPortAttributesByWWNHandler, wwn, attributes);
}

// The buffers go straight to the vendor library, so each size must not exceed what its buffer
// holds.
HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void *request, HBA_UINT32 requestSize, void *response,
                              HBA_UINT32 responseSize)
{
    return forward(handle, &HBA_ENTRYPOINTS::SendCTPassThruHandler, request, requestSize, response, responseSize);
}

HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO *events, HBA_UINT32 *count)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetEventBufferHandler, events, count);
}

HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *info)
{
    return forward(handle, &HBA_ENTRYPOINTS::SetRNIDMgmtInfoHandler, info);
}

HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *info)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetRNIDMgmtInfoHandler, info);
}

// The response size travels by pointer, so the library can change the caller's value.
HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE type, void *response, HBA_UINT32 *responseSize)
{
    return forward(handle, &HBA_ENTRYPOINTS::SendRNIDHandler, wwn, type, response, responseSize);
}

void HBA_RefreshInformation(HBA_HANDLE handle) { forward_void(handle, &HBA_ENTRYPOINTS::RefreshInformationHandler); }

void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 port)
{
    forward_void(handle, &HBA_ENTRYPOINTS::ResetStatisticsHandler, port);
}

HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetFcpTargetMappingHandler, mapping);
}

HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING *binding)
{
    return forward(handle, &HBA_ENTRYPOINTS::GetFcpPersistentBindingHandler, binding);
}

HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun, HBA_UINT8 evpd, HBA_UINT32 page,
                               void *response, HBA_UINT32 responseSize, void *sense, HBA_UINT32 senseSize)
{
    return forward(handle, &HBA_ENTRYPOINTS::ScsiInquiryHandler, wwn, lun, evpd, page, response, responseSize, sense,
                   senseSize);
}

HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN wwn, void *response, HBA_UINT32 responseSize, void *sense,
                              HBA_UINT32 senseSize)
{
    return forward(handle, &HBA_ENTRYPOINTS::ReportLUNsHandler, wwn, response, responseSize, sense, senseSize);
}

HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun, void *response,
                                HBA_UINT32 responseSize, void *sense, HBA_UINT32 senseSize)
{
    return forward(handle, &HBA_ENTRYPOINTS::ReadCapacityHandler, wwn, lun, response, responseSize, sense, senseSize);
}

// Takes an adapter index, yet the vendor handle is the one HBA_OpenAdapter stored last for that
// library, so open the adapter first. For an unknown index both outputs stay untouched.
void *HBA_GetLibraryPath(HBA_UINT32 adapterIndex, char *path, HBA_HANDLE *vendorHandle)
{
    if (adapterIndex >= number_of_total_adapters)
        return nullptr;
    HBA_LIBRARY_INFO &lib = librarytable[adaptertable[adapterIndex].libraryindex];
    memcpy(path, lib.LibraryPath, sizeof lib.LibraryPath);
    *vendorHandle = lib.trueVendorHandle;
    return lib.hLibrary;
}
