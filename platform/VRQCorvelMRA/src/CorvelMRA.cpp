#include "CorvelMRA.h"

#include "VRQSettings.h"
#include "vesk_util.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using json = nlohmann::json;

// ---- Fields -----------------------------------------------------------------

struct CorvelFields::Impl {
    json values = json::object();
    std::set<std::string> unavailable;
};

CorvelFields::CorvelFields() : impl(new Impl) {}
CorvelFields::~CorvelFields() = default;
// A record's values never change once it is read: copies share them.
CorvelFields::CorvelFields(const CorvelFields &other) = default;
CorvelFields &CorvelFields::operator=(const CorvelFields &other) = default;

namespace {

// The readable value NAME of F, or null.
const json *readable(const CorvelFields &f, const char *name)
{
    if (f.impl->unavailable.count(name))
        return nullptr;
    auto it = f.impl->values.find(name);
    if (it == f.impl->values.end() || it->is_null())
        return nullptr;
    return &*it;
}

CorvelFields makeFields(const json &record)
{
    CorvelFields f;
    f.impl->values = record;
    auto u = record.find("unavailable");
    if (u != record.end() && u->is_array())
        for (const auto &n : *u)
            if (n.is_string())
                f.impl->unavailable.insert(n.get<std::string>());
    return f;
}

long long monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void sleepMs(long long ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 60000LL)));
}

} // namespace

bool CorvelFields::has(const char *name) const
{
    return readable(*this, name) != nullptr;
}

bool CorvelFields::readText(const char *name, std::string &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_string())
        return false;
    out = v->get<std::string>();
    return true;
}

bool CorvelFields::readInt(const char *name, long long &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_number_integer())
        return false;
    out = v->get<long long>();
    return true;
}

bool CorvelFields::readUnsigned(const char *name, unsigned long long &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_number_unsigned())
        return false;
    out = v->get<unsigned long long>();
    return true;
}

bool CorvelFields::readBool(const char *name, bool &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

bool CorvelFields::readIntArray(const char *name, std::vector<long long> &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_array())
        return false;
    std::vector<long long> r;
    for (const auto &e : *v) {
        if (!e.is_number_integer())
            return false;
        r.push_back(e.get<long long>());
    }
    out = r;
    return true;
}

bool CorvelFields::readTextArray(const char *name, std::vector<std::string> &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_array())
        return false;
    std::vector<std::string> r;
    for (const auto &e : *v) {
        if (!e.is_string())
            return false;
        r.push_back(e.get<std::string>());
    }
    out = r;
    return true;
}

bool CorvelFields::readReal(const char *name, double &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_number())
        return false;
    out = v->get<double>();
    return true;
}

std::string CorvelFields::text() const
{
    return impl->values.dump();
}

// ---- Records ----------------------------------------------------------------

std::string CorvelItem::textField(const char *name) const
{
    std::string s;
    fields.readText(name, s);
    return s;
}

long long CorvelItem::intField(const char *name) const
{
    long long v = 0;
    fields.readInt(name, v);
    return v;
}

bool CorvelItem::boolField(const char *name) const
{
    bool b = false;
    return fields.readBool(name, b) && b;
}

int CorvelPhysicalDisk::getEncryptionStatus(uint16_t &out) const
{
    long long v;
    if (!fields.readInt("EncryptionStatus", v))
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    out = static_cast<uint16_t>(v);
    return MRA_STATUS_SUCCESS;
}

std::string CorvelPhysicalPath::getPort() const
{
    std::string s;
    fields.readText("Port", s);
    return s;
}

int CorvelPhysicalPath::getEnclosureBoxNumber() const
{
    long long v = 0;
    fields.readInt("EnclosureBoxNumber", v);
    return static_cast<int>(v);
}

int CorvelPhysicalPath::getBay() const
{
    long long v = 0;
    fields.readInt("Bay", v);
    return static_cast<int>(v);
}

uint16_t CorvelPhysicalPath::getStatus() const
{
    long long v = 0;
    fields.readInt("Status", v);
    return static_cast<uint16_t>(v);
}

bool CorvelPhysicalPath::operator==(const CorvelPhysicalPath &o) const
{
    return fields.text() == o.fields.text();
}

int CorvelPhysicalDisk::getDiskStats(CorvelDiskStats &out) const
{
    std::vector<long long> v;
    if (!fields.readIntArray("DiskStats", v) || v.size() != 23)
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    for (size_t i = 0; i < v.size(); i++)
        out.counters[i] = static_cast<uint64_t>(v[i]);
    return MRA_STATUS_SUCCESS;
}

