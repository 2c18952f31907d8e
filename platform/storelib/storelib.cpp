// Stand-in of the RAID management library: answers the commands veskd sends
// from the fixture $VESK_ROOT/sim/storelib.json (read again whenever the file
// changes), checks each command's record and buffers, and journals every
// command to $VESK_ROOT/sim/storelib.journal, one JSON object a line.
#include "storelib_if.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

using json = nlohmann::json;

// Guards the three variables below. ProcessLibCommand holds it for a whole command, so the helpers
// take no lock themselves.
std::mutex mu;
// Stays a JSON object whatever the file holds, which lets the lookups below call find without
// checking the type.
json fixture = json::object();
// Identity of the file text last parsed; all zero while there is no file, so a file that appears
// later is noticed.
struct stat fixture_stat = {};
// Set by SL_INIT_LIB and cleared by SL_EXIT_LIB; the controller, drive and pass-through commands
// are refused while it is false.
bool initialized = false;

std::string root_path(const char *rel)
{
    const char *root = getenv("VESK_ROOT");
    return std::string(root ? root : "") + rel;
}

// Replaces the fixture when inode, size or modification time (to the nanosecond) differs from the
// last parse. The other helpers hand out references into the fixture, so this must run before a
// command starts looking things up, not during it.
void reload_if_changed(void)
{
    std::string path = root_path("/sim/storelib.json");
    struct stat st;
    // A missing file means a host without controllers, not a failed command.
    if (stat(path.c_str(), &st) != 0) {
        fixture = json::object();
        fixture_stat = {};
        return;
    }
    if (st.st_ino == fixture_stat.st_ino && st.st_size == fixture_stat.st_size &&
        st.st_mtim.tv_sec == fixture_stat.st_mtim.tv_sec && st.st_mtim.tv_nsec == fixture_stat.st_mtim.tv_nsec)
        return;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off: bad text yields a discarded value, tested next.
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        fprintf(stderr, "storelib: %s is not a JSON object; no controllers\n", path.c_str());
        doc = json::object();
    }
    fixture = doc;
    // Recorded for unusable text as well, so the complaint above appears once per change of the
    // file and not at every command.
    fixture_stat = st;
}

const json &controllers(void)
{
    // A static empty array gives the function something to return by reference when the fixture
    // has no usable list.
    static const json none = json::array();
    auto it = fixture.find("controllers");
    return it != fixture.end() && it->is_array() ? *it : none;
}

const json *controller(uint32_t ctrl_id)
{
    // An entry without a ctrlId counts as controller 0, and the first of several equal ids wins.
    for (auto &c : controllers())
        if (c.value("ctrlId", 0u) == ctrl_id)
            return &c;
    return nullptr;
}

const json &list(const json &c, const char *name)
{
    static const json none = json::array();
    auto it = c.find(name);
    return it != c.end() && it->is_array() ? *it : none;
}

const json *drive(const json &c, uint16_t device_id)
{
    // The default of -1 cannot equal a 16-bit id, so a drive without a deviceId is not found by
    // any request.
    for (auto &d : list(c, "drives"))
        if (d.value("deviceId", -1) == device_id)
            return &d;
    return nullptr;
}

template <size_t N>
void put_text(char (&field)[N], const std::string &s)
{
    // Copies at most N bytes and adds no terminator: a 20-character name fills driverName
    // completely. Bytes after a shorter text are left alone, so the field must be zeroed or
    // blank-filled beforehand.
    memcpy(field, s.data(), s.size() < N ? s.size() : N);
}

// Inquiry texts are blank-padded to their width.
template <size_t N>
void put_padded(char (&field)[N], const std::string &s)
{
    // Blanks go in first and the text over them: "ABC" in the 8-byte vendorId is followed by five
    // blanks, with no zero byte.
    memset(field, ' ', N);
    put_text(field, s);
}

uint64_t sas_address(const json &d)
{
    std::string s = d.value("sasAddress", "0");
    // Base 16 accepts the text with or without a 0x prefix; text that does not start with a number
    // gives 0.
    return strtoull(s.c_str(), nullptr, 16);
}

