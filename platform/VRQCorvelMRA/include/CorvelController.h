// libVRQCorvelMRA: the controllers, their snapshots and the list compares.
//
// The controllers, their enclosures, physical and logical drives, paths and
// statistics are read from a JSON fixture, <root>/sim/corvel/controllers.json
// (setting "CorvelFixture" overrides the file). The file is read again
// whenever it changed (modification time, size or inode) at the next fresh
// read or counter query; the CorvelController objects stay the same across
// reloads (matched by their "id"), so pointers to them stay valid.
//
// Fixture:
//   {"controllers": [{"id": "A",
//                     "data": {"ControllerSerialNumber": "P1", ...},
//                     "enclosures": [{...}], "physicalDisks": [{...}],
//                     "logicalDisks": [{...}],
//                     "identifyResult": 0, "identifyDelayMs": 0,
//                     "readDelayMs": 0}]}
// Every record is an object whose member names are the getters' names
// without "get" ("ControllerSerialNumber", "EnclosureBoxNumber", ...). A
// member that is absent, or named in the record's "unavailable" list, cannot
// be read: a controller-data getter answers MRA_STATUS_DATA_NOT_AVAILABLE and
// leaves its argument as it was; an item getter answers the empty text or 0.
// A record or value of the wrong JSON type is logged and treated as absent.
//
// The compares of the change monitor name the fields behind each mask bit;
// a few have no getter and are only compared: "InstanceID",
// "ControllerAddress", "ControllerType", "EncryptionRTCSramStatus" (controller
// data), "Port" (drive), "Accelerator", "ConsumedPhysicalBytes" and
// "Deleteable" (logical drive). A field differs when its JSON value differs
// or when it can be read in one record and not in the other. A test drives a
// sequence of states by replacing the file between passes.
//
// Identify requests are appended to <root>/sim/corvel/identify.jsonl, one
// JSON line each: controller id, drive serial numbers, duration, start and
// end (CLOCK_MONOTONIC, microseconds) and result.
#ifndef VRQ_CORVELCONTROLLER_H
#define VRQ_CORVELCONTROLLER_H

#include "CorvelRecords.h"
#include "Logger.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class InternalCorvelControllerMRA;

// One controller: its fresh data (from the fixture as last read) and the
// snapshots the provider stored.
class CorvelController {
public:
    CorvelController(InternalCorvelControllerMRA &owner, const std::string &id);

    const std::string &getFixtureID() const { return _id; }

    CorvelControllerData getCVData();
    std::vector<CorvelEnclosure> getAllEnclosures();
    std::vector<CorvelPhysicalDisk> getAllPhysicalDisks();
    std::vector<CorvelLogicalDisk> getAllLogicalDisks();
    // The fresh lists without a copy; valid until the next fresh read.
    const std::vector<CorvelPhysicalDisk> &freshPhysicalDisks();
    const std::vector<CorvelLogicalDisk> &freshLogicalDisks();

    void getLastCVData(CorvelControllerData &out) const { out = _lastData; }
    void setLastCVData(const CorvelControllerData &d) { _lastData = d; }
    std::vector<CorvelEnclosure> getLastAllEnclosures() const { return _lastEnclosures; }
    void setLastAllEnclosures(const std::vector<CorvelEnclosure> &l) { _lastEnclosures = l; }
    std::vector<CorvelPhysicalDisk> getLastAllPhysicalDisks() const { return _lastPhysical; }
    void setLastAllPhysicalDisks(const std::vector<CorvelPhysicalDisk> &l);
    // The stored snapshots without a copy; valid until the next set.
    const CorvelControllerData &lastCVData() const { return _lastData; }
    const std::vector<CorvelPhysicalDisk> &lastAllPhysicalDisks() const { return _lastPhysical; }
    // findPhysicalDiskInVector over the last physical-drive snapshot, through
    // an index kept with it.
    int findLastPhysicalDisk(const std::string &serial, int enclosureBox, int bay) const;
    void getLastLogicalDisks(std::vector<CorvelLogicalDisk> &out) const { out = _lastLogical; }
    // The last logical-drive snapshot without a copy; valid until the next set.
    const std::vector<CorvelLogicalDisk> &lastLogicalDisks() const { return _lastLogical; }
    void setLastLogicalDisks(const std::vector<CorvelLogicalDisk> &l);
    // findLogicalDiskInVector over the last logical-drive snapshot, through
    // an index kept with it.
    int findLastLogicalDisk(const std::string &serial) const;

    unsigned getControllerDataCount();
    unsigned getDiskVectorCount();
    unsigned getPossibleSignificantDiskVectorChangeCount();
    unsigned getConsumedControllerDataCount() const { return _consumedData; }
    void setConsumedControllerDataCount(unsigned n) { _consumedData = n; }
    unsigned getConsumedDiskVectorCount() const { return _consumedDisk; }
    void setConsumedDiskVectorCount(unsigned n) { _consumedDisk = n; }
    unsigned getConsumedPossibleSignificantDiskVectorChangeCount() const { return _consumedSignificant; }
    void setConsumedPossibleSignificantDiskVectorChangeCount(unsigned n) { _consumedSignificant = n; }