CorvelDiskStats CorvelPhysicalDisk::getDiskStatistics() const
{
    CorvelDiskStats s;
    if (getDiskStats(s) != MRA_STATUS_SUCCESS)
        for (auto &c : s.counters)
            c = UINT64_MAX;
    return s;
}

int CorvelLogicalDisk::getEncryptionStatus(uint16_t &out) const
{
    long long v;
    if (!fields.readInt("EncryptionStatus", v))
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    out = static_cast<uint16_t>(v);
    return MRA_STATUS_SUCCESS;
}

float CorvelLogicalDisk::getRapidParityPercentComplete() const
{
    double v = 0;
    fields.readReal("RapidParityPercentComplete", v);
    return static_cast<float>(v);
}

DiskIDType CorvelLogicalDisk::getReplacedDiskID(DiskIDType spareID) const
{
    std::vector<long long> pairs;
    fields.readIntArray("ReplacedDiskIDs", pairs);
    for (size_t k = 0; k + 1 < pairs.size(); k += 2)
        if (pairs[k] == static_cast<long long>(spareID))
            return static_cast<DiskIDType>(pairs[k + 1]);
    return static_cast<DiskIDType>(-1);
}

std::vector<CorvelPhysicalDisk>
CorvelLogicalDisk::logicalToAllPhysicals(const std::vector<CorvelPhysicalDisk> &allDisks) const
{
    std::vector<std::string> members;
    fields.readTextArray("Members", members);
    std::vector<CorvelPhysicalDisk> out;
    for (const auto &d : allDisks)
        if (!d.getSerialNumber().empty() &&
            std::find(members.begin(), members.end(), d.getSerialNumber()) != members.end())
            out.push_back(d);
    return out;
}

std::string CorvelLogicalDisk::toleranceToStr(int tolerance)
{
    // By the tolerance value: 0 unknown, 1 RAID 0, ... 13 no RAID.
    static const char *const names[] = {"Unknown",  "RAID 0",   "RAID 1",    "RAID 1+0", "RAID 4",
                                        "RAID 5",   "RAID 5+1", "RAID 6",    "RAID 50",  "RAID 60",
                                        "RAID 1 ADM", "RAID 10 ADM", "RAID RAM", "No RAID"};
    if (tolerance < 0 || tolerance >= static_cast<int>(sizeof names / sizeof names[0]))
        return "Unknown";
    return names[tolerance];
}

namespace {
std::vector<DiskIDType> driveIDs(const CorvelFields &fields, const char *name)
{
    std::vector<long long> v;
    std::vector<DiskIDType> out;
    if (fields.readIntArray(name, v))
        for (long long id : v)
            out.push_back(static_cast<DiskIDType>(id));
    return out;
}
} // namespace

std::vector<DiskIDType> CorvelLogicalDisk::getDataDriveIDs() const
{
    return driveIDs(fields, "DataDriveIDs");
}

std::vector<DiskIDType> CorvelLogicalDisk::getSpareDriveIDs() const
{
    return driveIDs(fields, "SpareDriveIDs");
}

std::string CorvelPhysicalDisk::diskConfigToStr(int configuration)
{
    switch (configuration) {
    case CorvelPhysicalDiskConfigOther:
        return "Unconfigured";
    case CorvelPhysicalDiskConfigData:
        return "Data";
    case CorvelPhysicalDiskConfigSpare:
        return "Spare";
    default:
        return "Unknown";
    }
}

std::string CorvelLogicalDisk::statusToStr(int status)
{
    switch (status) {
    case CorvelLogicalDiskStatusOther:
        return "Other";
    case CorvelLogicalDiskStatusOk:
        return "OK";
    case CorvelLogicalDiskStatusFailed:
        return "Failed";
    case CorvelLogicalDiskStatusAllPathsFailed:
        return "All paths failed";
    default:
        return status >= 32768 ? "Vendor status " + std::to_string(status) : "Unknown";
    }
}

int CorvelControllerData::readNumber(const char *name, unsigned long long &out) const
{
    unsigned long long u;
    if (!fields.readUnsigned(name, u))
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    out = u;
    return MRA_STATUS_SUCCESS;
}

int CorvelControllerData::readText(const char *name, std::string &out) const
{
    return fields.readText(name, out) ? MRA_STATUS_SUCCESS : MRA_STATUS_DATA_NOT_AVAILABLE;
}

bool CorvelControllerData::readCheck(const char *name) const
{
    bool b = false;
    return fields.readBool(name, b) && b;
}

