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

std::mutex mu;
json fixture = json::object();
struct stat fixture_stat = {};
bool initialized = false;

std::string root_path(const char *rel)
{
    const char *root = getenv("VESK_ROOT");
    return std::string(root ? root : "") + rel;
}

void reload_if_changed(void)
{
    std::string path = root_path("/sim/storelib.json");
    struct stat st;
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
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        fprintf(stderr, "storelib: %s is not a JSON object; no controllers\n", path.c_str());
        doc = json::object();
    }
    fixture = doc;
    fixture_stat = st;
}

const json &controllers(void)
{
    static const json none = json::array();
    auto it = fixture.find("controllers");
    return it != fixture.end() && it->is_array() ? *it : none;
}

const json *controller(uint32_t ctrl_id)
{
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
    for (auto &d : list(c, "drives"))
        if (d.value("deviceId", -1) == device_id)
            return &d;
    return nullptr;
}

void put_text(uint8_t *buf, size_t at, size_t width, const std::string &s)
{
    memcpy(buf + at, s.data(), s.size() < width ? s.size() : width);
}

// Inquiry texts are blank-padded to their width.
void put_padded(uint8_t *buf, size_t at, size_t width, const std::string &s)
{
    memset(buf + at, ' ', width);
    put_text(buf, at, width, s);
}

uint64_t sas_address(const json &d)
{
    std::string s = d.value("sasAddress", "0");
    return strtoull(s.c_str(), nullptr, 16);
}