    // Make DRIVES (or all drives) identify themselves for DURATION; the
    // fixture's "identifyResult" (0 unless set) is the answer; journalled.
    int identifyPhysicalDisks(std::vector<CorvelPhysicalDisk> drives, uint32_t duration);
    int identifyAllPhysicalDisks(uint32_t duration);

    bool getSupportsVoskCarrierAuthentication();

private:
    friend class InternalCorvelControllerMRA;
    InternalCorvelControllerMRA &_owner;
    std::string _id;
    // Fresh data, replaced by the owner on reload.
    CorvelControllerData _data;
    std::vector<CorvelEnclosure> _enclosures;
    std::vector<CorvelPhysicalDisk> _physical;
    std::vector<CorvelLogicalDisk> _logical;
    std::string _dataText, _diskText, _diskSetText;
    unsigned _dataCount = 0, _diskCount = 0, _significantCount = 0;
    long long _identifyResult = 0, _identifyDelayMs = 0, _readDelayMs = 0;
    bool _supportsVosk = false;
    // Snapshots stored by the provider.
    CorvelControllerData _lastData;
    std::vector<CorvelEnclosure> _lastEnclosures;
    std::vector<CorvelPhysicalDisk> _lastPhysical;
    // First index of each serial number, and of each box and bay of the
    // drives without one, in _lastPhysical.
    std::map<std::string, int> _lastBySerial;
    std::map<std::pair<int, int>, int> _lastByPlace;
    std::vector<CorvelLogicalDisk> _lastLogical;
    std::map<std::string, int> _lastLogicalBySerial;
    unsigned _consumedData = 0, _consumedDisk = 0, _consumedSignificant = 0;
};

// The controller enumerator.
class InternalCorvelControllerMRA {
public:
    explicit InternalCorvelControllerMRA(Logger &log);
    virtual ~InternalCorvelControllerMRA();
    InternalCorvelControllerMRA(const InternalCorvelControllerMRA &) = delete;
    InternalCorvelControllerMRA &operator=(const InternalCorvelControllerMRA &) = delete;

    CorvelController *getFirstData();
    CorvelController *getNextData(CorvelController *current);

    // Reads the fixture again when it changed. Called by every fresh read.
    void refresh();

private:
    friend class CorvelController;
    void load();
    void journalIdentify(const CorvelController &c, const std::vector<CorvelPhysicalDisk> &drives, uint32_t duration,
                         long long start, long long end, int result);

    Logger _log;
    std::string _fixture;
    std::string _journal;
    struct Stamp {
        long long mtimeNs = -1, size = -1, ino = -1;
        bool operator==(const Stamp &o) const { return mtimeNs == o.mtimeNs && size == o.size && ino == o.ino; }
    } _stamp;
    std::vector<std::unique_ptr<CorvelController>> _controllers;
};

InternalCorvelControllerMRA *internalCorvelControllerMRAFactory(Logger &log);

// The items of CURRENT missing from LAST (new) and of LAST missing from
// CURRENT (removed). Drives match by serial number, or, when both serial
// numbers are empty, by box and bay; logical drives by serial number;
// enclosures by box number and serial number.
std::vector<CorvelEnclosure> findNewCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                 const std::vector<CorvelEnclosure> &current);
std::vector<CorvelEnclosure> findRemovedCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                     const std::vector<CorvelEnclosure> &current);
std::vector<CorvelLogicalDisk> findNewCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                     const std::vector<CorvelLogicalDisk> &current);
std::vector<CorvelLogicalDisk> findRemovedCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                         const std::vector<CorvelLogicalDisk> &current);
void findNewCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last, const std::vector<CorvelPhysicalDisk> &current,
                            std::vector<CorvelPhysicalDisk> &out);
void findRemovedCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last,
                                const std::vector<CorvelPhysicalDisk> &current, std::vector<CorvelPhysicalDisk> &out);

int findLogicalDiskInVector(const std::string &serial, const std::vector<CorvelLogicalDisk> &list);
int findPhysicalDiskInVector(const std::string &serial, int enclosureBox, int bay,
                             const std::vector<CorvelPhysicalDisk> &list);
int findEnclosureInVector(uint32_t enclosureBox, const std::vector<CorvelEnclosure> &list);
bool isPortInPaths(const std::string &port, const std::vector<CorvelPhysicalPath> &paths);
// The paths of CURRENT whose port is not among the ports of LAST, appended
// to ADDED in CURRENT's order.
void findNewCVPhysicalPaths(const std::vector<CorvelPhysicalPath> &last, const std::vector<CorvelPhysicalPath> &current,
                            std::vector<CorvelPhysicalPath> &added);
// "1I" style port names of the paths, joined by ",".
std::string pathsToPortStr(const std::vector<CorvelPhysicalPath> &paths);
// "Port 1I Box 1 Bay 3" per path (without the bay when BAY is -1), joined by ", ".
std::string pathsToUserStr(const std::vector<CorvelPhysicalPath> &paths, int bay);

#endif
