// Fibre Channel data access: the adapter table (one record per adapter
// port) over the HBA API layer, the hypervisor's link state from the
// collector's adapter listing, the table loader, the controller status check
// and trap 16028.
#include "ztkFca.h"

#include "collector.h"
#include "fwtable.h"
#include "libztkhost/host_tables.h"
#include "mib_status.h"
#include "pci_vmw.h"
#include "swtable.h"
#include "vesk_globals.h"
#include "vesk_trap.h"
#include "vesk_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One record per port, with an adapter's ports side by side. The table is allocated once at load
// time and does not grow; the loader and fca_swver_drivers use it under fcaMutex.
FCHBA_ADAPTER *pFChbaTable = nullptr;
// Counts port records, whereas NumAdapters counts adapters; the two differ as soon as one adapter
// has a second port.
int NumFcaEntries = 0;
int NumAdapters = 0;
pthread_mutex_t fcaMutex = PTHREAD_MUTEX_INITIALIZER;
// 0 at first, 1 while the library load is put off, 2 once the loader has carried it out.
int libDelay = 0;
time_t delayTime = 0;
time_t timeToUpdateFCDriverDate = 0;
// 1 until the first complete table load; while set, each refresh marks the ports' boot state as
// not yet known.
int vesk_fca_startup = 0;
// The worst condition among the controllers of the latest load.
int FcaCondition = 2;
const char *const orvafca_process_name = "vesk-fca";

// Seconds. Used for the delayed library load, the driver date refresh and the status check alike.
const time_t kInterval = 120;
// Ports of one adapter taken into the table: more than any adapter has, and a
// bound for a library that reports nonsense.
const int kMaxPortsPerAdapter = 32;

// Ports of each adapter at its last good attribute read (at load time, then
// at every refresh): the records an adapter that fails to answer keeps.
std::vector<int> adapterPorts;
// The link state the adapter listing gave last for each port (by port WWN
// text, true for link-up): held while no fresh listing exists.
std::map<std::string, bool> listedLinkUp;