int CorvelControllerData::getEncryptionStatus(uint16_t (&out)[8]) const
{
    std::vector<long long> v;
    if (!fields.readIntArray("EncryptionStatus", v) || v.size() > 8)
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    for (size_t i = 0; i < 8; i++)
        out[i] = i < v.size() ? static_cast<uint16_t>(v[i]) : 0;
    return MRA_STATUS_SUCCESS;
}

int CorvelControllerData::getPhysloc(physloc_t &out) const
{
    std::vector<long long> v;
    if (!fields.readIntArray("Physloc", v) || v.size() != 8)
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    uint8_t bytes[8];
    for (size_t i = 0; i < 8; i++) {
        if (v[i] < 0 || v[i] > 255)
            return MRA_STATUS_DATA_NOT_AVAILABLE;
        bytes[i] = static_cast<uint8_t>(v[i]);
    }
    memcpy(&out, bytes, sizeof out);
    return MRA_STATUS_SUCCESS;
}

int CorvelControllerData::getPCIInfo(CorvelControllerPCIInfo &out) const
{
    const json *v = readable(fields, "PCIInfo");
    if (!v || !v->is_object())
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    CorvelFields pci = makeFields(*v);
    long long boardID, domain, bus, device, function;
    if (!pci.readInt("boardID", boardID) || !pci.readInt("domain", domain) || !pci.readInt("bus", bus) ||
        !pci.readInt("device", device) || !pci.readInt("function", function))
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    out.boardID = static_cast<uint32_t>(boardID);
    out.domain = static_cast<unsigned>(domain);
    out.bus = static_cast<uint8_t>(bus);
    out.device = static_cast<uint8_t>(device);
    out.function = static_cast<uint8_t>(function);
    return MRA_STATUS_SUCCESS;
}

int CorvelControllerData::getCVPorts(std::vector<std::string> &out) const
{
    return fields.readTextArray("Ports", out) ? MRA_STATUS_SUCCESS : MRA_STATUS_DATA_NOT_AVAILABLE;
}

// ---- Controller -------------------------------------------------------------

CorvelController::CorvelController(InternalCorvelControllerMRA &owner, const std::string &id) : _owner(owner), _id(id)
{
}

CorvelControllerData CorvelController::getCVData()
{
    _owner.refresh();
    sleepMs(_readDelayMs);
    return _data;
}

std::vector<CorvelEnclosure> CorvelController::getAllEnclosures()
{
    _owner.refresh();
    return _enclosures;
}

std::vector<CorvelPhysicalDisk> CorvelController::getAllPhysicalDisks()
{
    _owner.refresh();
    return _physical;
}

std::vector<CorvelLogicalDisk> CorvelController::getAllLogicalDisks()
{
    _owner.refresh();
    return _logical;
}

const std::vector<CorvelPhysicalDisk> &CorvelController::freshPhysicalDisks()
{
    _owner.refresh();
    return _physical;
}

const std::vector<CorvelLogicalDisk> &CorvelController::freshLogicalDisks()
{
    _owner.refresh();
    return _logical;
}

unsigned CorvelController::getControllerDataCount()
{
    _owner.refresh();
    return _dataCount;
}

unsigned CorvelController::getDiskVectorCount()
{
    _owner.refresh();
    return _diskCount;
}

unsigned CorvelController::getPossibleSignificantDiskVectorChangeCount()
{
    _owner.refresh();
    return _significantCount;
}

bool CorvelController::getSupportsVoskCarrierAuthentication()
{
    _owner.refresh();
    return _supportsVosk;
}

void CorvelController::setLastAllPhysicalDisks(const std::vector<CorvelPhysicalDisk> &l)
{
    _lastPhysical = l;
    _lastBySerial.clear();
    _lastByPlace.clear();
    for (size_t i = 0; i < l.size(); i++) {
        std::string serial = l[i].getSerialNumber();
        if (!serial.empty())
            _lastBySerial.emplace(serial, static_cast<int>(i));
        else
            _lastByPlace.emplace(std::make_pair(l[i].getEnclosureBoxNumber(), l[i].getBay()), static_cast<int>(i));
    }
}

void CorvelController::setLastLogicalDisks(const std::vector<CorvelLogicalDisk> &l)
{
    _lastLogical = l;
    _lastLogicalBySerial.clear();
    // The first of equal serial numbers, as the search of the list finds it.
    for (size_t i = 0; i < l.size(); i++)
        _lastLogicalBySerial.emplace(l[i].getSerialNumber(), static_cast<int>(i));
}

int CorvelController::findLastLogicalDisk(const std::string &serial) const
{
    auto it = _lastLogicalBySerial.find(serial);
    return it == _lastLogicalBySerial.end() ? -1 : it->second;
}