bool zero(const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

// Expects B zeroed by run, as put_text writes only the characters it has.
uint32_t ctrl_info(const json &c, MR_CTRL_INFO *b)
{
    b->pci.subVendorId = c.value("subVendorId", 0u);
    b->pci.subDevId = c.value("subDevId", 0u);
    put_text(b->image0Version, c.value("firmware", ""));
    put_text(b->productName, c.value("productName", ""));
    put_text(b->serialNo, c.value("serialNo", ""));
    // Counts every drive in the fixture, including those a short buffer keeps out of pd_list.
    b->pdDiskPresentCount = (uint16_t)list(c, "drives").size();
    b->adapterOperations = c.value("enclEnumeration", false) ? CI_SUPPORT_ENCL_ENUMERATION : 0;
    put_text(b->packageVersion, c.value("packageVersion", ""));
    return SL_SUCCESS;
}

// Fills as many entries as SIZE bytes hold.
uint32_t pd_list(const json &c, MR_PD_LIST *b, size_t size)
{
    const json &drives = list(c, "drives");
    // run has already refused sizes below the 8-byte head, so the subtraction cannot wrap. A size
    // of 60 gives (60 - 8) / 24 = 2 entries; the odd 4 bytes stay unused.
    size_t room = (size - offsetof(MR_PD_LIST, addr)) / sizeof(MR_PD_ADDRESS);
    size_t n = drives.size() < room ? drives.size() : room;
    // Both values describe what was filled, not what exists: three drives with room for two report
    // count 2 and size 56.
    b->size = (uint32_t)(offsetof(MR_PD_LIST, addr) + n * sizeof(MR_PD_ADDRESS));
    b->count = (uint32_t)n;
    // The caller's size, not the record's room, bounds the entries.
    auto *addr = reinterpret_cast<MR_PD_ADDRESS *>(reinterpret_cast<uint8_t *>(b) + offsetof(MR_PD_LIST, addr));
    for (size_t i = 0; i < n; i++) {
        addr[i].deviceId = drives[i].value("deviceId", 0u);
        // 0xFFFF stands for a drive that names no enclosure.
        addr[i].enclDeviceId = drives[i].value("enclDeviceId", 0xFFFFu);
        addr[i].slotNumber = drives[i].value("slot", 0u);
        addr[i].sasAddr[0] = sas_address(drives[i]);
    }
    return SL_SUCCESS;
}

uint32_t pd_info(const json &d, MR_PD_INFO *b)
{
    b->deviceId = d.value("deviceId", 0u);
    put_padded(b->inquiryData.vendorId, d.value("vendor", ""));
    put_padded(b->inquiryData.productId, d.value("product", ""));
    put_padded(b->inquiryData.productRevision, d.value("revision", ""));
    put_padded(b->inquiryData.serialNo, d.value("serial", ""));
    // The interface code sits in the top four bits: 0x3000 for SATA, 0x1000 for everything else.
    b->interfaceType = (uint16_t)((d.value("sata", false) ? PI_INTERFACE_SATA : 1) << 12);
    b->rawSize = d.value("rawSize", (uint64_t)0);
    b->mediaType = d.value("ssd", false) ? 1 : 0;
    b->temperature = d.value("temperature", PI_TEMPERATURE_UNKNOWN);
    b->userDataBlockSize = d.value("blockSize", 512u);
    std::string spare = d.value("spare", "");
    // Any other spare text, or none, leaves the properties at 0.
    b->properties =
        spare == "commissioned" ? PI_PROP_COMMISSIONED_SPARE : spare == "emergency" ? PI_PROP_EMERGENCY_SPARE : 0;
    return SL_SUCCESS;
}

uint32_t connectors(const json &c, MR_SAS_CONNECTORS *b)
{
    const json &names = list(c, "connectors");
    // The reply has a fixed 8 places; further names are dropped and count stays within them.
    const size_t room = sizeof b->connectors / sizeof b->connectors[0];
    size_t n = names.size() < room ? names.size() : room;
    b->count = (uint32_t)n;
    // A name that is not a string still takes its place, left empty, so that later connectors keep
    // their index.
    for (size_t i = 0; i < n; i++)
        put_text(b->connectors[i].name, names[i].is_string() ? names[i].get<std::string>() : "");
    return SL_SUCCESS;
}

// Bytes of an enclosure entry with SLOTS slots, padded to 4.
size_t encl_entry_size(unsigned slots)
{
    // The extra id is the unused entry 0. Four slots need 30 + 2 * 5 = 40 bytes, already a
    // multiple of 4; five need 42, rounded up to 44.
    return (offsetof(MR_ENCL_INFO_EXT, pdIdList) + sizeof(uint16_t) * (slots + 1) + 3) / 4 * 4;
}

uint32_t enclosures(const json &c, uint8_t *b, size_t size)
{
    const json &encls = list(c, "enclosures");
    // A first pass sizes the whole list, because the head reports the full size and count even
    // when the buffer is too small. With only 8 bytes of room the caller gets the head alone and
    // learns how much to allocate.
    size_t total = sizeof(MR_ENCL_LIST_EXT);
    for (auto &e : encls)
        total += encl_entry_size(e.value("slotCount", 0u));
    auto *head = reinterpret_cast<MR_ENCL_LIST_EXT *>(b);
    head->totalSize = (uint32_t)total;
    head->count = (uint32_t)encls.size();
    size_t at = sizeof(MR_ENCL_LIST_EXT);
    for (auto &e : encls) {
        unsigned slots = e.value("slotCount", 0u);
        size_t len = encl_entry_size(slots);
        // Entries are written whole or not at all, and the first that does not fit ends the list.
        if (at + len > size)
            break; // the caller asks again with totalSize
        auto *p = reinterpret_cast<MR_ENCL_INFO_EXT *>(b + at);
        uint16_t id = e.value("deviceId", 0u);
        p->sizeOfThisEnclInfo = (uint32_t)len;
        p->deviceId = id;
        p->slotCount = (uint16_t)slots;
        p->enclConnectorIndex = e.value("connector", 0u);
        // Every slot starts out empty, so the drive pass below has to fill in occupied ones only.
        // The loop includes s == slots because the ids run from 0 to slots.
        for (unsigned s = 0; s <= slots; s++)
            p->pdIdList[s] = EI_EMPTY_SLOT;
        unsigned count = 0;
        // Drives are matched by enclosure id and slot; one whose slot is 0 or above slotCount
        // enters neither the id list nor the count.
        for (auto &d : list(c, "drives"))
            // Slots count from 1; entry 0 of the id list is not used.
            if (d.value("enclDeviceId", -1) == id && d.value("slot", 0u) >= 1 && d.value("slot", 0u) <= slots) {
                p->pdIdList[d.value("slot", 0u)] = d.value("deviceId", 0u);
                count++;
            }
        p->pdCount = (uint16_t)count;
        at += len;
    }
    return SL_SUCCESS;
}

uint32_t passthru(const json &c, SL_LIB_CMD_PARAM_T *p, json &rec)
{
    // Two buffers are involved: p->pData holds this input record, and the input's own pData is
    // where the reply goes.
    if (p->dataSize != sizeof(SL_DCMD_INPUT_T) || !p->pData)
        return SL_ERR_INVALID_PARAM;
    auto *in = static_cast<SL_DCMD_INPUT_T *>(p->pData);
    // Noted before the remaining checks, so the journal shows the operation code of refused
    // requests too.
    rec["opCode"] = in->opCode;
    rec["dataTransferLength"] = in->dataTransferLength;
    // Only reads are answered; control code and reserved bytes must be zero.
    if (in->flags != SL_DIR_READ || !in->pData || in->controlCode || !zero(in->reserved, sizeof in->reserved))
        return SL_ERR_INVALID_PARAM;
    auto *b = static_cast<uint8_t *>(in->pData);
    switch (in->opCode) {
    case MR_DCMD_SAS_CONFIG_GET_CONNECTORS:
        // The connector reply has one exact size, whereas the enclosure list below accepts any
        // length from its 8-byte head up, which allows a sizing call first.
        if (in->dataTransferLength != sizeof(MR_SAS_CONNECTORS) || !zero(in->mbox, sizeof in->mbox))
            return SL_ERR_INVALID_PARAM;
        memset(b, 0, sizeof(MR_SAS_CONNECTORS));
        return connectors(c, reinterpret_cast<MR_SAS_CONNECTORS *>(b));
    case MR_DCMD_ENCL_GET_LIST:
        if (in->dataTransferLength < sizeof(MR_ENCL_LIST_EXT) || in->mbox[0] != 1 || !zero(in->mbox + 1, 11))
            return SL_ERR_INVALID_PARAM;
        // Cleared only once the request is accepted; a refused one leaves the caller's buffer as
        // it was.
        memset(b, 0, in->dataTransferLength);
        return enclosures(c, b, in->dataTransferLength);
    default:
        return SL_ERR_INVALID_CMD;
    }
}

// The size a command's data buffer must have (0: none; -1: at least the list head).
long required_size(uint8_t type, uint8_t cmd)
{
    // Group and command are joined into one key because command numbers repeat between groups:
    // pass-through (6) with command 3 gives 0x0603. An unknown pair returns -2, distinct from the
    // two special sizes.
    switch (type << 8 | cmd) {
    case SL_SYSTEM_CMD_TYPE << 8 | SL_INIT_LIB: return sizeof(SL_CTRL_LIST_T);
    case SL_SYSTEM_CMD_TYPE << 8 | SL_EXIT_LIB: return 0;
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_CTRL_INFO: return sizeof(MR_CTRL_INFO);
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_PD_LIST: return -1;
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_PCI_INFO: return sizeof(MR_DRV_PCI_INFORMATION);
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_DRIVER_VER: return sizeof(MR_DRV_DRIVER_VERSION);
    case SL_PD_CMD_TYPE << 8 | SL_GET_PD_INFO: return sizeof(MR_PD_INFO);
    case SL_PD_CMD_TYPE << 8 | SL_GET_LD_OF_PD: return sizeof(SL_LD_OF_PD_T);
    case SL_PASSTHRU_CMD_TYPE << 8 | SL_DCMD_PASSTHRU: return sizeof(SL_DCMD_INPUT_T);
    default: return -2;
    }
}

// Checks the record's form before any state, so a malformed command sent before initialisation
// reports SL_ERR_INVALID_PARAM and not SL_ERR_NOT_INITIALIZED. The handlers rely on these checks
// for their buffer sizes.
uint32_t run(SL_LIB_CMD_PARAM_T *p, json &rec)
{
    long need = required_size(p->cmdType, p->cmd);
    if (need == -2)
        return SL_ERR_INVALID_CMD;
    if (p->AppsSupportEXTConfig || p->reserved0 || p->reserved1 || !zero(p->cmdParam, sizeof p->cmdParam))
        return SL_ERR_INVALID_PARAM;
    // The drive list needs at least its head, 8 bytes; other commands need their exact size, which
    // for SL_EXIT_LIB is 0.
    if (need == -1 ? p->dataSize < offsetof(MR_PD_LIST, addr) : p->dataSize != (uint32_t)need)
        return SL_ERR_INVALID_PARAM;
    if (p->dataSize && !p->pData)
        return SL_ERR_INVALID_PARAM;
    bool drive_cmd = p->cmdType == SL_PD_CMD_TYPE;
    // A drive command uses the first two bytes of pdRef for the device id and must leave six zero;
    // for other groups all eight must be zero.
    if (drive_cmd ? !zero(p->pdRef + 2, 6) : !zero(p->pdRef, 8))
        return SL_ERR_INVALID_PARAM;

    if (p->cmdType == SL_SYSTEM_CMD_TYPE) {
        if (p->ctrlId)
            return SL_ERR_INVALID_PARAM;
        // Succeeds whether or not the library was initialised.
        if (p->cmd == SL_EXIT_LIB) {
            initialized = false;
            return SL_SUCCESS;
        }
        auto *l = static_cast<SL_CTRL_LIST_T *>(p->pData);
        memset(l, 0, sizeof *l);
        for (auto &c : controllers()) {
            // The reply holds 64 ids; controllers beyond that are left out of the list.
            if (l->count == SL_MAX_CONTROLLERS)
                break;
            l->ctrlId[l->count++] = c.value("ctrlId", 0u);
        }
        initialized = true;
        return SL_SUCCESS;
    }
    if (!initialized)
        return SL_ERR_NOT_INITIALIZED;
    // Points into the fixture and stays valid for this command, since the lock is held and no
    // reload happens before it ends.
    const json *c = controller(p->ctrlId);
    if (!c)
        return SL_ERR_INVALID_CTRL;
    auto *b = static_cast<uint8_t *>(p->pData);
    // Must come before the memset calls below: here pData is the caller's request, and clearing it
    // would erase the operation code and reply pointer.
    if (p->cmdType == SL_PASSTHRU_CMD_TYPE)
        return passthru(*c, p, rec);
    if (drive_cmd) {
        // The id is read low byte first: bytes 0x34 0x12 name drive 0x1234.
        uint16_t id = (uint16_t)sl_get(p->pdRef, 0, 2);
        rec["deviceId"] = id;
        const json *d = drive(*c, id);
        if (!d)
            return SL_ERR_INVALID_DEVICE;
        memset(b, 0, p->dataSize);
        if (p->cmd == SL_GET_PD_INFO)
            return pd_info(*d, reinterpret_cast<MR_PD_INFO *>(b));
        // Only the number of logical drives is given; the targetId bytes stay zero.
        reinterpret_cast<SL_LD_OF_PD_T *>(b)->count = d->value("lds", 0u);
        return SL_SUCCESS;
    }
    memset(b, 0, p->dataSize);
    switch (p->cmd) {
    case SL_GET_CTRL_INFO:
        return ctrl_info(*c, reinterpret_cast<MR_CTRL_INFO *>(b));
    case SL_GET_PD_LIST:
        return pd_list(*c, reinterpret_cast<MR_PD_LIST *>(b), p->dataSize);
    case SL_GET_PCI_INFO: {
        // The empty default object makes a controller without "pci" report bus, device and
        // function 0.
        json pci = c->value("pci", json::object());
        auto *r = reinterpret_cast<MR_DRV_PCI_INFORMATION *>(b);
        r->busNumber = pci.value("bus", 0u);
        r->deviceNumber = pci.value("device", 0u);
        r->functionNumber = pci.value("function", 0u);
        return SL_SUCCESS;
    }
    default: { // SL_GET_DRIVER_VER
        json drv = c->value("driver", json::object());
        auto *r = reinterpret_cast<MR_DRV_DRIVER_VERSION *>(b);
        put_text(r->driverName, drv.value("name", ""));
        put_text(r->driverVersion, drv.value("version", ""));
        return SL_SUCCESS;
    }
    }
}

} // namespace

#ifndef STORELIB_NO_ENTRY_POINT
// Runs one command at a time: reload the fixture, execute, then journal the result.
extern "C" __attribute__((visibility("default"))) uint32_t ProcessLibCommand(SL_LIB_CMD_PARAM_T *param)
#else
// The failure-path build: the same library without its command entry point.
extern "C" __attribute__((visibility("default"))) uint32_t StorelibWithoutEntryPoint(SL_LIB_CMD_PARAM_T *param)
#endif
{
    std::lock_guard<std::mutex> lock(mu);
    if (!param)
        return SL_ERR_INVALID_PARAM;
    reload_if_changed();
    json rec = {{"cmdType", param->cmdType}, {"cmd", param->cmd}, {"ctrlId", param->ctrlId},
                {"dataSize", param->dataSize}};
    uint32_t status = run(param, rec);
    rec["status"] = status;
    // Opened in append mode for each command, and written for refused commands as well. A null
    // PARAM returned earlier and leaves no line.
    std::ofstream(root_path("/sim/storelib.journal"), std::ios::app) << rec.dump() << "\n";
    return status;
}