void copy_text(char *dst, size_t size, const char *src, size_t srcSize)
{
    // The source need not be terminated within srcSize. The destination size must be at least 1:
    // with size 4, "abcdef" becomes "abc".
    size_t n = strnlen(src, srcSize);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Writes 16 lower-case hex digits and a terminator, so the destination needs 17 bytes.
void wwn_text(char *dst, const uint8_t *w)
{
    for (int i = 0; i < 8; i++)
        sprintf(dst + 2 * i, "%02x", w[i]);
}

// Returns 0 with the adapter open, or 1 with nothing to close. adapterNumber must be set
// beforehand.
int openAdapter(FCHBA_ADAPTER *rec)
{
    char name[1024] = "";
    if (HBA_GetAdapterName((HBA_UINT32)rec->adapterNumber, name) != HBA_STATUS_OK)
        return 1;
    copy_text(rec->adapterName, sizeof rec->adapterName, name, sizeof name);
    // The full name is passed, not the record's copy that may be cut, because the lookup needs an
    // exact match.
    HBA_HANDLE h = HBA_OpenAdapter(name);
    if (h == 0)
        return 1;
    rec->hba_handle = h;
    return 0;
}

void closeAdapter(FCHBA_ADAPTER *rec) { HBA_CloseAdapter(rec->hba_handle); }

void cleanHbaAttribs(HBA_ADAPTERATTRIBUTES *a)
{
    cleanString(a->SerialNumber);
    cleanString(a->ModelDescription);
    cleanString(a->Manufacturer);
    cleanString(a->HardwareVersion);
    cleanString(a->OptionROMVersion);
    cleanString(a->FirmwareVersion);
}

int getFcHbaData(FCHBA_ADAPTER *rec)
{
    HBA_ADAPTERATTRIBUTES a;
    memset(&a, 0, sizeof a);
    // The record is written only after the library has answered, so a failed read leaves the
    // earlier data in place.
    if (HBA_GetAdapterAttributes(rec->hba_handle, &a) != HBA_STATUS_OK)
        return 1;
    // The texts of the library end within their fields.
    a.Manufacturer[sizeof a.Manufacturer - 1] = a.SerialNumber[sizeof a.SerialNumber - 1] = '\0';
    a.ModelDescription[sizeof a.ModelDescription - 1] = a.HardwareVersion[sizeof a.HardwareVersion - 1] = '\0';
    a.OptionROMVersion[sizeof a.OptionROMVersion - 1] = a.FirmwareVersion[sizeof a.FirmwareVersion - 1] = '\0';
    // cleanString measures with strlen, so the terminators above must be in place first.
    cleanHbaAttribs(&a);
    copy_text(rec->manufacturer, sizeof rec->manufacturer, a.Manufacturer, sizeof a.Manufacturer);
    copy_text(rec->serialNumber, sizeof rec->serialNumber, a.SerialNumber, sizeof a.SerialNumber);
    copy_text(rec->model, sizeof rec->model, a.Model, sizeof a.Model);
    memcpy(rec->nodeWWN, a.NodeWWN.wwn, 8);
    wwn_text(rec->nodeWWNstr, rec->nodeWWN);
    copy_text(rec->nodeSymbolicName, sizeof rec->nodeSymbolicName, a.NodeSymbolicName, sizeof a.NodeSymbolicName);
    copy_text(rec->hardwareVersion, sizeof rec->hardwareVersion, a.HardwareVersion, sizeof a.HardwareVersion);
    copy_text(rec->optionROMVersion, sizeof rec->optionROMVersion, a.OptionROMVersion, sizeof a.OptionROMVersion);
    copy_text(rec->firmwareVersion, sizeof rec->firmwareVersion, a.FirmwareVersion, sizeof a.FirmwareVersion);
    // The comparison is unsigned and comes before the cast, so a count of 0xFFFFFFFF becomes 32
    // and not -1.
    rec->numberOfPorts = a.NumberOfPorts > (HBA_UINT32)kMaxPortsPerAdapter ? kMaxPortsPerAdapter : (int)a.NumberOfPorts;
    copy_text(rec->driverName, sizeof rec->driverName, a.DriverName, sizeof a.DriverName);
    copy_text(rec->driverVersion, sizeof rec->driverVersion, a.DriverVersion, sizeof a.DriverVersion);
    return 0;
}

void getFcHbaPciSlotNum(FCHBA_ADAPTER *rec)
{
    // The PCI location is read until it succeeds once; a failed attempt is repeated at the next
    // refresh. The adapter has to be open, since the vendor handle comes from its library's latest
    // open.
    if (rec->talvikPass)
        return;
    char path[256];
    HBA_HANDLE vendor = 0;
    void *lib = HBA_GetLibraryPath((HBA_UINT32)rec->adapterNumber, path, &vendor);
    char status[256];
    HBA_UINT32 subsystem;
    HBA_UINT8 bus, devfn, domain;
    if (getTalvikPCIInfo(lib, vendor, &subsystem, &bus, &devfn, &domain, status) != 0) {
        DEBUGMSGTL(("fcahc:", "talvik access failed: %s\n", status));
        return;
    }
    rec->talvikPass = 1;
    rec->subSystemID = subsystem;
    rec->busID = bus;
    rec->devFuncID = devfn;
    rec->domainID = domain == 255 ? 0 : domain;
    int slot = 0;
    // devfn holds the device in its upper five bits and the function in the lower three: 0x19 is
    // device 3, function 1. When no slot is found, slotnum keeps its value.
    if (getPCIDeviceSlotNum(bus, devfn >> 3, devfn & 7, &slot) == 0 && slot > 0)
        rec->slotnum = (uint32_t)slot;
}

int getFcPortData(FCHBA_ADAPTER *rec)
{
    HBA_PORTATTRIBUTES a;
    memset(&a, 0, sizeof a);
    FCHBAPORT &p = rec->port;
    // portNumber must be set and the adapter open. On failure the port keeps its previous data.
    if (HBA_GetAdapterPortAttributes(rec->hba_handle, p.portNumber, &a) != HBA_STATUS_OK)
        return 1;
    memcpy(p.portWWN, a.PortWWN.wwn, 8);
    wwn_text(p.portWWNstr, p.portWWN);
    memcpy(p.fabricName, a.FabricName.wwn, 8);
    p.portFcID = a.PortFcId;
    p.portType = (int)a.PortType;
    p.portState = (int)a.PortState;
    copy_text(p.portSymbolicName, sizeof p.portSymbolicName, a.PortSymbolicName, sizeof a.PortSymbolicName);
    copy_text(p.OSDeviceName, sizeof p.OSDeviceName, a.OSDeviceName, sizeof a.OSDeviceName);
    p.portSupportedSpeed = (int)a.PortSupportedSpeed;
    p.portSpeed = (int)a.PortSpeed;
    p.portMaxFrameSize = a.PortMaxFrameSize;
    memcpy(p.activeFC4Types, a.PortActiveFc4Types.bits, 32);
    memcpy(p.supportedFC4Types, a.PortSupportedFc4Types.bits, 32);
    HBA_PORTSTATISTICS st;
    // Missing statistics do not fail the port: the attributes stay updated and the counters keep
    // their old values.
    if (HBA_GetPortStatistics(rec->hba_handle, p.portNumber, &st) == HBA_STATUS_OK) {
        struct {
            uint64_t *to;
            HBA_INT64 from;
        } counters[] = {
            {&p.secondsSinceLastReset, st.SecondsSinceLastReset}, {&p.txFrames, st.TxFrames},
            {&p.txWords, st.TxWords}, {&p.rxFrames, st.RxFrames}, {&p.rxWords, st.RxWords},
            {&p.LIPCount, st.LIPCount}, {&p.NOSCount, st.NOSCount}, {&p.errorFrames, st.ErrorFrames},
            {&p.dumpedFrames, st.DumpedFrames}, {&p.linkFailureCount, st.LinkFailureCount},
            {&p.lossOfSyncCount, st.LossOfSyncCount}, {&p.lossOfSignalCount, st.LossOfSignalCount},
            {&p.primitiveSeqProtocolErrCount, st.PrimitiveSeqProtocolErrCount},
            {&p.invalidTxWordCount, st.InvalidTxWordCount}, {&p.invalidCRCCount, st.InvalidCRCCount},
        };
        for (auto &c : counters)
            if (c.from != -1) // all ones: keep the previous value
                *c.to = (uint64_t)c.from;
    }
    return 0;
}

void get_fca_driver_date()
{
    // The loader calls this with fcaMutex held. The lock order is therefore fcaMutex, then the
    // software table's mutex; taking them the other way round elsewhere could deadlock.
    if (lock_swtbl_mutex() != 0) {
        DEBUGMSGTL(("fcahc:", "lock_swtbl_mutex() returned ERROR.\n"));
        return;
    }
    int n = 0;
    sw_table *rows = get_software_installed_table(&n);
    for (int r = 0; rows && r < NumFcaEntries; r++) {
        FCHBA_ADAPTER &rec = pFChbaTable[r];
        std::string alt = std::string("scsi-") + rec.driverName;
        for (int i = 0; i < n; i++) {
            // A driver "abc" matches a package "abc" or "scsi-abc", and the first match wins.
            // Without one the earlier date stays.
            if (strcmp(rows[i].name, rec.driverName) == 0 || alt == rows[i].name) {
                copy_text(rec.driverDate, sizeof rec.driverDate, rows[i].installdate, sizeof rows[i].installdate);
                break;
            }
        }
    }
    unlock_swtbl_mutex();
}

// PR_SET_NAME names the calling thread only and keeps at most 15 characters.
void set_process_name(const char *name) { prctl(PR_SET_NAME, name, 0, 0, 0); }

} // namespace

