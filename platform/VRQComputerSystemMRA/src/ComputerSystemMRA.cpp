/*
 * Builds the system, blade and LED records from the SMBIOS image, a stored hypervisor version
 * listing and the fixture file. A system read needs the SMBIOS system record; the chassis record
 * and the version listing may be missing, which leaves their fields unset. Records are assembled
 * in a local object and copied to the caller at the end, so a failed step leaves the caller's
 * record unchanged. Blade and LED walks keep their position in the object, and the factories
 * decide from the fixture whether a data source exists at all.
 */
#include "ComputerSystemMRA.h"

#include "BaseServerFixture.h"
#include "smbios_vmw.h"
#include "vesk_util.h"

#include <cstring>
#include <sstream>

namespace {

// SMBIOS enclosure type names, by type number (from 1).
const char *const kChassisTypeNames[] = {
    "Other", "Unknown", "Desktop", "Low Profile Desktop", "Pizza Box", "Mini Tower", "Tower", "Portable",
    "Laptop", "Notebook", "Hand Held", "Docking Station", "All in One", "Sub Notebook", "Space-saving",
    "Lunch Box", "Main Server Chassis", "Expansion Chassis", "SubChassis", "Bus Expansion Chassis",
    "Peripheral Chassis", "RAID Chassis", "Rack Mount Chassis", "Sealed-case PC", "Multi-system chassis",
    "Compact PCI", "Advanced TCA", "Blade", "Blade Enclosure", "Tablet", "Convertible", "Detachable",
    "IoT Gateway", "Embedded PC", "Mini PC", "Stick PC",
};

// An SMBIOS text field: unset when empty or undefined.
OptText smbiosText(const uint8_t *field, size_t size)
{
    // The length is bounded by the field size because a text that fills the whole array has no
    // terminating zero.
    std::string s(reinterpret_cast<const char *>(field), strnlen(reinterpret_cast<const char *>(field), size));
    if (s.empty() || s == SMBIOS_UNDEFINED_STR)
        return std::nullopt;
    return s;
}

// Carries "not set" through the conversion, so a missing key does not turn into enumerator 0. The
// limit goes to the number parser, before the cast.
template <class E> std::optional<E> enumValue(const BaseServerFixture &f, const char *key, uint32_t max)
{
    std::optional<uint32_t> v = f.number(key, max);
    if (!v)
        return std::nullopt;
    return static_cast<E>(*v);
}

// An empty text and "-" both mean "no value" and are passed over silently. Other text that is not
// a number is logged, with what naming the field, and also gives no value.
std::optional<uint32_t> fieldNumber(Logger &log, const std::string &text, const char *what)
{
    if (text.empty() || text == "-")
        return std::nullopt;
    std::optional<uint32_t> v = BaseServerFixture::parseNumber(text);
    if (!v)
        log.error("%s: %s: not a number: %s", BaseServerFixture::path().c_str(), what, text.c_str());
    return v;
}

// Here an empty text stays a set, empty value and only "-" means unset, in contrast to
// fieldNumber, where both are unset.
OptText fieldText(const std::string &text)
{
    if (text == "-")
        return std::nullopt;
    return text;
}

bool readSystem(Logger &log, ComputerSystemMRADataObject &r)
{
    SMBIOS_SYSTEM_INFORMATION sys;
    // The one source the system read cannot do without: false here makes getFirstData fail. Fields
    // that are empty inside a record that was found are merely left unset.
    if (!firstSmbiosRecord(log, SMBIOS_TYPE_SYSTEM, &sys, sizeof sys))
        return false;
    r.systemManufacturer = smbiosText(sys.manufacturer, sizeof sys.manufacturer);
    r.systemProductName = smbiosText(sys.productName, sizeof sys.productName);
    r.systemHardwareVersion = smbiosText(sys.version, sizeof sys.version);
    r.systemSerialNumber = smbiosText(sys.serialNumber, sizeof sys.serialNumber);
    r.systemUUID = smbiosText(sys.systemUUID, sizeof sys.systemUUID);
    r.systemSKUNumber = smbiosText(sys.skuNumber, sizeof sys.skuNumber);
    return true;
}

// The chassis type of the SMBIOS enclosure record, the one the host keeps;
// no record leaves both unread.
void readChassis(Logger &log, ComputerSystemMRADataObject &r)
{
    SMBIOS_CHASSIS_INFORMATION chassis;
    if (!firstSmbiosRecord(log, SMBIOS_TYPE_CHASSIS, &chassis, sizeof chassis))
        return;
    r.chassisType = chassis.type;
    size_t names = sizeof kChassisTypeNames / sizeof kChassisTypeNames[0];
    // Types count from 1 and the array from 0, so type 23 takes entry 22, "Rack Mount Chassis".
    // The lower test keeps type 0 from indexing before the array, and a type beyond the table
    // keeps its number without a description.
    if (chassis.type >= 1 && chassis.type <= names)
        r.chassisTypeDescription = std::string(kChassisTypeNames[chassis.type - 1]);
}

// The OS name, version and description from the hypervisor's version listing
// ("localcli system version get"), the text the host MIB reports as well:
// "<product> <version> Build-<n>", then " Update <u>" and " Patch <p>" when
// not 0. Without a listing the three stay unread.
void readOsListing(Logger &log, ComputerSystemMRADataObject &r)
{
    std::string path = vesk_path("/sim/cmd/localcli/system_version_get.out"), data;
    if (vesk_read_file(path.c_str(), &data, 1u << 16) != 0) {
        log.error("no hypervisor version listing: %s", path.c_str());
        return;
    }
    std::istringstream in(data);
    std::string line, product, version;
    long build = 0, update = 0, patch = 0;
    bool listing = false;
    while (std::getline(in, line)) {
        // Each line is split into a label and up to two words; missing words stay empty and
        // further ones are ignored. Lines may come in any order, and a repeated label overrides
        // the earlier one.
        std::istringstream words(line);
        std::string label, first, second;
        words >> label >> first >> second;
        // Text that does not start with a number gives 0. For an update or patch that means the
        // part is left out of the description. A build is read after the first dash of its word,
        // so "x-123" gives 123.
        auto number = [](const std::string &w) { return strtol(w.c_str(), nullptr, 10); };
        if (label == "VersionGet:")
            listing = true;
        else if (label == "Product:")
            product = second.empty() ? first : first + " " + second;
        else if (label == "Version:")
            version = first;
        else if (label == "Build:" && first.find('-') != std::string::npos)
            build = number(first.substr(first.find('-') + 1));
        else if (label == "Update:")
            update = number(first);
        else if (label == "Patch:")
            patch = number(first);
    }
    // Both the heading and a product name are required. A listing without a version line still
    // passes, with an empty version.
    if (!listing || product.empty()) {
        log.error("%s: not a version listing", path.c_str());
        return;
    }
    // Product "A B", version 8.0.2, build 123, update 2 and patch 0 give "A B 8.0.2 Build-123
    // Update 2".
    std::string description = product + " " + version + " Build-" + std::to_string(build);
    if (update > 0)
        description += " Update " + std::to_string(update);
    if (patch > 0)
        description += " Patch " + std::to_string(patch);
    // Assigned together after the checks, so the three are either all set or all left unset.
    r.hostOSName = product;
    r.hostOSVersion = version;
    r.hostOSDescription = description;
}

// What every walk step answers before it reads: a forced read is not
// supported, a missing record is a failure.
template <class Record> MRAStatusEnum walkPrecheck(bool force, Record *record)
{
    // The force test comes first, so a forced call without a record reports the unsupported force,
    // not the failure.
    if (force)
        return MRA_STATUS_FORCE_NOT_SUPPORTED;
    return record ? MRA_STATUS_SUCCESS : MRA_STATUS_FAILED;
}

void readFixture(Logger &log, const BaseServerFixture &f, ComputerSystemMRADataObject &r)
{
    // The texts, by fixture key.
    static const struct {
        const char *key;
        // A pointer to member lets one loop fill fields that have different names. A new text
        // needs one more row here besides its field and getter.
        OptText ComputerSystemMRADataObject::*field;
    } texts[] = {
        {"os.caption", &ComputerSystemMRADataObject::hostOSCaption},
        {"os.otherTypeDescription", &ComputerSystemMRADataObject::osOtherTypeDescription},
        {"system.productID", &ComputerSystemMRADataObject::systemProductID},
        {"system.virtualSerialNumber", &ComputerSystemMRADataObject::systemVirtualSerialNumber},
        {"system.virtualUUID", &ComputerSystemMRADataObject::systemVirtualUUID},
        {"system.macAddress", &ComputerSystemMRADataObject::systemMACAddress},
        {"system.correlatableID", &ComputerSystemMRADataObject::systemCorrelatableId},
        {"system.assetTag", &ComputerSystemMRADataObject::systemAssetTag},
        {"system.partitionNumber", &ComputerSystemMRADataObject::partitionNumber},
        {"owner.primary.name", &ComputerSystemMRADataObject::primaryOwnerName},
        {"owner.primary.contact", &ComputerSystemMRADataObject::primaryOwnerContact},
        {"owner.primary.pager", &ComputerSystemMRADataObject::primaryOwnerPager},
        {"owner.secondary.name", &ComputerSystemMRADataObject::secondaryOwnerName},
        {"owner.secondary.contact", &ComputerSystemMRADataObject::secondaryOwnerContact},
        {"owner.secondary.pager", &ComputerSystemMRADataObject::secondaryOwnerPager},
    };
    // The assignment also passes on "unset" when the fixture lacks the key.
    for (const auto &t : texts)
        r.*t.field = f.text(t.key);
    r.hostOSType = enumValue<operatingSystemEnum>(f, "os.type", OSopenvms);
    if (std::optional<uint32_t> t = f.number("os.lastBootUpTime"))
        r.lastBootUpTime = static_cast<time_t>(*t);
    std::optional<uint32_t> tpm = f.number("system.tpm", TPMStatusPresentButDisabled);
    // The parse limit covers the upper end alone; 0 is below the first TPM status and has to be
    // excluded here.
    if (tpm && *tpm >= TPMStatusOther)
        r.tpmStatus = static_cast<TPMStatusEnum>(*tpm);
    r.resettable = f.flag("system.canReset");
    r.isVandrel = f.flag("partitioned");
    r.shutdownCause = enumValue<shutdownCauseEnum>(f, "shutdownCause", 255);
    r.postErrOccurred = f.flag("post.occurred");
    std::vector<unsigned char> codes;
    for (const std::string &c : f.all("post.code")) {
        std::optional<uint32_t> v = BaseServerFixture::parseNumber(c, 255);
        if (v)
            codes.push_back(static_cast<unsigned char>(*v));
        else
            log.error("%s: post.code: not a byte: %s", BaseServerFixture::path().c_str(), c.c_str());
    }
    // Set even when there are no codes, so the getter answers success with an empty list: no
    // errors, as opposed to not read.
    r.postErrorCodes = codes;
    r.postErrorMessages = f.all("post.message");
    std::vector<std::string> cpld = f.all("cpld");
    // An empty list stays unset here, so the getter reports the versions as not available.
    if (!cpld.empty())
        r.cpldVersions = cpld;
    r.cpldKX = f.flag("cpld.kx").value_or(false);
}

// Shared by the full read and updateSolutionInfo. Both fields are overwritten, so a key that has
// gone from the fixture clears the older value in the record.
void readSolution(const BaseServerFixture &f, ComputerSystemMRADataObject &r)
{
    r.includedInSolution = f.flag("solution.included");
    r.solutionName = f.text("solution.name");
}

} // namespace

