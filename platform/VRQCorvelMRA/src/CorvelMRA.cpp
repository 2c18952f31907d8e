// The controllers of the data library: their snapshots, the enumerator and
// the reading of the fixture.
#include "CorvelMRAImpl.h"

#include "VRQSettings.h"
#include "vesk_util.h"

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

using namespace corvelmra;

namespace {

// The monotonic clock does not jump when the system time is set, so the difference of two readings
// is a true duration. The values are not times of day. 5 s and 250000000 ns give 5250000.
long long monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void sleepMs(long long ms)
{
    // Zero and negative delays return at once, and a longer one is cut to a minute: 90000 sleeps
    // 60000 ms.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 60000LL)));
}

} // namespace

// ---- Controller -------------------------------------------------------------

CorvelController::CorvelController(InternalCorvelControllerMRA &owner, const std::string &id) : _owner(owner), _id(id)
{
}

// The refresh comes first so that a delay just loaded already applies to this call. The sleep then
// holds back data that is already read; this call does not look at the fixture again afterwards.
CorvelControllerData CorvelController::getCVData()
{
    _owner.refresh();
    sleepMs(_readDelayMs);
    return _data;
}

// The refresh may reload the whole fixture, and with it the other controllers too. The caller gets
// a copy that later reloads leave alone.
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

// Saves the copy getAllPhysicalDisks makes, but the reference leads to the live list. A later call
// that refreshes, on this or another controller, may replace its elements, so keep no element
// references or iterators across such calls.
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

// The number means something only in comparison with an earlier one: a difference says that the
// controller's own data changed. Refreshing first lets a change already in the file count.
unsigned CorvelController::getControllerDataCount()
{
    _owner.refresh();
    return _dataCount;
}

// Goes up when the text of an enclosure, physical drive or logical drive changes, or their order
// does.
unsigned CorvelController::getDiskVectorCount()
{
    _owner.refresh();
    return _diskCount;
}

// Goes up only for the narrower changes load() collects in setText, such as a drive that was moved
// or swapped.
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
    // The two indexes hold positions in _lastPhysical, so list and indexes must be replaced
    // together.
    _lastPhysical = l;
    _lastBySerial.clear();
    _lastByPlace.clear();
    for (size_t i = 0; i < l.size(); i++) {
        std::string serial = l[i].getSerialNumber();
        // A drive goes into one index only, as the matching rule of findPhysicalDiskInVector
        // demands. emplace leaves an existing key alone, so the first of equal drives wins.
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

// The index refers to the list last given to setLastLogicalDisks, not to the current one, and
// there is no refresh. The result equals that of findLogicalDiskInVector on that list, without the
// walk.
int CorvelController::findLastLogicalDisk(const std::string &serial) const
{
    auto it = _lastLogicalBySerial.find(serial);
    return it == _lastLogicalBySerial.end() ? -1 : it->second;
}

int CorvelController::findLastPhysicalDisk(const std::string &serial, int enclosureBox, int bay) const
{
    // A serial number that is not found ends the search with no fallback to the place. A different
    // drive in the same bay thus counts as unknown instead of being taken for its predecessor.
    if (!serial.empty()) {
        auto it = _lastBySerial.find(serial);
        return it == _lastBySerial.end() ? -1 : it->second;
    }
    auto it = _lastByPlace.find(std::make_pair(enclosureBox, bay));
    return it == _lastByPlace.end() ? -1 : it->second;
}

// Simulates the request: it waits the configured delay, returns the configured result and writes a
// journal line. DRIVES is taken by value, so the refresh below can replace the controller's own
// list without touching it.
int CorvelController::identifyPhysicalDisks(std::vector<CorvelPhysicalDisk> drives, uint32_t duration)
{
    _owner.refresh();
    _owner._log.info("identifyPhysicalDisks start: %zu drives for %u", drives.size(), duration);
    // Taken after the refresh, so that reading the fixture does not count towards the journalled
    // time.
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
    // The fixture path must be set before refresh(), which reads it at once. The first load thus
    // happens in the constructor.
    _log.appendLogSource(":CorvelMRA");
    _fixture = VRQ::VRQSettings::get("CorvelFixture", vesk_path("/sim/corvel/controllers.json"));
    _journal = VRQ::VRQSettings::get("CorvelIdentifyJournal", vesk_path("/sim/corvel/identify.jsonl"));
    refresh();
}

InternalCorvelControllerMRA::~InternalCorvelControllerMRA() = default;

InternalCorvelControllerMRA *internalCorvelControllerMRAFactory(Logger &log)
{
    // Nothing here keeps the pointer, so deleting the object is up to the caller.
    return new InternalCorvelControllerMRA(log);
}

CorvelController *InternalCorvelControllerMRA::getFirstData()
{
    refresh();
    return _controllers.empty() ? nullptr : _controllers.front().get();
}

// Does not refresh, so walking on from getFirstData works on one state of the list. Null after the
// last controller and for a pointer that is not in the list.
CorvelController *InternalCorvelControllerMRA::getNextData(CorvelController *current)
{
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < _controllers.size(); i++)
        if (_controllers[i].get() == current)
            return _controllers[i + 1].get();
    return nullptr;
}