// ---- Start-up and stop ----------------------------------------------------------

int check_bnx2fc(void)
{
    struct stat st;
    // The path counts only when root owns it. The load is then put off for 120 seconds: at time
    // 1000, delayTime becomes 1120.
    if (stat(vesk_path("/vmfs/devices/bnx2fc").c_str(), &st) == 0 && st.st_uid == 0) {
        delayTime = vesk_time(nullptr) + kInterval;
        DEBUGMSGTL(("fcahc:check_bnx2fc", "Found Software FCoE Device.  Delaying Library Load...\n"));
        return 1;
    }
    return 0;
}

void getNumFcHbaEntries(void)
{
    // Starts with one record per adapter and adds the ports beyond the first: adapters with 2 and
    // 1 ports give 2 + 1 = 3. An adapter that does not open or answer is counted with one port.
    NumAdapters = NumFcaEntries = (int)HBA_GetNumberOfAdapters();
    adapterPorts.assign((size_t)NumAdapters, 1);
    for (int i = 0; i < NumAdapters; i++) {
        FCHBA_ADAPTER rec;
        memset(&rec, 0, sizeof rec);
        rec.adapterNumber = i;
        if (openAdapter(&rec) != 0)
            continue;
        if (getFcHbaData(&rec) == 0 && rec.numberOfPorts > 1) {
            NumFcaEntries += rec.numberOfPorts - 1;
            adapterPorts[(size_t)i] = rec.numberOfPorts;
        }
        // Each adapter is closed before the next is opened, because the HBA layer keeps a single
        // vendor handle per library.
        closeAdapter(&rec);
    }
}