MRAStatusEnum ComputerSystemMRADataObject::getCPLDFirmwareVersion(std::vector<std::string> &versions,
                                                                  bool &kxChassis) const
{
    // Checked before either output is written, so both keep their values when there are no
    // versions.
    if (!cpldVersions)
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    versions = *cpldVersions;
    kxChassis = cpldKX;
    return MRA_STATUS_SUCCESS;
}

ComputerSystemMRA::ComputerSystemMRA(Logger &log) : _log(log) { _log.appendLogSource(":ComputerSystemMRA"); }
ComputerSystemMRA::~ComputerSystemMRA() = default;

MRAStatusEnum ComputerSystemMRA::getFirstData(bool force, ComputerSystemMRADataObject *record)
{
    // MRA_STATUS_SUCCESS is 0, so the branch is taken for the refusals alone and passes their code
    // on. The other walk steps use the same form.
    if (MRAStatusEnum rc = walkPrecheck(force, record))
        return rc;
    BaseServerFixture f(_log);
    // Lets the fixture make the read fail although the data source itself was created; "fail.cs"
    // instead stops the creation in the factory.
    if (f.flag("fail.cs.read").value_or(false))
        return MRA_STATUS_FAILED;
    // Collected locally and copied out last, so the caller never sees a half-filled record.
    ComputerSystemMRADataObject r;
    if (!readSystem(_log, r))
        return MRA_STATUS_FAILED;
    readChassis(_log, r);
    readOsListing(_log, r);
    readFixture(_log, f, r);
    readSolution(f, r);
    *record = r;
    return MRA_STATUS_SUCCESS;
}