void InternalCorvelControllerMRA::refresh()
{
    struct stat st {};
    Stamp now;
    // When stat fails, the stamp keeps its default value. A fixture that disappears therefore
    // counts as a change, and is loaded as missing once instead of on each call.
    if (stat(_fixture.c_str(), &st) == 0)
        now = {static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
               static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino)};
    // Time, size and inode are compared together: a file moved into place with the same time and
    // size still differs by its inode.
    if (now == _stamp)
        return;
    // Stored before the load, whatever its outcome, so a broken file is parsed and logged once and
    // not again on each getter call. A write that lands between stat and load changes the stamp
    // and leads to another load.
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

// Item must have both fields and _paths. A record without "Paths" simply gets an empty path list,
// since recordsOf logs nothing for an absent member.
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

// A value of another type, such as "5" or 5.0, gives DEF just like a missing one.
long long intOr(const json &obj, const char *name, long long def)
{
    auto it = obj.find(name);
    return it != obj.end() && it->is_number_integer() ? it->get<long long>() : def;
}

template <class Item>
std::string joinedText(const std::vector<Item> &items)
{
    // The order of the items goes into the text, so a mere reordering in the fixture counts as a
    // change of the disk lists.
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
    // A file that cannot be opened is treated as an empty fixture, so the known controllers are
    // marked as removed further down. A file that opens but does not parse leaves the old data
    // standing.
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
    // Valid JSON of another kind, such as [], is handled like a parse error.
    if (!doc.is_object()) {
        _log.error("fixture %s is not an object; previous data kept", _fixture.c_str());
        return;
    }
    std::vector<CorvelController *> seen;
    std::vector<json> recs = recordsOf(_log, doc, "controllers");
    for (size_t k = 0; k < recs.size(); k++) {
        const json &r = recs[k];
        // Without a text id the position among the object records serves: the third gets "2". Such
        // a controller is tied to its place, so inserting a record before it shifts its identity.
        std::string id = r.contains("id") && r["id"].is_string() ? r["id"].get<std::string>() : std::to_string(k);
        CorvelController *c = nullptr;
        // An existing controller is refilled, not replaced. This keeps the caller's pointers valid
        // and preserves the counters and the lists set as last seen.
        for (auto &p : _controllers)
            if (p->_id == id)
                c = p.get();
        if (!c) {
            // The list holds pointers, so its growth does not move the controllers themselves.
            _controllers.emplace_back(new CorvelController(*this, id));
            c = _controllers.back().get();
        }
        // Ids made from positions can clash with given ones too: if the first record has id "1"
        // and the second has none, the second also becomes "1" and is ignored.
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
            // Only the status survives; the other data fields are dropped. If the id appears in
            // the fixture again, the same object is filled anew.
            json removed = {{"ControllerOperationalStatus", controllerOperationalRemoved}};
            p->_data.fields = makeFields(removed);
            p->_enclosures.clear();
            p->_physical.clear();
            p->_logical.clear();
        }
    // Must run after the removal step, so that a controller's disappearance moves its counters as
    // well. Later loads in which it is still gone give the same texts and leave them alone.
    for (auto &p : _controllers) {
        std::string dataText = p->_data.text();
        std::string diskText =
            joinedText(p->_enclosures) + "|" + joinedText(p->_physical) + "|" + joinedText(p->_logical);
        // Holds only what identifies the drives, plus the number of logical drives and enclosures.
        // Drive X1 in box 1, bay 3 with two logical drives and one enclosure gives "X1/1:3", a
        // newline and "|2|1". A changed drive status moves _diskCount but not _significantCount.
        std::string setText;
        for (const auto &d : p->_physical)
            setText += d.getSerialNumber() + "/" + std::to_string(d.getEnclosureBoxNumber()) + ":" +
                       std::to_string(d.getBay()) + "\n";
        setText += "|" + std::to_string(p->_logical.size()) + "|" + std::to_string(p->_enclosures.size());
        // A counter rises by at most one per load, however many fields changed, so its difference
        // is not a number of changes.
        if (dataText != p->_dataText)
            p->_dataCount++;
        if (diskText != p->_diskText)
            p->_diskCount++;
        if (setText != p->_diskSetText)
            p->_significantCount++;
        // Saved only after the three comparisons; earlier, the texts would be compared with
        // themselves and no change would be seen.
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
    // dump() without indentation writes no line breaks and escapes those inside strings, so one
    // request is exactly one line of the journal.
    std::string text = line.dump() + "\n";
    // O_APPEND sends the write to the end of the file even when another process has added to it.
    // O_NOFOLLOW makes the open fail when the journal's last path component is a symbolic link,
    // and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int fd = open(_journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A failure here is only logged; the result that identifyPhysicalDisks returns stays the same.
    if (fd < 0) {
        _log.error("cannot open identify journal %s: %s", _journal.c_str(), strerror(errno));
        return;
    }
    ssize_t n = write(fd, text.data(), text.size());
    (void)n;
    close(fd);
}