void ztkFca_init_entries(void)
{
    set_process_name(orvafca_process_name);
    if (HBA_LoadLibrary() == HBA_STATUS_OK) {
        getNumFcHbaEntries();
        // Zeroed records matter: talvikPass 0 makes the first refresh look up the PCI location.
        if (NumFcaEntries > 0)
            pFChbaTable = static_cast<FCHBA_ADAPTER *>(calloc((size_t)NumFcaEntries, sizeof(FCHBA_ADAPTER)));
        // Without a table the count must be 0 too, since callers use the two as a pair.
        if (!pFChbaTable)
            NumFcaEntries = 0;
    }
    set_process_name(main_process_name);
}

int ztkFca_init(void)
{
    pFChbaTable = nullptr;
    NumAdapters = NumFcaEntries = 0;
    vesk_fca_startup = 1;
    pthread_mutex_init(&fcaMutex, nullptr);
    // A return of 1 means that no library is loaded yet; the container loader does it once
    // delayTime is reached. The test for 0 keeps the delay from being started twice.
    if (libDelay == 0 && check_bnx2fc() == 1) {
        libDelay = 1;
        return 1;
    }
    ztkFca_init_entries();
    return 0;
}

void ztkFca_deinit(void)
{
    swver_set_driver_source(SWVER_FC_DRIVERS, nullptr);
    HBA_FreeLibrary();
    if (pFChbaTable && NumFcaEntries) {
        free(pFChbaTable);
        pFChbaTable = nullptr;
        NumFcaEntries = NumAdapters = 0;
        vesk_fca_startup = 0;
        pthread_mutex_destroy(&fcaMutex);
    }
    adapterPorts.clear();
    listedLinkUp.clear();
}

int lock_fca_mutex(void) { return pthread_mutex_lock(&fcaMutex); }
int unlock_fca_mutex(void) { return pthread_mutex_unlock(&fcaMutex); }

// Gives out the live table, not a copy. The caller must hold the mutex from lock_fca_mutex for as
// long as it uses the pointer, which is null when there are no records.
FCHBA_ADAPTER *getFcaTable(int *count)
{
    *count = NumFcaEntries;
    return pFChbaTable;
}

int fca_swver_drivers(std::vector<swver_driver> *out)
{
    if (lock_fca_mutex() != 0) {
        DEBUGMSGTL(("swver", "lock_fca_mutex() returned ERROR.\n"));
        return -1;
    }
    int n = 0;
    const FCHBA_ADAPTER *t = getFcaTable(&n);
    // There is one element per port record, so a two-port adapter adds its driver twice.
    for (int i = 0; t && i < n; i++)
        out->push_back({swver_field(t[i].driverName), swver_field(t[i].driverVersion), swver_field(t[i].driverDate),
                        swver_field(t[i].modelDescription)});
    unlock_fca_mutex();
    // While the library load is put off the adapters are not read yet.
    return libDelay == 1 ? SWVER_SOURCE_NOT_LOADED : 0;
}

// ---- Records --------------------------------------------------------------------

void cleanString(char *s)
{
    // Works in place: cuts characters outside 0x21 to 0x7D from the end, then reduces each run of
    // spaces to one. The first character always stays, so two leading spaces, "AB", two spaces,
    // "12" and a newline become " AB 12".
    size_t n = strlen(s);
    while (n > 1 && (s[n - 1] < 0x21 || s[n - 1] > 0x7D))
        s[--n] = '\0';
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        if (s[i] == ' ' && o > 0 && s[o - 1] == ' ')
            continue;
        // o never passes i, so no character is overwritten before it has been read.
        s[o++] = s[i];
    }
    s[o] = '\0';
}