MRAStatusEnum ComputerSystemMRA::getNextData(bool force, ComputerSystemMRADataObject *)
{
    return force ? MRA_STATUS_FORCE_NOT_SUPPORTED : MRA_STATUS_NO_NEXT;
}

MRAStatusEnum ComputerSystemMRA::commitSet() { return MRA_STATUS_SUCCESS; }

MRAStatusEnum ComputerSystemMRA::updateSolutionInfo(ComputerSystemMRADataObject *record)
{
    if (!record)
        return MRA_STATUS_FAILED;
    // A new fixture object is used, so the two solution values are fetched again while the rest of
    // the record stays as it was.
    BaseServerFixture f(_log);
    readSolution(f, *record);
    return MRA_STATUS_SUCCESS;
}

// Serves both blade calls: they differ only in the index they pass, 0 or the stored position. The
// lines are fetched on each call, so the index refers to the fixture as it is now, not as it was
// when the walk began.
MRAStatusEnum ComputerSystemMRA::blade(bool force, size_t index, ComputerSystemChassisMRADataObject *record)
{
    if (MRAStatusEnum rc = walkPrecheck(force, record))
        return rc;
    BaseServerFixture f(_log);
    std::vector<std::string> blades = f.all("blade");
    // Skips malformed lines until one can be used. If the second of three lines has too many
    // fields, a call with index 1 logs it, returns the third line and stores 3 as the next
    // position.
    for (; index < blades.size(); index++) {
        std::vector<std::string> v;
        // The reads of v[0] to v[6] below depend on this call filling v with seven entries.
        if (!BaseServerFixture::fields(blades[index], 7, v)) {
            _log.error("%s: blade: more than 7 fields: %s", BaseServerFixture::path().c_str(), blades[index].c_str());
            continue;
        }
        ComputerSystemChassisMRADataObject r;
        r.oemInformation = fieldNumber(_log, v[0], "blade OEM information");
        r.manufacturer = fieldText(v[1]);
        r.productName = fieldText(v[2]);
        r.serialNumber = fieldText(v[3]);
        r.skuNumber = fieldText(v[4]);
        r.version = fieldText(v[5]);
        r.type = fieldNumber(_log, v[6], "blade chassis type");
        *record = r;
        _nextBlade = index + 1;
        return MRA_STATUS_SUCCESS;
    }
    // Parks the position at the end, so further calls keep answering "no next" as long as the
    // fixture gains no lines.
    _nextBlade = blades.size();
    return MRA_STATUS_NO_NEXT;
}

