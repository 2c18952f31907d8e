// The pass of the controller change monitor, shared by the first run, the
// senders and the entry (ChangeMonitor.cpp) and the diffs
// (ChangeMonitorDiffs.cpp). Internal to those two files.
#ifndef VRQCORVEL_CHANGEMONITORPASS_H
#define VRQCORVEL_CHANGEMONITORPASS_H

#include "VRQ_CVArrayController.h"

#include "VRQ_CorvelCntlrIndication.h"
#include "VRQ_CorvelDiskDriveIndication.h"
#include "VRQ_CorvelIndication.h"
#include "VRQ_CorvelStorageEnclosureIndication.h"
#include "VRQ_CorvelStorageEnclosureTempIndication.h"
#include "VRQ_CorvelStorageVolumeIndication.h"

#include <string>
#include <vector>

namespace VRQ {
namespace changemonitor {

using D = CorvelControllerData;
using GeneralAlert = VRQ_CorvelIndication;
using StatusAlert = VRQ_CorvelCntlrIndication;
using DriveAlert = VRQ_CorvelDiskDriveIndication;
using VolumeAlert = VRQ_CorvelStorageVolumeIndication;
using EnclosureAlert = VRQ_CorvelStorageEnclosureIndication;
using TempAlert = VRQ_CorvelStorageEnclosureTempIndication;

template <class T, int (D::*Get)(T &) const>
bool readNumber(const D &d, long long &out)
{
    T v{};
    if ((d.*Get)(v) != 0)
        return false;
    out = static_cast<long long>(v);
    return true;
}

template <int (D::*Get)(std::string &) const>
std::string readText(const D &d)
{
    std::string s;
    return (d.*Get)(s) == 0 ? s : std::string();
}

// A number of D, 0 when it cannot be read.
template <class T, int (D::*Get)(T &) const>
long long numberOr0(const D &d)
{
    long long v = 0;
    readNumber<T, Get>(d, v);
    return v;
}

// The texts and numbers of a controller record that its alerts carry.
struct ControllerTexts {
    std::string serialNumber, firmwareVersion, location, manufacturer, model, cacheSerialNumber;
    uint16_t cacheState = 0;
    int slot = 0;
    uint32_t cacheSize = 0;
};

ControllerTexts controllerTexts(const D &d, const std::string &serialNumber);

// The event of a drive status, first run or diff; 0 none.
int driveStatusEvent(int status, bool diff);
int wearEvent(int wear);

// A logical drive's status: the operational status it reads as, the
// extended status and the event. OLD is the previous status (the diff) or
// -1 (first run: the status itself takes the place of OLD).
struct VolumeState {
    std::vector<int> opStatus;
    int extendedStatus = 0, event = 0;
};

VolumeState volumeState(int n, int old);

// One call of the monitor: its inputs, the snapshot it reads and its alerts.
class ChangeMonitorPass {
public:
    ChangeMonitorPass(Logger &log, const std::string &nameSpace, int id, CorvelController *cv, bool enabled,
                      const CmpiCpp::CmpiContext &context, ControllerChanges &changes)
        : _log(log), _nameSpace(nameSpace), _id(id), _cv(cv), _enabled(enabled), _context(context), _ch(changes)
    {
    }

    void firstRun();
    void controllerDiff();
    void diskVectorStep();

    std::string controllerSerialNumber;
    D lastCVData;

private:
    void firstRunEnclosures();
    void firstRunLogical();
    void firstRunPhysical();
    void enclosureDiff();
    void physicalDiff();
    void logicalDiff();

    std::string text(const CmpiCpp::CmpiObjectPath &p) const { return p.str(); }
    void sendLine(int event) const { _log.info("Send Indication %d", event); }
    void sendGeneral(int event, const ControllerTexts &t, const char *failure);
    void sendStatus(int event, const ControllerTexts &t, const char *failure);
    void sendDrive(int event, uint16_t oldStatus, uint16_t newStatus, const CorvelPhysicalDisk &d,
                   const char *failure);
    void sendVolume(const CorvelLogicalDisk &v, const VolumeState &s, const std::vector<int> &oldOp,
                    const char *failure, const CorvelLogicalDisk &pathOf);
    void sendEnclosure(int event, const CorvelEnclosure &e);
    void sendTemperature(int event, const CorvelEnclosure &e);

    Logger &_log;
    const std::string &_nameSpace;
    const int _id;
    CorvelController *const _cv;
    const bool _enabled;
    const CmpiCpp::CmpiContext &_context;
    ControllerChanges &_ch;
};

} // namespace changemonitor
} // namespace VRQ

#endif