void updateFcHbaTable(void)
{
    if (!pFChbaTable)
        return;
    int r = 0;
    // a walks the adapters and r the records. With 2 and 1 ports the second adapter owns record 2;
    // when the first fails to open, r still goes from 0 to 2. The caller holds fcaMutex.
    for (int a = 0; a < NumAdapters && r < NumFcaEntries; a++) {
        FCHBA_ADAPTER *rec = &pFChbaTable[r];
        rec->adapterNumber = a;
        // An adapter that does not answer keeps the records of its ports as
        // they were; the next adapter's records start where they always did.
        int known = (size_t)a < adapterPorts.size() && adapterPorts[(size_t)a] > 1 ? adapterPorts[(size_t)a] : 1;
        if (openAdapter(rec) != 0) {
            r += known;
            continue;
        }
        if (getFcHbaData(rec) != 0) {
            closeAdapter(rec);
            r += known;
            continue;
        }
        if ((size_t)a < adapterPorts.size())
            adapterPorts[(size_t)a] = rec->numberOfPorts > 1 ? rec->numberOfPorts : 1;
        // The PCI lookup comes first because the firmware lookup uses the bus and device it fills
        // in.
        getFcHbaPciSlotNum(rec);
        char fw[128];
        // A version found here replaces the one the vendor library reported.
        if (getFwVersionfromBios(rec->busID, rec->devFuncID >> 3, fw) == 0)
            copy_text(rec->firmwareVersion, sizeof rec->firmwareVersion, fw, sizeof fw);
        for (int p = 0; p < rec->numberOfPorts; p++) {
            if (p > 0) {
                // The table was sized at load time; an adapter that now reports more ports must
                // not write past its end.
                if (r + 1 >= NumFcaEntries)
                    break;
                // The next record takes the adapter's data and keeps its own
                // port: its boot link state and counters are that port's.
                FCHBA_ADAPTER *next = &pFChbaTable[r + 1];
                FCHBAPORT own = next->port;
                *next = *rec;
                next->port = own;
                rec = next;
                r++;
            }
            rec->port.portNumber = (uint32_t)p;
            // -1 means not yet known. The container loader replaces it after the link listing has
            // been applied.
            if (vesk_fca_startup == 1)
                rec->port.portState_at_boot = -1;
            // The result is not needed: a port that cannot be read keeps its data, and the
            // remaining ports are still tried.
            getFcPortData(rec);
        }
        // rec may now be the last port's record, but the handle was copied along with the
        // adapter's data, so the same adapter is closed.
        closeAdapter(rec);
        // r stands on the adapter's last port here. An adapter with 0 ports also uses up one
        // record.
        r++;
    }
}

namespace {

void apply_listed_link(int &s, bool up)
{
    // The library's state wins when it is a known one, 1 to 8, except that online (2) becomes link
    // down (6) when the listing says down. A state of 3 stays 3 even with the link up, while 0
    // becomes 2 or 6.
    if (s >= 1 && s <= 8) {
        if (s == 2 && !up)
            s = 6;
    } else {
        s = up ? 2 : 6;
    }
}

} // namespace