MRAStatusEnum ComputerSystemMRA::getFirstBladeData(bool force, ComputerSystemChassisMRADataObject *record)
{
    return blade(force, 0, record);
}

MRAStatusEnum ComputerSystemMRA::getNextBladeData(bool force, ComputerSystemChassisMRADataObject *record)
{
    return blade(force, _nextBlade, record);
}

bool ComputerSystemMRA::IS_Vandrel()
{
    // The initial false matters: the overload leaves v untouched when the flag is missing.
    bool v = false;
    IS_Vandrel(v);
    return v;
}

MRAStatusEnum ComputerSystemMRA::IS_Vandrel(bool &isVandrel)
{
    BaseServerFixture f(_log);
    return mraGet(f.flag("partitioned"), isVandrel);
}

void ComputerSystemMRAx86::_update_os_status()
{
    // An array rather than a pointer, so sizeof gives the text length; the 1 taken off below keeps
    // the terminating zero out of the file.
    static const char text[] = "os.startupReported = 1\n";
    vesk_write_file_atomic(vesk_path("/sim/baseserver.state").c_str(), text, sizeof text - 1, 0644);
}

ComputerSystemLedMRA::ComputerSystemLedMRA(Logger &log) : _log(log) { _log.appendLogSource(":ComputerSystemLedMRA"); }
ComputerSystemLedMRA::~ComputerSystemLedMRA() = default;