int CorvelController::findLastPhysicalDisk(const std::string &serial, int enclosureBox, int bay) const
{
    if (!serial.empty()) {
        auto it = _lastBySerial.find(serial);
        return it == _lastBySerial.end() ? -1 : it->second;
    }
    auto it = _lastByPlace.find(std::make_pair(enclosureBox, bay));
    return it == _lastByPlace.end() ? -1 : it->second;
}

int CorvelController::identifyPhysicalDisks(std::vector<CorvelPhysicalDisk> drives, uint32_t duration)
{
    _owner.refresh();
    _owner._log.info("identifyPhysicalDisks start: %zu drives for %u", drives.size(), duration);
    long long start = monotonicUs();
    sleepMs(_identifyDelayMs);
    int result = static_cast<int>(_identifyResult);
    _owner._log.info("identifyPhysicalDisks done: %d", result);
    _owner.journalIdentify(*this, drives, duration, start, monotonicUs(), result);
    return result;
}

int CorvelController::identifyAllPhysicalDisks(uint32_t duration)
{
    return identifyPhysicalDisks(getAllPhysicalDisks(), duration);
}

// ---- Enumerator ---------------------------------------------------------------

InternalCorvelControllerMRA::InternalCorvelControllerMRA(Logger &log) : _log(log)
{
    _log.appendLogSource(":CorvelMRA");
    _fixture = VRQ::VRQSettings::get("CorvelFixture", vesk_path("/sim/corvel/controllers.json"));
    _journal = VRQ::VRQSettings::get("CorvelIdentifyJournal", vesk_path("/sim/corvel/identify.jsonl"));
    refresh();
}

InternalCorvelControllerMRA::~InternalCorvelControllerMRA() = default;

InternalCorvelControllerMRA *internalCorvelControllerMRAFactory(Logger &log)
{
    return new InternalCorvelControllerMRA(log);
}

CorvelController *InternalCorvelControllerMRA::getFirstData()
{
    refresh();
    return _controllers.empty() ? nullptr : _controllers.front().get();
}

CorvelController *InternalCorvelControllerMRA::getNextData(CorvelController *current)
{
    for (size_t i = 0; i + 1 < _controllers.size(); i++)
        if (_controllers[i].get() == current)
            return _controllers[i + 1].get();
    return nullptr;
}

void InternalCorvelControllerMRA::refresh()
{
    struct stat st {};
    Stamp now;
    if (stat(_fixture.c_str(), &st) == 0)
        now = {static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
               static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino)};
    if (now == _stamp)
        return;
    _stamp = now;
    load();
}

namespace {

// The records of the array MEMBER of OBJ that are objects; others are logged.
std::vector<json> recordsOf(const Logger &log, const json &obj, const char *member)
{
    std::vector<json> out;
    auto it = obj.find(member);
    if (it == obj.end())
        return out;
    if (!it->is_array()) {
        log.error("fixture: \"%s\" is not an array; ignored", member);
        return out;
    }
    for (const auto &r : *it) {
        if (r.is_object())
            out.push_back(r);
        else
            log.error("fixture: a record of \"%s\" is not an object; ignored", member);
    }
    return out;
}

template <class Item>
std::vector<Item> itemsOf(const Logger &log, const json &obj, const char *member)
{
    std::vector<Item> out;
    for (const auto &r : recordsOf(log, obj, member)) {
        Item item;
        item.fields = makeFields(r);
        for (const auto &p : recordsOf(log, r, "Paths")) {
            CorvelPhysicalPath path;
            path.fields = makeFields(p);
            item._paths.push_back(path);
        }
        out.push_back(item);
    }
    return out;
}

long long intOr(const json &obj, const char *name, long long def)
{
    auto it = obj.find(name);
    return it != obj.end() && it->is_number_integer() ? it->get<long long>() : def;
}

template <class Item>
std::string joinedText(const std::vector<Item> &items)
{
    std::string s;
    for (const auto &i : items)
        s += i.text() + "\n";
    return s;
}

} // namespace