void check_OS_FC_link(FCHBA_ADAPTER *rec, const ztkFcaHostCntlrTable_entry *row)
{
    // The column has an explicit length and no terminator, so the text is built from both.
    std::string wwpn(row->ztkFcaHostCntlrWorldWidePortName, row->ztkFcaHostCntlrWorldWidePortName_len);
    if (access(vesk_path(VESK_FC_DONE).c_str(), F_OK) != 0) {
        // No fresh listing: the port's last listed state still holds.
        auto held = listedLinkUp.find(wwpn);
        // A port that was never listed keeps the state its library reported.
        if (held != listedLinkUp.end())
            apply_listed_link(rec->port.portState, held->second);
        return;
    }
    std::string file = vesk_path(VESK_FC_FILE);
    FILE *f = fopen(file.c_str(), "r");
    if (!f) {
        snmp_log(LOG_ERR, "fcahc: Unable to open file %s.\n", file.c_str());
        return;
    }
    bool listed = false;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        char name[64] = "", driver[64] = "", link[64] = "", uid[256] = "";
        // Lines with fewer than four words are passed over.
        if (sscanf(line, "%63s %63s %63s %255s", name, driver, link, uid) < 4)
            continue;
        const char *colon = strchr(uid, ':');
        if (!colon)
            continue;
        // The port name is what follows the first colon: "fc.AA:BB" gives "BB", which must then
        // occur in the record's port WWN.
        std::string port(colon + 1, strnlen(colon + 1, 127));
        // Empty words match nothing.
        if (!rec->driverName[0] || port.empty() || !strstr(driver, rec->driverName) ||
            wwpn.find(port) == std::string::npos)
            continue;
        // The listed word is searched for within "link-up", so "link-up" counts as up and
        // "link-down" does not.
        bool up = strstr("link-up", link) != nullptr;
        listedLinkUp[wwpn] = up;
        listed = true;
        apply_listed_link(rec->port.portState, up);
        break;
    }
    fclose(f);
    // A fresh listing without this port ends the hold, so an old state is not applied to later
    // loads.
    if (!listed)
        listedLinkUp.erase(wwpn);
}

void printFcHbaData(const FCHBA_ADAPTER *rec)
{
    const FCHBAPORT &p = rec->port;
    DEBUGMSGTL(("fcahc:", "adapter %d \"%s\" handle 0x%x: manufacturer \"%s\" serial \"%s\" model \"%s\" (%s)\n",
                rec->adapterNumber, rec->adapterName, rec->hba_handle, rec->manufacturer, rec->serialNumber,
                rec->model, rec->modelDescription));
    DEBUGMSGTL(("fcahc:", "  node %s hardware \"%s\" driver %s %s (%s) rom \"%s\" firmware \"%s\" ports %d fcoe %d\n",
                rec->nodeWWNstr, rec->hardwareVersion, rec->driverName, rec->driverVersion, rec->driverDate,
                rec->optionROMVersion, rec->firmwareVersion, rec->numberOfPorts, rec->fcoe));
    DEBUGMSGTL(("fcahc:", "  pci %04x:%02x:%02x.%x subsystem 0x%x slot %u\n", rec->domainID, rec->busID,
                rec->devFuncID >> 3, rec->devFuncID & 7, rec->subSystemID, rec->slotnum));
    DEBUGMSGTL(("fcahc:", "  port %u %s fcid 0x%x type %d state %d (boot %d) speed %d of %d frame %u \"%s\"\n",
                p.portNumber, p.portWWNstr, p.portFcID, p.portType, p.portState, p.portState_at_boot, p.portSpeed,
                p.portSupportedSpeed, p.portMaxFrameSize, p.OSDeviceName));
    DEBUGMSGTL(("fcahc:",
                "  tx %llu frames %llu words, rx %llu frames %llu words, errors %llu, link failures %llu, lost sync "
                "%llu signal %llu, bad crc %llu\n",
                (unsigned long long)p.txFrames, (unsigned long long)p.txWords, (unsigned long long)p.rxFrames,
                (unsigned long long)p.rxWords, (unsigned long long)p.errorFrames,
                (unsigned long long)p.linkFailureCount, (unsigned long long)p.lossOfSyncCount,
                (unsigned long long)p.lossOfSignalCount, (unsigned long long)p.invalidCRCCount));
}

int decodeFcHostStatus(int portState)
{
    static const int status[] = {0, 1, 2, 5, 5, 5, 7, 3};
    // Online (2) gives 2, link down (6) gives 7 and error (7) gives 3. States outside 1 to 7,
    // loopback (8) among them, give 0, which updateFcaHostCondition turns into 4.
    return portState >= 1 && portState <= 7 ? status[portState] : 0;
}

int updateFcaHostCondition(int status)
{
    static const int cond[] = {4, 1, 2, 4, 4, 3, 4, 3};
    // Takes the result of decodeFcHostStatus, not a port state: a link-down port has status 7 and
    // so condition 3, while status 2 stays condition 2.
    return status >= 1 && status <= 7 ? cond[status] : 4;
}

// ---- Loader ---------------------------------------------------------------------