// A fixture line "led = TYPE STATE"; "-" for a value that cannot be read.
MRAStatusEnum ComputerSystemLedMRA::led(bool force, size_t index, ComputerSystemMRALedDataObject *record)
{
    if (MRAStatusEnum rc = walkPrecheck(force, record))
        return rc;
    // Covers an empty list as well as the end of the walk.
    if (index >= _leds.size())
        return MRA_STATUS_NO_NEXT;
    std::string type = _leds[index], state;
    size_t blank = type.find_first_of(" \t");
    if (blank != std::string::npos) {
        // The state is cut out before the type is shortened, since both come from the same string.
        // "1   3" gives type "1" and state "3", whatever the number of blanks or tabs between
        // them.
        state = type.substr(type.find_first_not_of(" \t", blank));
        type.erase(blank);
    }
    ComputerSystemMRALedDataObject r;
    // The enum's last value is the limit, so a larger number leaves the type unset instead of
    // producing an unknown one. The state on the next line is treated alike, and the LED is still
    // delivered.
    std::optional<uint32_t> t = type == "-" ? std::nullopt : BaseServerFixture::parseNumber(type, ChassisUidLed);
    std::optional<uint32_t> s = state == "-" ? std::nullopt : BaseServerFixture::parseNumber(state, LedRed);
    if (t)
        r.type = static_cast<ComputerSystemLedTypeEnum>(*t);
    if (s)
        r.state = static_cast<ComputerSystemLedStateEnum>(*s);
    *record = r;
    _next = index + 1;
    return MRA_STATUS_SUCCESS;
}

MRAStatusEnum ComputerSystemLedMRA::getFirstData(bool force, ComputerSystemMRALedDataObject *record)
{
    // Reloads only when led will accept the call. A forced call or one without a record thus
    // leaves the list of a running walk as it is.
    if (!force && record)
        _leds = BaseServerFixture(_log).all("led");
    return led(force, 0, record);
}

MRAStatusEnum ComputerSystemLedMRA::getNextData(bool force, ComputerSystemMRALedDataObject *record)
{
    return led(force, _next, record);
}

ComputerSystemMRA *computerSystemMRAFactory(Logger &log)
{
    BaseServerFixture f(log);
    // A missing flag counts as "do not fail", so a data source is created by default. Callers must
    // be ready for null.
    if (f.flag("fail.cs").value_or(false))
        return nullptr;
    // The derived type is created but returned as its base; it adds no state and overrides
    // nothing, so the walks are those of the base class.
    return new ComputerSystemMRAx86(log);
}

ComputerSystemLedMRA *computerSystemLedMRAFactory(Logger &log)
{
    BaseServerFixture f(log);
    if (f.flag("fail.led").value_or(false))
        return nullptr;
    return new ComputerSystemLedMRA(log);
}