bool zero(const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

uint32_t ctrl_info(const json &c, uint8_t *b)
{
    sl_put(b, CI_SUB_VENDOR_ID, 2, c.value("subVendorId", 0u));
    sl_put(b, CI_SUB_DEV_ID, 2, c.value("subDevId", 0u));
    put_text(b, CI_IMAGE0_VERSION, CI_IMAGE0_VERSION_LEN, c.value("firmware", ""));
    put_text(b, CI_PRODUCT_NAME, CI_PRODUCT_NAME_LEN, c.value("productName", ""));
    put_text(b, CI_SERIAL_NO, CI_SERIAL_NO_LEN, c.value("serialNo", ""));
    sl_put(b, CI_PD_DISK_PRESENT, 2, list(c, "drives").size());
    sl_put(b, CI_ADAPTER_OPERATIONS, 4, c.value("enclEnumeration", false) ? CI_SUPPORT_ENCL_ENUMERATION : 0);
    put_text(b, CI_PACKAGE_VERSION, CI_PACKAGE_VERSION_LEN, c.value("packageVersion", ""));
    return SL_SUCCESS;
}

uint32_t pd_list(const json &c, uint8_t *b, size_t size)
{
    const json &drives = list(c, "drives");
    size_t room = (size - MR_PD_LIST_HEAD) / MR_PD_ADDRESS_SIZE;
    size_t n = drives.size() < room ? drives.size() : room;
    sl_put(b, 0, 4, MR_PD_LIST_HEAD + n * MR_PD_ADDRESS_SIZE);
    sl_put(b, PDL_COUNT, 4, n);
    for (size_t i = 0; i < n; i++) {
        uint8_t *e = b + MR_PD_LIST_HEAD + i * MR_PD_ADDRESS_SIZE;
        sl_put(e, PDA_DEVICE_ID, 2, drives[i].value("deviceId", 0u));
        sl_put(e, PDA_ENCL_DEVICE_ID, 2, drives[i].value("enclDeviceId", 0xFFFFu));
        sl_put(e, PDA_SLOT, 1, drives[i].value("slot", 0u));
        sl_put(e, PDA_SAS_ADDR, 8, sas_address(drives[i]));
    }
    return SL_SUCCESS;
}

uint32_t pd_info(const json &d, uint8_t *b)
{
    sl_put(b, 0, 2, d.value("deviceId", 0u));
    put_padded(b, PI_VENDOR, PI_VENDOR_LEN, d.value("vendor", ""));
    put_padded(b, PI_PRODUCT, PI_PRODUCT_LEN, d.value("product", ""));
    put_padded(b, PI_REVISION, PI_REVISION_LEN, d.value("revision", ""));
    put_padded(b, PI_SERIAL, PI_SERIAL_LEN, d.value("serial", ""));
    sl_put(b, PI_INTERFACE, 2, (uint64_t)(d.value("sata", false) ? PI_INTERFACE_SATA : 1) << 12);
    sl_put(b, PI_RAW_SIZE, 8, d.value("rawSize", (uint64_t)0));
    sl_put(b, PI_MEDIA_TYPE, 1, d.value("ssd", false) ? 1 : 0);
    sl_put(b, PI_TEMPERATURE, 1, d.value("temperature", PI_TEMPERATURE_UNKNOWN));
    sl_put(b, PI_BLOCK_SIZE, 2, d.value("blockSize", 512u));
    std::string spare = d.value("spare", "");
    sl_put(b, PI_PROPERTIES, 4,
           spare == "commissioned" ? PI_PROP_COMMISSIONED_SPARE : spare == "emergency" ? PI_PROP_EMERGENCY_SPARE : 0);
    return SL_SUCCESS;
}

uint32_t connectors(const json &c, uint8_t *b)
{
    const json &names = list(c, "connectors");
    size_t n = names.size() < (size_t)MR_SAS_CONNECTORS_MAX ? names.size() : (size_t)MR_SAS_CONNECTORS_MAX;
    sl_put(b, SC_COUNT, 4, n);
    for (size_t i = 0; i < n; i++)
        put_text(b, SC_FIRST + i * MR_SAS_CONNECTOR_SIZE + SC_NAME, SC_NAME_LEN,
                 names[i].is_string() ? names[i].get<std::string>() : "");
    return SL_SUCCESS;
}

uint32_t enclosures(const json &c, uint8_t *b, size_t size)
{
    const json &encls = list(c, "enclosures");
    size_t total = MR_ENCL_LIST_HEAD;
    for (auto &e : encls)
        total += (MR_ENCL_INFO_PDLIST + 2 * (e.value("slotCount", 0u) + 1) + 3) / 4 * 4;
    sl_put(b, EL_TOTAL_SIZE, 4, total);
    sl_put(b, EL_COUNT, 4, encls.size());
    size_t at = MR_ENCL_LIST_HEAD;
    for (auto &e : encls) {
        unsigned slots = e.value("slotCount", 0u);
        size_t len = (MR_ENCL_INFO_PDLIST + 2 * (slots + 1) + 3) / 4 * 4;
        if (at + len > size)
            break; // the caller asks again with totalSize
        uint8_t *p = b + at;
        uint16_t id = e.value("deviceId", 0u);
        sl_put(p, EI_SIZE, 4, len);
        sl_put(p, EI_DEVICE_ID, 2, id);
        sl_put(p, EI_SLOT_COUNT, 2, slots);
        sl_put(p, EI_CONNECTOR, 1, e.value("connector", 0u));
        for (unsigned s = 0; s <= slots; s++)
            sl_put(p, MR_ENCL_INFO_PDLIST + 2 * s, 2, EI_EMPTY_SLOT);
        unsigned count = 0;
        for (auto &d : list(c, "drives"))
            // Slots count from 1; entry 0 of the id list is not used.
            if (d.value("enclDeviceId", -1) == id && d.value("slot", 0u) >= 1 && d.value("slot", 0u) <= slots) {
                sl_put(p, MR_ENCL_INFO_PDLIST + 2 * d.value("slot", 0u), 2, d.value("deviceId", 0u));
                count++;
            }
        sl_put(p, EI_PD_COUNT, 2, count);
        at += len;
    }
    return SL_SUCCESS;
}

uint32_t passthru(const json &c, SL_LIB_CMD_PARAM_T *p, json &rec)
{
    if (p->dataSize != sizeof(SL_DCMD_INPUT_T) || !p->pData)
        return SL_ERR_INVALID_PARAM;
    auto *in = static_cast<SL_DCMD_INPUT_T *>(p->pData);
    rec["opCode"] = in->opCode;
    rec["dataTransferLength"] = in->dataTransferLength;
    if (in->flags != SL_DIR_READ || !in->pData || in->controlCode || !zero(in->reserved, sizeof in->reserved))
        return SL_ERR_INVALID_PARAM;
    auto *b = static_cast<uint8_t *>(in->pData);
    switch (in->opCode) {
    case MR_DCMD_SAS_CONFIG_GET_CONNECTORS:
        if (in->dataTransferLength != MR_SAS_CONNECTORS_SIZE || !zero(in->mbox, sizeof in->mbox))
            return SL_ERR_INVALID_PARAM;
        memset(b, 0, MR_SAS_CONNECTORS_SIZE);
        return connectors(c, b);
    case MR_DCMD_ENCL_GET_LIST:
        if (in->dataTransferLength < MR_ENCL_LIST_HEAD || in->mbox[0] != 1 || !zero(in->mbox + 1, 11))
            return SL_ERR_INVALID_PARAM;
        memset(b, 0, in->dataTransferLength);
        return enclosures(c, b, in->dataTransferLength);
    default:
        return SL_ERR_INVALID_CMD;
    }
}

// The size a command's data buffer must have (0: none; -1: at least the list head).
long required_size(uint8_t type, uint8_t cmd)
{
    switch (type << 8 | cmd) {
    case SL_SYSTEM_CMD_TYPE << 8 | SL_INIT_LIB: return sizeof(SL_CTRL_LIST_T);
    case SL_SYSTEM_CMD_TYPE << 8 | SL_EXIT_LIB: return 0;
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_CTRL_INFO: return MR_CTRL_INFO_SIZE;
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_PD_LIST: return -1;
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_PCI_INFO: return MR_DRV_PCI_INFORMATION_SIZE;
    case SL_CTRL_CMD_TYPE << 8 | SL_GET_DRIVER_VER: return MR_DRV_DRIVER_VERSION_SIZE;
    case SL_PD_CMD_TYPE << 8 | SL_GET_PD_INFO: return MR_PD_INFO_SIZE;
    case SL_PD_CMD_TYPE << 8 | SL_GET_LD_OF_PD: return SL_LD_OF_PD_SIZE;
    case SL_PASSTHRU_CMD_TYPE << 8 | SL_DCMD_PASSTHRU: return sizeof(SL_DCMD_INPUT_T);
    default: return -2;
    }
}

uint32_t run(SL_LIB_CMD_PARAM_T *p, json &rec)
{
    long need = required_size(p->cmdType, p->cmd);
    if (need == -2)
        return SL_ERR_INVALID_CMD;
    if (p->AppsSupportEXTConfig || p->reserved0 || p->reserved1 || !zero(p->cmdParam, sizeof p->cmdParam))
        return SL_ERR_INVALID_PARAM;
    if (need == -1 ? p->dataSize < MR_PD_LIST_HEAD : p->dataSize != (uint32_t)need)
        return SL_ERR_INVALID_PARAM;
    if (p->dataSize && !p->pData)
        return SL_ERR_INVALID_PARAM;
    bool drive_cmd = p->cmdType == SL_PD_CMD_TYPE;
    if (drive_cmd ? !zero(p->pdRef + 2, 6) : !zero(p->pdRef, 8))
        return SL_ERR_INVALID_PARAM;

    if (p->cmdType == SL_SYSTEM_CMD_TYPE) {
        if (p->ctrlId)
            return SL_ERR_INVALID_PARAM;
        if (p->cmd == SL_EXIT_LIB) {
            initialized = false;
            return SL_SUCCESS;
        }
        auto *l = static_cast<SL_CTRL_LIST_T *>(p->pData);
        memset(l, 0, sizeof *l);
        for (auto &c : controllers()) {
            if (l->count == SL_MAX_CONTROLLERS)
                break;
            l->ctrlId[l->count++] = c.value("ctrlId", 0u);
        }
        initialized = true;
        return SL_SUCCESS;
    }
    if (!initialized)
        return SL_ERR_NOT_INITIALIZED;
    const json *c = controller(p->ctrlId);
    if (!c)
        return SL_ERR_INVALID_CTRL;
    auto *b = static_cast<uint8_t *>(p->pData);
    if (p->cmdType == SL_PASSTHRU_CMD_TYPE)
        return passthru(*c, p, rec);
    if (drive_cmd) {
        uint16_t id = (uint16_t)sl_get(p->pdRef, 0, 2);
        rec["deviceId"] = id;
        const json *d = drive(*c, id);
        if (!d)
            return SL_ERR_INVALID_DEVICE;
        memset(b, 0, p->dataSize);
        if (p->cmd == SL_GET_PD_INFO)
            return pd_info(*d, b);
        sl_put(b, 0, 4, d->value("lds", 0u));
        return SL_SUCCESS;
    }
    memset(b, 0, p->dataSize);
    switch (p->cmd) {
    case SL_GET_CTRL_INFO:
        return ctrl_info(*c, b);
    case SL_GET_PD_LIST:
        return pd_list(*c, b, p->dataSize);
    case SL_GET_PCI_INFO: {
        json pci = c->value("pci", json::object());
        sl_put(b, PCI_BUS, 4, pci.value("bus", 0u));
        sl_put(b, PCI_DEVICE, 1, pci.value("device", 0u));
        sl_put(b, PCI_FUNCTION, 1, pci.value("function", 0u));
        return SL_SUCCESS;
    }
    default: { // SL_GET_DRIVER_VER
        json drv = c->value("driver", json::object());
        put_text(b, DV_DRIVER_NAME, DV_DRIVER_NAME_LEN, drv.value("name", ""));
        put_text(b, DV_DRIVER_VERSION, DV_DRIVER_VERSION_LEN, drv.value("version", ""));
        return SL_SUCCESS;
    }
    }
}

} // namespace

#ifndef STORELIB_NO_ENTRY_POINT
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
    std::ofstream(root_path("/sim/storelib.journal"), std::ios::app) << rec.dump() << "\n";
    return status;
}