int netsnmp_arch_fcahc_container_load(netsnmp_container *container)
{
    FcaCondition = 2;
    // The mutex is held for the whole load, vendor library calls included, so each return below
    // has to release it.
    if (lock_fca_mutex() != 0) {
        DEBUGMSGTL(("fcahc:container:load", "lock_fca_mutex() returned ERROR.\n"));
        return -1;
    }
    time_t now = vesk_time(nullptr);
    if (libDelay == 1) {
        if (now < delayTime) {
            DEBUGMSGTL(("fcahc:container:load", "ztkFca_load: delayed lib load time not yet reached.  Skip loading..\n"));
            unlock_fca_mutex();
            return -1;
        }
        // Set before the load, so it is tried once even if no library or adapter turns up.
        libDelay = 2;
        DEBUGMSGTL(("fcahc:container:load", "ztkFca_load: Detected lib load was delayed.  Loading now...\n"));
        ztkFca_init_entries();
    }
    updateFcHbaTable();
    if (now >= timeToUpdateFCDriverDate) {
        // Runs after updateFcHbaTable because it matches on the driver names filled in there.
        get_fca_driver_date();
        timeToUpdateFCDriverDate = now + kInterval;
    }
    if (!pFChbaTable) {
        unlink(vesk_path(VESK_FC_DONE).c_str());
        unlock_fca_mutex();
        return -1;
    }
    for (int k = 1; k <= NumFcaEntries; k++) {
        FCHBA_ADAPTER &rec = pFChbaTable[k - 1];
        oid idx = (oid)k;
        // Rows are updated in place because oldStatus must survive between loads. If the container
        // were cleared, each row would count as new and no status trap would be sent.
        auto *row = static_cast<ztkFcaHostCntlrTable_entry *>(vesk_row_find(container, &idx, 1));
        bool created = !row;
        if (created && !(row = vesk_row_create<ztkFcaHostCntlrTable_entry>(k)))
            continue;
        rec.fcoe = 0;
        char model[256] = "";
        row->ztkFcaHostCntlrModel = getFcaHostCntlrModel((int)rec.subSystemID, model, &rec.fcoe);
        copy_text(rec.modelDescription, sizeof rec.modelDescription, model, sizeof model);
        row->ztkFcaHostCntlrIndex = (uint64_t)k;
        row->ztkFcaHostCntlrSlot = rec.slotnum;
        // The columns take the 16 hex digits without a terminator; the length fields bound them.
        memcpy(row->ztkFcaHostCntlrWorldWideName, rec.nodeWWNstr, 16);
        row->ztkFcaHostCntlrWorldWideName_len = 16;
        memcpy(row->ztkFcaHostCntlrWorldWidePortName, rec.port.portWWNstr, 16);
        row->ztkFcaHostCntlrWorldWidePortName_len = 16;
        row->ztkFcaHostCntlrStorBoxList_len = 0;
        row->ztkFcaHostCntlrTapeCntlrList_len = 0;
        row->ztkFcaHostCntlrSerialNumber_len =
            vesk_copy_column(row->ztkFcaHostCntlrSerialNumber, sizeof row->ztkFcaHostCntlrSerialNumber, rec.serialNumber);
        char text[64];
        snprintf(text, sizeof text, "Slot %u", rec.slotnum);
        row->ztkFcaHostCntlrHwLocation_len =
            vesk_copy_column(row->ztkFcaHostCntlrHwLocation, sizeof row->ztkFcaHostCntlrHwLocation, text);
        row->ztkFcaHostCntlrFirmwareVersion_len = vesk_copy_column(
            row->ztkFcaHostCntlrFirmwareVersion, sizeof row->ztkFcaHostCntlrFirmwareVersion, rec.firmwareVersion);
        row->ztkFcaHostCntlrOptionRomVersion_len = vesk_copy_column(
            row->ztkFcaHostCntlrOptionRomVersion, sizeof row->ztkFcaHostCntlrOptionRomVersion, rec.optionROMVersion);
        snprintf(text, sizeof text, "%04x:%02x:%02x.%1x", rec.domainID, rec.busID, rec.devFuncID >> 3,
                 rec.devFuncID & 7);
        row->ztkFcaHostCntlrPciLocation_len =
            vesk_copy_column(row->ztkFcaHostCntlrPciLocation, sizeof row->ztkFcaHostCntlrPciLocation, text);
        // Has to follow the port name column, which it uses as key, and come before the boot state
        // is taken from portState.
        check_OS_FC_link(&rec, row);
        FCHBAPORT &p = rec.port;
        // A port that was down (6) at boot is reported as unknown (1), giving status 1 and
        // condition 1 instead of a fault. Once it has been online its boot state becomes 2, so a
        // later drop to 6 gives status 7 and condition 3.
        if (p.portState_at_boot == -1)
            p.portState_at_boot = p.portState;
        else if (p.portState == 2)
            p.portState_at_boot = 2;
        if (p.portState_at_boot == 6)
            p.portState = 1;
        printFcHbaData(&rec);
        int status = decodeFcHostStatus(p.portState);
        int cond = updateFcaHostCondition(status);
        row->ztkFcaHostCntlrStatus = status;
        row->ztkFcaHostCntlrCondition = row->ztkFcaHostCntlrOverallCondition = cond;
        if (created) {
            // A new row starts with its own status as the old one, so the first load sends no
            // trap.
            row->oldStatus = status;
            if (vesk_row_commit(container, row) != 0)
                continue;
        } else {
            // The row already holds the new status, which the trap reports; oldStatus follows only
            // afterwards.
            if (row->oldStatus != status)
                SendFcaTrap(ZTK_TRAP_FCA_CONTROLLER_STATUS, row, cond);
            row->oldStatus = status;
        }
        if (cond > FcaCondition)
            FcaCondition = cond;
    }
    // From here on refreshes keep the recorded boot states.
    vesk_fca_startup = 0;
    vesk_mib_set_condition(ZTK_MIB_FCA, ZTK_HEALTH_FCA, (unsigned char)FcaCondition);
    // The listing has been used. Until this file appears again, check_OS_FC_link relies on the
    // held link states.
    unlink(vesk_path(VESK_FC_DONE).c_str());
    unlock_fca_mutex();
    return 0;
}