void InternalCorvelControllerMRA::load()
{
    json doc;
    std::ifstream in(_fixture);
    if (!in) {
        _log.error("cannot open fixture %s", _fixture.c_str());
        doc = json::object();
    } else {
        try {
            doc = json::parse(in);
        } catch (const json::exception &e) {
            // A fixture caught half-written keeps the previous data until
            // the file changes again.
            _log.error("fixture %s unreadable (%s); previous data kept", _fixture.c_str(), e.what());
            return;
        }
    }
    if (!doc.is_object()) {
        _log.error("fixture %s is not an object; previous data kept", _fixture.c_str());
        return;
    }
    std::vector<CorvelController *> seen;
    std::vector<json> recs = recordsOf(_log, doc, "controllers");
    for (size_t k = 0; k < recs.size(); k++) {
        const json &r = recs[k];
        std::string id = r.contains("id") && r["id"].is_string() ? r["id"].get<std::string>() : std::to_string(k);
        CorvelController *c = nullptr;
        for (auto &p : _controllers)
            if (p->_id == id)
                c = p.get();
        if (!c) {
            _controllers.emplace_back(new CorvelController(*this, id));
            c = _controllers.back().get();
        }
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) {
            _log.error("fixture: controller id %s given twice; the second is ignored", id.c_str());
            continue;
        }
        seen.push_back(c);
        c->_data.fields = makeFields(r.contains("data") && r["data"].is_object() ? r["data"] : json::object());
        c->_enclosures = itemsOf<CorvelEnclosure>(_log, r, "enclosures");
        c->_physical = itemsOf<CorvelPhysicalDisk>(_log, r, "physicalDisks");
        c->_logical = itemsOf<CorvelLogicalDisk>(_log, r, "logicalDisks");
        c->_identifyResult = intOr(r, "identifyResult", 0);
        c->_identifyDelayMs = intOr(r, "identifyDelayMs", 0);
        c->_readDelayMs = intOr(r, "readDelayMs", 0);
        c->_supportsVosk = r.value("supportsVoskCarrierAuthentication", false);
    }
    // A controller gone from the fixture stays, reported as removed with no
    // devices: the provider keeps pointers to it.
    for (auto &p : _controllers)
        if (std::find(seen.begin(), seen.end(), p.get()) == seen.end()) {
            json removed = {{"ControllerOperationalStatus", controllerOperationalRemoved}};
            p->_data.fields = makeFields(removed);
            p->_enclosures.clear();
            p->_physical.clear();
            p->_logical.clear();
        }
    for (auto &p : _controllers) {
        std::string dataText = p->_data.text();
        std::string diskText =
            joinedText(p->_enclosures) + "|" + joinedText(p->_physical) + "|" + joinedText(p->_logical);
        std::string setText;
        for (const auto &d : p->_physical)
            setText += d.getSerialNumber() + "/" + std::to_string(d.getEnclosureBoxNumber()) + ":" +
                       std::to_string(d.getBay()) + "\n";
        setText += "|" + std::to_string(p->_logical.size()) + "|" + std::to_string(p->_enclosures.size());
        if (dataText != p->_dataText)
            p->_dataCount++;
        if (diskText != p->_diskText)
            p->_diskCount++;
        if (setText != p->_diskSetText)
            p->_significantCount++;
        p->_dataText = dataText;
        p->_diskText = diskText;
        p->_diskSetText = setText;
    }
    _log.info("fixture %s read: %zu controllers", _fixture.c_str(), seen.size());
}

void InternalCorvelControllerMRA::journalIdentify(const CorvelController &c,
                                                  const std::vector<CorvelPhysicalDisk> &drives, uint32_t duration,
                                                  long long start, long long end, int result)
{
    json line = {{"controller", c._id}, {"duration", duration}, {"start", start}, {"end", end}, {"result", result}};
    json serials = json::array();
    for (const auto &d : drives)
        serials.push_back(d.getSerialNumber());
    line["drives"] = serials;
    std::string text = line.dump() + "\n";
    int fd = open(_journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        _log.error("cannot open identify journal %s: %s", _journal.c_str(), strerror(errno));
        return;
    }
    ssize_t n = write(fd, text.data(), text.size());
    (void)n;
    close(fd);
}

// ---- List functions -----------------------------------------------------------

namespace {

// The identity an item is matched by: a drive by its serial number, or by
// box and bay when it has none; a logical drive by its serial number; an
// enclosure by its box number and serial number, so that an enclosure
// replaced in the same box is one removed and one new.
std::string itemKey(const CorvelPhysicalDisk &d)
{
    std::string serial = d.getSerialNumber();
    if (!serial.empty())
        return "S" + serial;
    return "P" + std::to_string(d.getEnclosureBoxNumber()) + ":" + std::to_string(d.getBay());
}
std::string itemKey(const CorvelLogicalDisk &l)
{
    return l.getSerialNumber();
}
std::string itemKey(const CorvelEnclosure &e)
{
    return std::to_string(e.getEnclosureBoxNumber()) + "/" + e.getSerialNumber();
}

// The items of FROM that have no match in OTHER, in FROM's order.
template <class Item>
std::vector<Item> missingFrom(const std::vector<Item> &from, const std::vector<Item> &other)
{
    std::set<std::string> keys;
    for (const auto &o : other)
        keys.insert(itemKey(o));
    std::vector<Item> out;
    for (const auto &i : from)
        if (!keys.count(itemKey(i)))
            out.push_back(i);
    return out;
}

} // namespace

