// The records of the data library and their getters.
#include "CorvelMRAImpl.h"

#include <algorithm>
#include <sstream>

using namespace corvelmra;

// The reader leaves s alone on failure, so a missing, null, unavailable or wrongly typed value
// gives "". A caller that must tell these from an empty text has to ask the fields directly.
std::string CorvelItem::textField(const char *name) const
{
    std::string s;
    fields.readText(name, s);
    return s;
}

// 0 stands for both a real zero and an unreadable value.
long long CorvelItem::intField(const char *name) const
{
    long long v = 0;
    fields.readInt(name, v);
    return v;
}

bool CorvelItem::boolField(const char *name) const
{
    bool b = false;
    // A flag that cannot be read counts as false.
    return fields.readBool(name, b) && b;
}

int CorvelPhysicalDisk::getEncryptionStatus(uint16_t &out) const
{
    // Needs no start value, because it is read only after readInt has succeeded. OUT stays
    // untouched on failure, so check the status first.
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

// Compares the full record text, so a difference in any member makes two paths unequal, including
// ones that have no getter here. The order of the members does not matter.
bool CorvelPhysicalPath::operator==(const CorvelPhysicalPath &o) const
{
    return fields.text() == o.fields.text();
}

int CorvelPhysicalDisk::getDiskStats(CorvelDiskStats &out) const
{
    std::vector<long long> v;
    // The values are taken by position, so a list of 22 or 24 entries is refused as a whole and
    // OUT is left alone.
    if (!fields.readIntArray("DiskStats", v) || v.size() != 23)
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    for (size_t i = 0; i < v.size(); i++)
        out.counters[i] = static_cast<uint64_t>(v[i]);
    return MRA_STATUS_SUCCESS;
}

CorvelDiskStats CorvelPhysicalDisk::getDiskStatistics() const
{
    CorvelDiskStats s;
    // getDiskStats writes nothing when it fails, so the counters are filled here. UINT64_MAX marks
    // them as unknown, because 0 is a valid count.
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

// ReplacedDiskIDs is a flat list of pairs, spare first and replaced disk second. With [3, 10, 4,
// 11], spare 4 gives 11. An ID in second place is not taken for a spare, as k moves by two.
DiskIDType CorvelLogicalDisk::getReplacedDiskID(DiskIDType spareID) const
{
    std::vector<long long> pairs;
    fields.readIntArray("ReplacedDiskIDs", pairs);
    // The test on k + 1 passes over an odd last entry and also copes with an empty list.
    for (size_t k = 0; k + 1 < pairs.size(); k += 2)
        if (pairs[k] == static_cast<long long>(spareID))
            return static_cast<DiskIDType>(pairs[k + 1]);
    // -1 converted to DiskIDType means no replaced disk; compare with the same cast.
    return static_cast<DiskIDType>(-1);
}

std::vector<CorvelPhysicalDisk>
CorvelLogicalDisk::logicalToAllPhysicals(const std::vector<CorvelPhysicalDisk> &allDisks) const
{
    std::vector<std::string> members;
    fields.readTextArray("Members", members);
    std::vector<CorvelPhysicalDisk> out;
    // The result follows the order of allDisks, not that of Members, and a member with no drive
    // there is silently left out. Drives without a serial number are skipped, or an empty text in
    // Members would match them all.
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
    // The value is used directly as an index, so both ends are checked first: 5 gives "RAID 5",
    // while -1 and 14 give "Unknown". A new name must go in at the position of its value.
    if (tolerance < 0 || tolerance >= static_cast<int>(sizeof names / sizeof names[0]))
        return "Unknown";
    return names[tolerance];
}

namespace {
// An unreadable list gives the same empty result as a list with no drives.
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
    // "Other" is shown as "Unconfigured"; values outside these three cases fall to "Unknown".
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
        // Unlisted values from 32768 up keep their number in the text, so 32770 gives "Vendor
        // status 32770". Lower unlisted ones lose it.
        return status >= 32768 ? "Vendor status " + std::to_string(status) : "Unknown";
    }
}

int CorvelControllerData::readNumber(const char *name, unsigned long long &out) const
{
    unsigned long long u;
    // Reads through readUnsigned, so a negative number in the fixture is reported as not
    // available.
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
    // Shorter lists are accepted and padded below: [1, 2] gives 1, 2 and six zeros, and an empty
    // list gives eight zeros. Nine entries are refused, since OUT has room for eight.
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
    // Filled and range-checked before OUT is touched, so a bad entry in the middle leaves no
    // half-written location.
    uint8_t bytes[8];
    for (size_t i = 0; i < 8; i++) {
        if (v[i] < 0 || v[i] > 255)
            return MRA_STATUS_DATA_NOT_AVAILABLE;
        bytes[i] = static_cast<uint8_t>(v[i]);
    }
    // Copies sizeof out bytes, so physloc_t must be plain data of at most eight bytes. The bytes
    // keep the order of the list, with no conversion to the host's byte order.
    memcpy(&out, bytes, sizeof out);
    return MRA_STATUS_SUCCESS;
}

int CorvelControllerData::getPCIInfo(CorvelControllerPCIInfo &out) const
{
    const json *v = readable(fields, "PCIInfo");
    if (!v || !v->is_object())
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    // Wrapping the nested object gives it the same typed reads as a record, including an
    // "unavailable" list of its own.
    CorvelFields pci = makeFields(*v);
    long long boardID, domain, bus, device, function;
    // All five parts are required. They go into locals first, so one missing part leaves OUT as it
    // was.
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
    // An empty port list is a success; only a missing or wrongly typed one is reported as not
    // available, and then OUT keeps its contents.
    return fields.readTextArray("Ports", out) ? MRA_STATUS_SUCCESS : MRA_STATUS_DATA_NOT_AVAILABLE;
}