int check_FcaHostCntlr_status(void)
{
    time_t now = vesk_time(nullptr);
    if (now < fcTimeToScan)
        return 0;
    // The next scan time is set before the load, so a failed load also waits 120 seconds before
    // another attempt from here.
    fcTimeToScan = now + kInterval;
    if (netsnmp_container *c = ztkFcaHostCntlrTable_container())
        netsnmp_arch_fcahc_container_load(c);
    return 0;
}

void SendFcaTrap(int trap, const ztkFcaHostCntlrTable_entry *row, int severity)
{
    // Any other trap number is dropped silently.
    if (trap != ZTK_TRAP_FCA_CONTROLLER_STATUS)
        return;
    oid i = (oid)row->ztkFcaHostCntlrIndex;
    static const oid entry[] = {1, 3, 6, 1, 4, 1, 232, 16, 2, 7, 1, 1};
    const size_t n = OID_LENGTH(entry);
    // The loader passes the controller's condition as the severity.
    netsnmp_variable_list *vars = vesk_trap_begin(severity);
    vesk_trap_add_column(&vars, entry, n, 11, {i}, ASN_OCTET_STR, row->ztkFcaHostCntlrHwLocation,
                         row->ztkFcaHostCntlrHwLocation_len);
    vesk_trap_add_integer(&vars, entry, n, 1, {i}, (long)row->ztkFcaHostCntlrIndex);
    vesk_trap_add_integer(&vars, entry, n, 4, {i}, (long)row->ztkFcaHostCntlrStatus);
    vesk_trap_add_integer(&vars, entry, n, 3, {i}, (long)row->ztkFcaHostCntlrModel);
    vesk_trap_add_column(&vars, entry, n, 10, {i}, ASN_OCTET_STR, row->ztkFcaHostCntlrSerialNumber,
                         row->ztkFcaHostCntlrSerialNumber_len);
    vesk_trap_add_column(&vars, entry, n, 6, {i}, ASN_OCTET_STR, row->ztkFcaHostCntlrWorldWideName,
                         row->ztkFcaHostCntlrWorldWideName_len);
    vesk_trap_add_column(&vars, entry, n, 12, {i}, ASN_OCTET_STR, row->ztkFcaHostCntlrWorldWidePortName,
                         row->ztkFcaHostCntlrWorldWidePortName_len);
    vesk_trap_send(ZTK_TRAP_FCA_CONTROLLER_STATUS, vars);
}