std::vector<CorvelEnclosure> findNewCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                 const std::vector<CorvelEnclosure> &current)
{
    return missingFrom(current, last);
}

std::vector<CorvelEnclosure> findRemovedCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                     const std::vector<CorvelEnclosure> &current)
{
    return missingFrom(last, current);
}

std::vector<CorvelLogicalDisk> findNewCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                     const std::vector<CorvelLogicalDisk> &current)
{
    return missingFrom(current, last);
}

std::vector<CorvelLogicalDisk> findRemovedCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                         const std::vector<CorvelLogicalDisk> &current)
{
    return missingFrom(last, current);
}

void findNewCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last, const std::vector<CorvelPhysicalDisk> &current,
                            std::vector<CorvelPhysicalDisk> &out)
{
    for (auto &d : missingFrom(current, last))
        out.push_back(d);
}

void findRemovedCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last,
                                const std::vector<CorvelPhysicalDisk> &current, std::vector<CorvelPhysicalDisk> &out)
{
    for (auto &d : missingFrom(last, current))
        out.push_back(d);
}

int findLogicalDiskInVector(const std::string &serial, const std::vector<CorvelLogicalDisk> &list)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].getSerialNumber() == serial)
            return static_cast<int>(i);
    return -1;
}

int findPhysicalDiskInVector(const std::string &serial, int enclosureBox, int bay,
                             const std::vector<CorvelPhysicalDisk> &list)
{
    for (size_t i = 0; i < list.size(); i++) {
        const auto &d = list[i];
        bool match = !serial.empty() ? d.getSerialNumber() == serial
                                     : d.getSerialNumber().empty() && d.getEnclosureBoxNumber() == enclosureBox &&
                                           d.getBay() == bay;
        if (match)
            return static_cast<int>(i);
    }
    return -1;
}

int findEnclosureInVector(uint32_t enclosureBox, const std::vector<CorvelEnclosure> &list)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].getEnclosureBoxNumber() == enclosureBox)
            return static_cast<int>(i);
    return -1;
}

bool isPortInPaths(const std::string &port, const std::vector<CorvelPhysicalPath> &paths)
{
    return std::any_of(paths.begin(), paths.end(), [&](const CorvelPhysicalPath &p) { return p.getPort() == port; });
}

void findNewCVPhysicalPaths(const std::vector<CorvelPhysicalPath> &last, const std::vector<CorvelPhysicalPath> &current,
                            std::vector<CorvelPhysicalPath> &added)
{
    for (const auto &p : current)
        if (!isPortInPaths(p.getPort(), last))
            added.push_back(p);
}

std::string pathsToPortStr(const std::vector<CorvelPhysicalPath> &paths)
{
    std::string s;
    for (const auto &p : paths)
        s += (s.empty() ? "" : ",") + p.getPort();
    return s;
}

std::string pathsToUserStr(const std::vector<CorvelPhysicalPath> &paths, int bay)
{
    std::string s;
    for (const auto &p : paths) {
        std::string one = "Port " + p.getPort() + " Box " + std::to_string(p.getEnclosureBoxNumber());
        if (bay != -1)
            one += " Bay " + std::to_string(bay);
        s += (s.empty() ? "" : ", ") + one;
    }
    return s;
}

// ---- Change masks and texts -------------------------------------------------

namespace {

// NAME reads alike in A and B: both unreadable, or equal values.
bool sameField(const CorvelFields &a, const CorvelFields &b, const char *name)
{
    const json *x = readable(a, name), *y = readable(b, name);
    if (!x || !y)
        return !x && !y;
    return *x == *y;
}

// A mask bit and the fields it stands for.
struct ChangeBit {
    uint32_t bit;
    std::vector<const char *> names;
};

uint32_t fieldMask(const CorvelFields &a, const CorvelFields &b, const std::vector<ChangeBit> &bits)
{
    uint32_t mask = 0;
    for (const auto &c : bits)
        for (const char *n : c.names)
            if (!sameField(a, b, n))
                mask |= c.bit;
    return mask;
}

bool samePaths(const std::vector<CorvelPhysicalPath> &a, const std::vector<CorvelPhysicalPath> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The mask of N against its match in LAST: NOTFOUND when none matches, else
// the differing fields and PATHSBIT when the last paths differ.
template <class Item>
uint32_t itemMask(const Item &n, const std::vector<Item> &last, unsigned &index, uint32_t notFound,
                  const std::vector<ChangeBit> &bits, uint32_t pathsBit)
{
    std::string key = itemKey(n);
    // The lists keep their order: the position INDEX holds on entry is tried
    // first, so a pass over a list stays linear.
    size_t hint = index < last.size() ? index : 0;
    for (size_t k = 0; k < last.size(); k++) {
        size_t i = (hint + k) % last.size();
        if (itemKey(last[i]) != key)
            continue;
        index = static_cast<unsigned>(i);
        uint32_t mask = fieldMask(n.fields, last[i].fields, bits);
        if (pathsBit && !samePaths(n.getLastAllPhysicalPaths(), last[i].getLastAllPhysicalPaths()))
            mask |= pathsBit;
        return mask;
    }
    return notFound;
}

// The text of CODE in TABLE, or "Unknown (code)".
std::string codeText(const std::map<int, const char *> &table, int code)
{
    auto it = table.find(code);
    return it != table.end() ? it->second : "Unknown (" + std::to_string(code) + ")";
}

} // namespace

uint32_t CorvelControllerData::compare(const CorvelControllerData &last) const
{
    static const std::vector<ChangeBit> bits = {
        {CVDataInstanceID, {"InstanceID"}},
        {CVDataPCISlotNumber, {"PCISlotNumber"}},
        {CVDataControllerSerialNumber, {"ControllerSerialNumber"}},
        {CVDataControllerAddress, {"ControllerAddress"}},
        {CVDataControllerType, {"ControllerType"}},
        {CVDataOpStatus, {"ControllerOperationalStatus"}},
        {CVDataFWVersion, {"FirmwareVersion"}},
        {CVDataManufacturer, {"Manufacturer"}},
        {CVDataModel, {"Model"}},
        {CVDataZPXSupported, {"ZPXSupportedType"}},
        {CVDataBatteryStatus, {"BatteryStatus"}},
        {CVDataCacheBoard, {"CacheBoardPresent"}},
        {CVDataCacheBattery, {"CacheHasBattery"}},
        {CVDataCacheState, {"CacheState"}},
        {CVDataCacheParityReadErrs, {"CacheParityReadErrors"}},
        {CVDataCacheParityWriteErrs, {"CacheParityWriteErrors"}},
        {CVDataCacheReadPercent, {"CacheReadPercent"}},
        {CVDataCacheWritePercent, {"CacheWritePercent"}},
        {CVDataCacheSerialNumber, {"CacheSerialNumber"}},
        {CVDataCacheSize, {"CacheSizeInBytes"}},
        {CVDataRebuildPriority, {"RebuildPriority"}},
        {CVDataExpandPriority, {"ExpandPriority"}},
        {CVDataNumberOfSASPorts, {"NumberOfSASPorts"}},
        {CVDataCacheStatus, {"CacheStatus", "NumberOfSCSIBuses"}},
        {CVDataStatus, {"ControllerStatus"}},
        {CVDataEncryptSelfTest, {"EncryptionSelfTestStatus"}},
        {CVDataEncryptCSPNvram, {"EncryptionCSPNvramStatus"}},
        {CVDataEncryptRTCSram, {"EncryptionRTCSramStatus"}},
    };
    return fieldMask(fields, last.fields, bits);
}

std::string CorvelControllerData::operationalStatusToStr(int status)
{
    return codeText({{0, "Unknown"}, {1, "OK"}, {2, "Degraded"}, {3, "Error"}, {4, "Removed"}}, status);
}

std::string CorvelControllerData::zpxToStr(int code)
{
    return codeText({{0, "Unknown"}, {1, "Not supported"}, {2, "Supported"}}, code);
}

std::string CorvelControllerData::batteryStatusToStr(int status)
{
    return codeText({{0, "Unknown"}, {1, "OK"}, {2, "Failed"}, {3, "Not fully charged"}, {4, "Not present"}},
                    status);
}

std::string CorvelControllerData::presenceToStr(int code)
{
    return codeText({{0, "Unknown"}, {1, "Present"}, {2, "Absent"}}, code);
}

std::string CorvelControllerData::cacheStatusToStr(int status)
{
    return codeText({{0, "Unknown"},
                     {1, "OK"},
                     {2, "Temporarily disabled"},
                     {3, "Permanently disabled"},
                     {4, "Not configured"}},
                    status);
}

std::string CorvelControllerData::cacheStateToStr(int state)
{
    return "Cache state " + std::to_string(state);
}

std::string CorvelControllerData::priorityToStr(int priority)
{
    return codeText({{0, "Unknown"}, {1, "Low"}, {2, "Medium"}, {3, "High"}}, priority);
}

uint32_t CorvelEnclosure::compare(const std::vector<CorvelEnclosure> &last, unsigned &index) const
{
    static const std::vector<ChangeBit> bits = {
        {CVEnclosureOverallStatusChanged, {"OverallStatus"}},
        {CVEnclosureFanStatusChanged, {"FanStatus"}},
        {CVEnclosurePowerSupplyStatusChanged, {"PowerSupplyStatus"}},
        {CVEnclosureTempSensorStatusChanged, {"TempSensorStatus"}},
        {CVEnclosureBoxNumberChanged, {"BoxNumber"}},
        {CVEnclosureCVPortsChanged, {"Ports"}},
        {CVEnclosureBoxIndexChanged, {"EnclosureBoxNumber"}},
    };
    return itemMask(*this, last, index, CVEnclosureNotFound, bits, CVEnclosureCVPathsChanged);
}

std::string CorvelEnclosure::OverallStatusToStr(int status)
{
    return codeText({{0, "Unknown"}, {2, "OK"}, {3, "Degraded"}, {6, "Error"}}, status);
}

std::string CorvelEnclosure::FanStatusToStr(int status)
{
    return codeText({{32768, "Not detected"}, {32769, "OK"}, {32770, "Degraded"}, {32771, "Failed"}}, status);
}

std::string CorvelEnclosure::PowerSupplyStatusToStr(int status)
{
    return codeText(
        {{32772, "Not detected"}, {32773, "Non-redundant"}, {32774, "Redundant"}, {32775, "Redundant, degraded"}},
        status);
}

std::string CorvelEnclosure::TempSensorStatusToStr(int status)
{
    return codeText({{32776, "Not detected"}, {32777, "OK"}, {32778, "Warning"}, {32779, "Critical"}}, status);
}

uint32_t CorvelPhysicalDisk::compare(const std::vector<CorvelPhysicalDisk> &last, unsigned &index) const
{
    static const std::vector<ChangeBit> bits = {
        {CVPhysicalDiskBoxChange, {"EnclosureBoxNumber"}},
        {CVPhysicalDiskBayChange, {"Bay"}},
        {CVPhysicalDiskPortChange, {"Port"}},
        {CVPhysicalDiskStatusChange, {"Status"}},
        {CVPhysicalDiskConfigChange, {"Configuration"}},
        {CVPhysicalDiskMNPDataChange, {"DiskStats"}},
        {CVPhysicalDiskRemainingChange, {"RemainingBlocks"}},
        {CVPhysicalDiskActiveSpareChange, {"IsActiveSpare"}},
        {CVPhysicalDiskSSDStatusChange, {"SSDWearStatus"}},
    };
    return itemMask(*this, last, index, CVPhysicalDiskNotFound, bits, CVPhysicalDiskPathsChange);
}

std::string CorvelPhysicalDisk::diskStatusToStr(int status)
{
    return codeText({{0, "Unknown"},
                     {1, "OK"},
                     {2, "Predictive failure"},
                     {3, "Error"},
                     {4, "All paths failed"},
                     {32768, "Queued for secure erase"},
                     {32769, "Erase in progress"},
                     {32770, "Erase completed"},
                     {32771, "Physical path in error"},
                     {32772, "Transient data drive"},
                     {32773, "Rebuild"},
                     {32774, "SSD wear-out"},
                     {32775, "Not authenticated"}},
                    status);
}

std::string CorvelPhysicalDisk::SSDWearStatusToStr(int status)
{
    return codeText({{0, "Unknown"},
                     {1, "OK"},
                     {2, "56 day threshold"},
                     {3, "5 percent threshold"},
                     {4, "2 percent threshold"},
                     {5, "Wear-out"}},
                    status);
}

std::string CorvelPhysicalDisk::diskLastFailureReasonToStr(int reason)
{
    if (reason == 0)
        return "None";
    return "Failure reason " + std::to_string(reason);
}

uint32_t CorvelLogicalDisk::compare(const std::vector<CorvelLogicalDisk> &last, unsigned &index) const
{
    static const std::vector<ChangeBit> bits = {
        {CVTotalBlocksChanged, {"TotalBlocks"}},
        {CVLogicalDriveLabelChanged, {"DriveLabel"}},
        {CVLogicalToleranceChanged, {"Tolerance"}},
        {CVLogicalStatusChanged, {"Status"}},
        {CVLogicalAcceleratorChanged, {"Accelerator"}},
        {CVConsumedPhysicalBytesChanged, {"ConsumedPhysicalBytes"}},
        {CVDeleteableChanged, {"Deleteable"}},
    };
    return itemMask(*this, last, index, CVLogicalDiskNotFound, bits, 0);
}
