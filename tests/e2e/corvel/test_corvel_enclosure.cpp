// The enclosure side of the array-controller provider inside cimbroker: on
// C1 every enclosure, processor, cage, package, location and firmware
// instance against values read off the fixture by hand, each association
// followed both ways; on C2 cages that hold only their own controller's
// drives; PerformWork with an enclosure replaced in its box, a drive gone
// and drives added, leaving no association with a dangling end.
#include "corvel_broker.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace broker_lines;

namespace {

using CorvelEnclosure = CorvelBrokerTest;

// Script paths of C1 and their identities ("Class:key=value,...").
struct Obj {
    // script quotes the key values, as in Class.key="value", and goes into the broker commands; id
    // leaves the quotes out and is what sortedIds rebuilds from an answer. Both are built together
    // in obj, so a change to the keys reaches the request and the expectation alike.
    std::string script, id;
};

// Joins the keys in the order given and does not sort them, while sortedIds lists an answer's keys
// in name order. Callers therefore pass the keys sorted by name, or the two ids would differ
// although they name the same object.
Obj obj(const std::string &cls, const std::vector<std::pair<std::string, std::string>> &keys)
{
    Obj o{cls + ".", cls + ":"};
    for (size_t k = 0; k < keys.size(); k++) {
        // The comma goes in front of every key but the first. Values are put between the quotes as
        // they are, without escaping, so they must not hold a double quote themselves.
        o.script += (k ? "," : "") + keys[k].first + "=\"" + keys[k].second + "\"";
        o.id += (k ? "," : "") + keys[k].first + "=" + keys[k].second;
    }
    return o;
}

// The default name is also the default SystemName in drive(), so links between a drive and its
// array system name the same object without the tests repeating it.
Obj arraySystem(const std::string &name = "PXYZ0A1234")
{
    return obj("VRQ_CVArraySystem", {{"CreationClassName", "VRQ_CVArraySystem"}, {"Name", name}});
}
// The processor has the same tag text as its enclosure, but carries it in the key Name where the
// enclosure has Tag. With the default both read 1-1.
Obj processor(const std::string &tag = "1-1")
{
    return obj("VRQ_CVStorageEnclosureProcessor",
               {{"CreationClassName", "VRQ_CVStorageEnclosureProcessor"}, {"Name", tag}});
}
Obj enclosure(const std::string &tag = "1-1")
{
    return obj("VRQ_CVStorageEnclosure", {{"CreationClassName", "VRQ_CVStorageEnclosure"}, {"Tag", tag}});
}
// Unlike the enclosure, whose Tag is the bare 1-1, the cage has its class name in front:
// cage("1-2") asks for the Tag VRQ_CVDriveCage-1-2.
Obj cage(const std::string &tag = "1-1")
{
    return obj("VRQ_CVDriveCage", {{"CreationClassName", "VRQ_CVDriveCage"}, {"Tag", "VRQ_CVDriveCage-" + tag}});
}
// Name is the class name for every location, so PhysicalPosition alone tells two of one class
// apart. For enclosures and cages that is the tag, for a drive its stripped serial number and not
// the bay.
Obj location(const std::string &cls, const std::string &position)
{
    return obj(cls, {{"Name", cls}, {"PhysicalPosition", position}});
}
// The single key holds a colon of its own, as in ORVQ:VRQ_CVEnclosureFirmware-1-1. Code that cuts
// the class out of an id must therefore stop at the first colon, not at the last.
Obj firmware(const std::string &cls, const std::string &key)
{
    return obj(cls, {{"InstanceID", "ORVQ:" + cls + "-" + key}});
}
// The part after the prefix is the text that drive() takes as DeviceID, so package(k) and drive(k)
// are the two ends of one package-to-drive link.
Obj package(const std::string &tag)
{
    return obj("VRQ_CVDiskPhysicalPackage",
               {{"CreationClassName", "VRQ_CVDiskPhysicalPackage"}, {"Tag", "VRQ_CVDiskPhysicalPackage-" + tag}});
}
// Four keys, already in name order as obj needs them. The last two name the array system the drive
// belongs to, so a drive on another system needs the second argument.
Obj drive(const std::string &deviceID, const std::string &system = "PXYZ0A1234")
{
    return obj("VRQ_CVDiskDrive", {{"CreationClassName", "VRQ_CVDiskDrive"},
                                   {"DeviceID", deviceID},
                                   {"SystemCreationClassName", "VRQ_CVArraySystem"},
                                   {"SystemName", system}});
}

// C1's drives: model-and-serial key, stripped serial, port, bay, serial as
// read, model as read, manufacturer (empty: none), hot-swappable.
struct DriveRow {
    // The key is the model and the serial, both without blanks, joined by a dash. The first row
    // shows it: model "MB2000 GCWDA" and serial " ZA1 0001 " give MB2000GCWDA-ZA10001, while
    // rawSerial and model keep the blanks.
    std::string key, serial, port;
    int bay;
    std::string rawSerial, model, manufacturer;
    bool hotSwappable;
};

const std::vector<DriveRow> &c1Drives()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid and the loops below walk the same rows in the same order.
    static const std::vector<DriveRow> rows = {
        {"MB2000GCWDA-ZA10001", "ZA10001", "1I", 1, " ZA1 0001 ", "MB2000 GCWDA", "ORVQ", true},
        {"MO0400JDVEU-ZA10002", "ZA10002", "1I", 2, "ZA10002", "MO0400JDVEU", "ORVQ", true},
        {"MB2000GCWDA-ZA10003", "ZA10003", "1I", 3, "ZA10003", "MB2000GCWDA", "", false},
        {"MB2000GCWDA-ZA10004", "ZA10004", "2I", 4, "ZA10004", "MB2000GCWDA", "", true},
        {"MB2000GCWDA-ZA10005", "ZA10005", "2I", 5, "ZA10005", "MB2000GCWDA", "ORVQ", true},
    };
    return rows;
}

// Keys and shown values differ on purpose: Tag is built from the stripped key, but SerialNumber
// and Model are expected with the blanks the fixture has. Stripping them here would hide a
// provider that alters what it reports.
std::vector<Prop> packageProps(const DriveRow &d)
{
    // The box is written as 1 because the rows all lie in box 1. ZA10004 gives "Port 2I Box 1 Bay
    // 4", expected both as ElementName and as Name.
    std::string where = "Port " + d.port + " Box 1 Bay " + std::to_string(d.bay);
    std::vector<Prop> p = {{"CreationClassName", "string", "VRQ_CVDiskPhysicalPackage"},
                           {"Tag", "string", "VRQ_CVDiskPhysicalPackage-" + d.key},
                           {"SerialNumber", "string", d.rawSerial},
                           {"ElementName", "string", where},
                           {"Name", "string", where}};
    // A row without a manufacturer leaves the property out of the expected list instead of
    // expecting it with no text. ZA10003 and ZA10004 are such rows.
    if (!d.manufacturer.empty())
        p.push_back({"Manufacturer", "string", d.manufacturer});
    p.push_back({"Model", "string", d.model});
    p.push_back({"HotSwappable", "boolean", d.hotSwappable});
    // Follows the same flag as HotSwappable in the line before, so the two cannot disagree.
    // ZA10003 is the one row with the flag false and so the one that expects 3.
    p.push_back({"RemovalConditions", "uint16", d.hotSwappable ? 4 : 3});
    p.push_back({"PartNumber", "string", "N/A"});
    p.push_back({"Version", "string", "N/A"});
    p.push_back({"Description", "string", "Corvel Disk Drive Physical Package"});
    return p;
}

// The bay shows up twice, at the end of the caption and as the text of ElementLocationTag, while
// PhysicalPosition is the serial. For ZA10005 that is "Corvel P440 Physical Drive - Port 2I Box 1
// Bay 5", tag "5" and position ZA10005.
std::vector<Prop> driveLocationProps(const DriveRow &d)
{
    std::string caption = "Corvel P440 Physical Drive - Port " + d.port + " Box 1 Bay " + std::to_string(d.bay);
    return {{"Name", "string", "VRQ_CVDiskDriveLocation"},
            {"PhysicalPosition", "string", d.serial},
            {"Caption", "string", caption},
            {"Description", "string", caption},
            {"ElementName", "string", caption},
            {"ElementLocationTag", "string", std::to_string(d.bay)},
            {"ElementLocationTagDesc", "uint16", 20}};
}

// The InstanceID ends in ZA10002 and TargetTypes names that drive's model, so this fits the
// carrier firmware of that one drive. Major number and version text are separate arguments because
// neither follows from the other: the application has 258 and "258", the bootloader 65535 and "0".
std::vector<Prop> carrierProps(const std::string &cls, const std::string &text, int major, const std::string &version)
{
    return {{"InstanceID", "string", "ORVQ:" + cls + "-ZA10002"},
            {"Caption", "string", text},
            {"ElementName", "string", text},
            {"Name", "string", text},
            {"Description", "string", text},
            {"IsEntity", "boolean", true},
            {"Manufacturer", "string", "ORVQ"},
            {"Classifications", "uint16[]", {10}},
            {"ClassificationDescriptions", "string[]", {text}},
            {"OperationalStatus", "uint16[]", {2}},
            {"StatusDescriptions", "string[]", {text + " Status: OK"}},
            {"HealthState", "uint16", 5},
            {"MajorVersion", "uint16", major},
            {"VersionString", "string", version},
            {"TargetTypes", "string[]", {"MO0400JDVEU"}},
            {"IdentityInfoType", "string[]", {"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}},
            {"IdentityInfoValue", "string[]", {"ORVQ:MO0400JDVEU", "Storage Device"}}};
}

// Expected in Caption, Name, Description and ClassificationDescriptions of the enclosure firmware.
// ElementName is the exception and holds the enclosure's model.
const char kEnclosureFirmwareText[] = "Storage Enclosure Processor Firmware";

// The element instances of C1's enclosure side: path and properties.
std::vector<std::pair<Obj, std::vector<Prop>>> c1Elements()
{
    // The order of this list is part of the test: one get is sent per entry, and the answers are
    // matched by position. An entry may be added anywhere, as the script and the checks both walk
    // the same vector.
    std::vector<std::pair<Obj, std::vector<Prop>>> out = {
        {processor(),
         {{"CreationClassName", "string", "VRQ_CVStorageEnclosureProcessor"},
          {"Name", "string", "1-1"},
          {"NameFormat", "string", "Other"},
          {"ElementName", "string", "Port 1I Box 1"},
          {"IdentifyingDescriptions", "string[]", {"Other Vendor Specific Name"}},
          {"OtherIdentifyingInfo", "string[]", {"1I:1"}},
          {"HealthState", "uint16", 5},
          {"OperationalStatus", "uint16[]", {2, 32769, 32774, 32777}},
          {"EnabledDefault", "uint16", 2},
          {"EnabledState", "uint16", 5},
          {"RequestedState", "uint16", 12},
          {"Dedicated", "uint16[]", {2}},
          {"OtherDedicatedDescriptions", "string[]", {"SDE"}}}},
        {enclosure(),
         {{"CreationClassName", "string", "VRQ_CVStorageEnclosure"},
          {"Tag", "string", "1-1"},
          {"SerialNumber", "string", "ENC0001"},
          {"ElementName", "string", "Port 1I Box 1"},
          {"Name", "string", "Port 1I Box 1"},
          {"Manufacturer", "string", "ORVQ"},
          {"Model", "string", "D3700 SAS"},
          {"PartNumber", "string", "N/A"},
          {"Version", "string", "N/A"},
          {"Description", "string", "Corvel Enclosure Physical Package"},
          {"RemovalConditions", "uint16", 2},
          {"Location", "uint16", 1}}},
        {cage(),
         {{"CreationClassName", "string", "VRQ_CVDriveCage"},
          {"Tag", "string", "VRQ_CVDriveCage-1-1"},
          {"SerialNumber", "string", "ENC0001"},
          {"Name", "string", "ENC0001"},
          {"ElementName", "string", "Port: 1I"},
          {"Manufacturer", "string", "ORVQ"},
          {"Model", "string", "D3700 SAS"},
          {"PartNumber", "string", "N/A"},
          {"Version", "string", "N/A"},
          {"Description", "string", "Corvel Drive Cage"},
          {"RemovalConditions", "uint16", 2},
          {"BackplaneSpeed", "uint16", 5},
          {"DriveBays", "uint32", 25},
          {"DuplexLocation", "uint16", 0}}},
        {location("VRQ_CVStorageEnclosureLocation", "1-1"),
         {{"Name", "string", "VRQ_CVStorageEnclosureLocation"},
          {"PhysicalPosition", "string", "1-1"},
          {"Caption", "string", "Port 1I Box 1"},
          {"Description", "string", "Port 1I Box 1"},
          {"ElementName", "string", "Port 1I Box 1"},
          {"ElementLocationTag", "string", "Internal"},
          {"ElementLocationTagDesc", "uint16", 19}}},
        {location("VRQ_CVDriveCageLocation", "1-1"),
         {{"Name", "string", "VRQ_CVDriveCageLocation"},
          {"PhysicalPosition", "string", "1-1"},
          {"Caption", "string", "Drive Cage"},
          {"Description", "string", "Drive Cage"},
          {"ElementName", "string", "Drive Cage"},
          {"ElementLocationTag", "string", "Non Duplex"},
          {"ElementLocationTagDesc", "uint16", 22},
          {"LocationInformation", "string[]", {"1I"}},
          {"LocationInfoDesc", "uint16[]", {13}}}},
        {firmware("VRQ_CVEnclosureFirmware", "1-1"),
         {{"InstanceID", "string", "ORVQ:VRQ_CVEnclosureFirmware-1-1"},
          {"Caption", "string", kEnclosureFirmwareText},
          {"Name", "string", kEnclosureFirmwareText},
          {"Description", "string", kEnclosureFirmwareText},
          {"Manufacturer", "string", "ORVQ"},
          {"Classifications", "uint16[]", {10}},
          {"ClassificationDescriptions", "string[]", {kEnclosureFirmwareText}},
          {"VersionString", "string", "1.50"},
          {"MajorVersion", "uint16", 1},
          {"MinorVersion", "uint16", 50},
          {"IsEntity", "boolean", true},
          {"ElementName", "string", "D3700 SAS"},
          {"TargetTypes", "string[]", {"D3700 SAS"}},
          {"IdentityInfoType", "string[]", {"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}},
          {"IdentityInfoValue", "string[]", {"ORVQ:D3700 SAS", "Storage Device"}}}},
        // ZA10002's carrier is authenticated (status 2), ZA10004's is not.
        {firmware("VRQ_CVVoskCarrierAppFirmware", "ZA10002"),
         carrierProps("VRQ_CVVoskCarrierAppFirmware", "Vosk Carrier Application Firmware", 258, "258")},
        {firmware("VRQ_CVVoskCarrierBootldrFirmware", "ZA10002"),
         carrierProps("VRQ_CVVoskCarrierBootldrFirmware", "Vosk Carrier Bootloader Firmware", 65535, "0")},
    };
    // Five drives add a package and a location each to the eight fixed entries, which makes 18
    // elements. The get of the missing enclosure therefore has number 18, counted from zero.
    for (const auto &d : c1Drives()) {
        out.push_back({package(d.key), packageProps(d)});
        out.push_back({location("VRQ_CVDiskDriveLocation", d.serial), driveLocationProps(d)});
    }
    return out;
}

// One association instance: class, end A with its role, end B with its role.
struct Link {
    // roleA and roleB are the names of the reference properties in the association instance, such
    // as GroupComponent and PartComponent. Which end is called A is free for the enumeration
    // check, but it decides which queries the test sends from which object.
    std::string cls;
    std::string roleA;
    Obj a;
    std::string roleB;
    Obj b;
};

// Holds 25 links: six around the enclosure, four for the carrier firmware and three for each of
// the five drives. The queries of the test are numbered by the position in this list.
std::vector<Link> c1Links()
{
    Obj as = arraySystem();
    std::vector<Link> out = {
        {"VRQ_CVStorageEnclosureEnclosureLocation", "Element", enclosure(), "PhysicalLocation",
         location("VRQ_CVStorageEnclosureLocation", "1-1")},
        {"VRQ_CVStorageEnclosureStorageEnclosureProcessor", "Antecedent", enclosure(), "Dependent", processor()},
        {"VRQ_CVArraySystemStorageEnclosureProcessor", "GroupComponent", as, "PartComponent", processor()},
        {"VRQ_CVStorageEnclosureProcessorEnclosureFirmware", "Dependent", processor(), "Antecedent",
         firmware("VRQ_CVEnclosureFirmware", "1-1")},
        {"VRQ_CVDriveCageDriveCageLocation", "Element", cage(), "PhysicalLocation",
         location("VRQ_CVDriveCageLocation", "1-1")},
        {"VRQ_CVStorageEnclosureDriveCage", "GroupComponent", enclosure(), "PartComponent", cage()},
    };
    // Each of the two firmware kinds has two links, one to the drive that carries it and one to
    // the array system it is installed on. The class names differ only in App or Bootldr, so they
    // are put together from the kind.
    for (const char *kind : {"App", "Bootldr"}) {
        Obj fw = firmware(std::string("VRQ_CVVoskCarrier") + kind + "Firmware", "ZA10002");
        out.push_back({std::string("VRQ_CVVoskCarrier") + kind + "ElementFirmwareIdentity", "Dependent",
                       drive("MO0400JDVEU-ZA10002"), "Antecedent", fw});
        out.push_back({std::string("VRQ_CVVoskCarrier") + kind + "InstalledFirmwareIdentity", "System", as,
                       "InstalledSoftware", fw});
    }
    for (const auto &d : c1Drives()) {
        // The package is the middle piece: the cage holds it, and it leads on to the drive and to
        // the location. The location is looked up by serial, the other two by the model-and-serial
        // key.
        out.push_back(
            {"VRQ_CVDriveCageDiskPhysicalPackage", "GroupComponent", cage(), "PartComponent", package(d.key)});
        out.push_back({"VRQ_CVDiskPhysicalPackageDiskDrive", "Antecedent", package(d.key), "Dependent", drive(d.key)});
        out.push_back({"VRQ_CVDiskPhysicalPackageDiskDriveLocation", "Element", package(d.key), "PhysicalLocation",
                       location("VRQ_CVDiskDriveLocation", d.serial)});
    }
    return out;
}

// The replaced-enclosure test below picks answers by position in this list: 5 is the enclosure
// firmware, 6 and 7 the carrier firmware, 8 the packages. New classes go to the end, or those
// numbers must move too.
const std::vector<std::string> kElementClasses = {
    "VRQ_CVStorageEnclosureProcessor", "VRQ_CVStorageEnclosure",           "VRQ_CVDriveCage",
    "VRQ_CVStorageEnclosureLocation",  "VRQ_CVDriveCageLocation",          "VRQ_CVEnclosureFirmware",
    "VRQ_CVVoskCarrierAppFirmware",    "VRQ_CVVoskCarrierBootldrFirmware", "VRQ_CVDiskPhysicalPackage",
    "VRQ_CVDiskDriveLocation"};

// enumerations() sends one enum per entry and enumeratedLinks() reads the answers back by the same
// index. A class missing here would not be enumerated, and a link of it expected by c1Links would
// then be reported as lost.
const std::vector<std::string> kAssociationClasses = {"VRQ_CVStorageEnclosureEnclosureLocation",
                                                      "VRQ_CVStorageEnclosureStorageEnclosureProcessor",
                                                      "VRQ_CVArraySystemStorageEnclosureProcessor",
                                                      "VRQ_CVStorageEnclosureProcessorEnclosureFirmware",
                                                      "VRQ_CVDriveCageDriveCageLocation",
                                                      "VRQ_CVStorageEnclosureDriveCage",
                                                      "VRQ_CVVoskCarrierAppElementFirmwareIdentity",
                                                      "VRQ_CVVoskCarrierAppInstalledFirmwareIdentity",
                                                      "VRQ_CVVoskCarrierBootldrElementFirmwareIdentity",
                                                      "VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity",
                                                      "VRQ_CVDriveCageDiskPhysicalPackage",
                                                      "VRQ_CVDiskPhysicalPackageDiskDrive",
                                                      "VRQ_CVDiskPhysicalPackageDiskDriveLocation"};

// "Class:key=value,..." of answered paths, keys in name order.
std::multiset<std::string> sortedIds(const std::vector<ojson> &items)
{
    // A multiset, so an object that is answered twice makes the comparison fail; a set would
    // swallow the second one.
    std::multiset<std::string> out;
    for (const auto &i : items) {
        // Takes both shapes of an answer: an item that wraps its path in a "path" member, and an
        // item that is the path itself.
        const ojson &p = i.contains("path") ? i["path"] : i;
        // Going through a map puts the keys in name order whatever order the answer had. The
        // values are read as strings, so a key of another JSON type would throw instead of being
        // compared.
        std::map<std::string, std::string> keys;
        for (auto &k : p["keys"].items())
            keys[k.key()] = k.value()["value"].get<std::string>();
        std::string id = p["class"].get<std::string>() + ":";
        for (const auto &k : keys)
            id += (id.back() == ':' ? "" : ",") + k.first + "=" + k.second;
        out.insert(id);
    }
    return out;
}

// A reference's text: the script path with host and namespace.
std::string ref(const Obj &o)
{
    // Needed where an association instance is compared, because its reference values are full
    // paths as text. Answers that carry a path object are compared by id instead, without host and
    // namespace.
    return "//testhost/root/orvq:" + o.script;
}

// The references of an association instance as "role=path text".
std::set<std::string> references(const ojson &instance)
{
    // The set orders the entries by role name, so the order of the properties in the answer does
    // not matter. Properties of another type, such as ElementSoftwareStatus on the firmware links,
    // are left out of the identity of a link.
    std::set<std::string> out;
    for (auto &p : instance["properties"].items())
        if (p.value()["type"] == "reference")
            out.insert(p.key() + "=" + p.value()["value"].get<std::string>());
    return out;
}

// Every association instance of the run's enumerations, "class|refs".
std::multiset<std::string> enumeratedLinks(const BrokerRun &r, int firstEnum)
{
    // firstEnum is the number of the run's enum command that asked for the first association
    // class; the others must follow directly in list order. With a multiset, a link served twice
    // does not compare equal to a link expected once.
    std::multiset<std::string> out;
    for (size_t k = 0; k < kAssociationClasses.size(); k++)
        for (const auto &i : r.items("enum", firstEnum + static_cast<int>(k))) {
            // The class is taken from the instance's own path and not from the list, so an
            // instance of another class in this enumeration shows up as a difference.
            std::string text = i["path"]["class"].get<std::string>() + "|";
            for (const auto &ref : references(i))
                text += ref + ";";
            out.insert(text);
        }
    return out;
}

// Writes expected links in the very form enumeratedLinks uses. The set sorts the two ends by role,
// so a link given as Dependent first and Antecedent second still yields
// "class|Antecedent=...;Dependent=...;".
std::multiset<std::string> linkTexts(const std::vector<Link> &links)
{
    std::multiset<std::string> out;
    for (const auto &l : links) {
        std::set<std::string> refs = {l.roleA + "=" + ref(l.a), l.roleB + "=" + ref(l.b)};
        std::string text = l.cls + "|";
        for (const auto &ref : refs)
            text += ref + ";";
        out.insert(text);
    }
    return out;
}

// Callers append this where no other enum command comes before it, and then pass 0 as firstEnum to
// enumeratedLinks.
std::string enumerations()
{
    std::string s;
    for (const auto &c : kAssociationClasses)
        s += "enum " + c + "\n";
    return s;
}

TEST_F(CorvelEnclosure, C1EveryClassWithItsPropertiesAndEachLinkBothWays)
{
    // The whole check is one broker run: the script is put together first, then the answers are
    // picked out by command kind and number. Each group of commands below must keep its order,
    // because that number is all that ties an answer to its question.
    setFixture(fixture("C1"));
    auto elements = c1Elements();
    auto links = c1Links();
    std::string script;
    for (const auto &c : kElementClasses)
        script += "enumnames " + c + "\n";
    for (const auto &e : elements)
        script += "get " + e.first.script + "\n";
    script += enumerations();
    // Each link from each end, through its class and the far end's role.
    for (const auto &l : links) {
        // Link n gets the associatornames commands 2n and 2n+1 and the referencenames command n.
        // resultRole restricts the part the answered object plays, role the part of the object
        // asked about. The first query starts at A, the second at B.
        script += "associatornames " + l.a.script + " assocClass=" + l.cls + " resultRole=" + l.roleB + "\n";
        script += "associatornames " + l.b.script + " assocClass=" + l.cls + " role=" + l.roleB + "\n";
        // Asks for B in the role that A plays. The filter has to turn the link down without an
        // error, so an empty answer with status 0 is expected further down.
        script += "referencenames " + l.b.script + " resultClass=" + l.cls + " role=" + l.roleA + "\n";
    }
    // C1 has no enclosure 1-2. The command comes after the gets of the elements, so its number is
    // elements.size() and it does not shift theirs.
    script += "get " + enclosure("1-2").script + "\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 1) << r.err << log(); // the missing enclosure answers 6

    std::map<std::string, std::multiset<std::string>> names;
    // Groups the expected ids by class, cut at the first colon because a firmware id has a second
    // one inside its key value. A class without expected elements would get an empty set here and
    // so expect an empty answer.
    for (const auto &e : elements)
        names[e.first.id.substr(0, e.first.id.find(':'))].insert(e.first.id);
    for (size_t k = 0; k < kElementClasses.size(); k++)
        EXPECT_EQ(sortedIds(r.items("enumnames", static_cast<int>(k))), names[kElementClasses[k]])
            << kElementClasses[k];
    for (size_t k = 0; k < elements.size(); k++) {
        auto got = r.items("get", static_cast<int>(k));
        // An assertion and not an expectation, since the next line reads got[0] and would have
        // nothing to read after an empty answer.
        ASSERT_EQ(got.size(), 1u) << elements[k].first.id;
        expectProps(got[0]["properties"], elements[k].second, elements[k].first.id);
    }
    EXPECT_EQ(r.status("get", static_cast<int>(elements.size()))["rc"], 6);

    EXPECT_EQ(enumeratedLinks(r, 0), linkTexts(links));
    // From A every B of the class and that A, and back.
    std::map<std::string, std::multiset<std::string>> fromA, fromB;
    for (const auto &l : links) {
        // A query from one end returns all partners of that class, not just the one of the link
        // that led to it. The cage has five packages, so each of its five links expects the same
        // five ids; from a package back it is the one cage.
        fromA[l.cls + " " + l.a.id].insert(l.b.id);
        fromB[l.cls + " " + l.b.id].insert(l.a.id);
    }
    for (size_t k = 0; k < links.size(); k++) {
        const Link &l = links[k];
        int n = static_cast<int>(k);
        EXPECT_EQ(sortedIds(r.items("associatornames", 2 * n)), fromA[l.cls + " " + l.a.id]) << l.cls << " " << l.a.id;
        EXPECT_EQ(sortedIds(r.items("associatornames", 2 * n + 1)), fromB[l.cls + " " + l.b.id])
            << l.cls << " " << l.b.id;
        // B plays role B, never role A: no reference answers.
        EXPECT_TRUE(r.items("referencenames", n).empty()) << l.cls;
        EXPECT_EQ(r.status("referencenames", n)["rc"], 0) << l.cls;
    }
    // The firmware links carry the installed state.
    for (size_t k = 0; k < kAssociationClasses.size(); k++)
        for (const auto &i : r.items("enum", static_cast<int>(k))) {
            // The text matches the App and Bootldr element links but not their
            // InstalledFirmwareIdentity classes. With the enclosure firmware named in full, three
            // classes must have the status, and the check below fails just as well when one of the
            // others has it.
            bool firmwareLink = kAssociationClasses[k].find("ElementFirmwareIdentity") != std::string::npos ||
                                kAssociationClasses[k] == "VRQ_CVStorageEnclosureProcessorEnclosureFirmware";
            EXPECT_EQ(i["properties"].contains("ElementSoftwareStatus"), firmwareLink) << kAssociationClasses[k];
            if (firmwareLink) {
                EXPECT_EQ(i["properties"]["ElementSoftwareStatus"]["value"], ojson({2, 6}));
                EXPECT_EQ(i["properties"]["UpgradeCondition"]["value"], 3);
            }
        }
}

TEST_F(CorvelEnclosure, C2CagesHoldOnlyTheirControllersDrives)
{
    setFixture(fixture("C2"));
    // The two commands are of different kinds, so each is number 0 of its kind and items() needs
    // no index.
    BrokerRun r = run("enum VRQ_CVDriveCageDiskPhysicalPackage\nenumnames VRQ_CVDriveCage\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    // Both controllers have box 1: each cage holds its own two drives.
    std::multiset<std::string> got;
    for (const auto &i : r.items("enum"))
        for (const auto &ref : references(i))
            got.insert(ref);
    // Four association instances with two references each give eight texts. Each cage is listed
    // twice, once per drive, which is why this has to be a multiset. Two packages are tagged by
    // position, as in 1-1:1, and two by model and serial.
    EXPECT_EQ(got, (std::multiset<std::string>{
                       "GroupComponent=" + ref(cage("1-1")), "GroupComponent=" + ref(cage("1-1")),
                       "GroupComponent=" + ref(cage("2-1")), "GroupComponent=" + ref(cage("2-1")),
                       "PartComponent=" + ref(package("1-1:1")), "PartComponent=" + ref(package("MB1000-C1D2")),
                       "PartComponent=" + ref(package("2-1:1")), "PartComponent=" + ref(package("MB1000-C2D2"))}));
    std::set<std::string> pairs;
    for (const auto &i : r.items("enum")) {
        auto refs = references(i);
        pairs.insert(*refs.begin() + " " + *refs.rbegin());
    }
    EXPECT_TRUE(pairs.count("GroupComponent=" + ref(cage("1-1")) + " PartComponent=" + package("2-1:1").id) == 0);
    EXPECT_EQ(sortedIds(r.items("enumnames")), (std::multiset<std::string>{cage("1-1").id, cage("2-1").id}));
}

// Every reference and associator of each object, to show no dangling end.
std::string walk(const std::vector<Obj> &objects)
{
    // One references and one associatornames command per object, so object k has number k in both
    // kinds. This holds as long as the script has no other command of these kinds before it.
    std::string s;
    for (const auto &o : objects)
        s += "references " + o.script + "\nassociatornames " + o.script + "\n";
    return s;
}

TEST_F(CorvelEnclosure, EnclosureReplacedDriveGoneAndDrivesAddedAfterPerformWork)
{
    // c1 stays untouched: it is the state of the first pass and the source of the drive copied
    // further down. The changes go into a copy that is put in place between the two passes.
    ojson c1 = fixture("C1");
    setFixture(c1);
    // Phase 1: the enclosure of box 1 is replaced (new serial and firmware),
    // ZA10002 (with its carrier firmware) is gone, a drive joins box 1 and
    // a second enclosure arrives in box 2 with one drive.
    ojson changed = c1;
    ojson &ctl = changed["controllers"][0];
    ctl["enclosures"][0]["SerialNumber"] = "ENC0009";
    ctl["enclosures"][0]["FWVersion"] = "";
    // Gives the new enclosure a visible difference in the cage location: C1 has 0 here and answers
    // "Non Duplex", with 1 the test expects "Duplex Top".
    ctl["enclosures"][0]["DuplexLocation"] = 1;
    // The innermost braces form one path object and the pair around it the list that holds it.
    // OverallStatus 6 comes back on the processor of box 2 as HealthState 20 and as the first
    // entry of OperationalStatus.
    ojson second = {{"EnclosureBoxNumber", 2},
                    {"SerialNumber", "ENC0002"},
                    {"OverallStatus", 6},
                    {"FWVersion", "3.1"},
                    {"Paths", {{{"Port", "2E"}, {"EnclosureBoxNumber", 2}, {"Bay", 0}}}}};
    ctl["enclosures"].push_back(second);
    ctl["physicalDisks"].erase(1);
    // Taken from c1 because the erase before has moved the later drives of the changed copy down
    // by one, so index 4 no longer exists there. The copy keeps the model, hence the key
    // MB2000GCWDA-ZA10006.
    ojson inBox1 = c1["controllers"][0]["physicalDisks"][4];
    inBox1["SerialNumber"] = "ZA10006";
    inBox1["Bay"] = 6;
    ojson inBox2 = inBox1;
    inBox2["SerialNumber"] = "ZB20001";
    inBox2["EnclosureBoxNumber"] = 2;
    inBox2["Bay"] = 1;
    // Box and bay stand both on the drive and in its path. The path is replaced as a whole, so
    // that the two agree on box 2, bay 1.
    inBox2["Paths"] = {{{"Port", "2E"}, {"EnclosureBoxNumber", 2}, {"Bay", 1}}};
    ctl["physicalDisks"].push_back(inBox1);
    ctl["physicalDisks"].push_back(inBox2);

    // Objects that must exist after the second pass, from both enclosures. Answers are checked by
    // the position in this list. The firmware of 1-1 is left out because no such object is
    // expected any more.
    std::vector<Obj> tree = {arraySystem(),
                             enclosure(),
                             cage(),
                             processor(),
                             enclosure("1-2"),
                             cage("1-2"),
                             processor("1-2"),
                             firmware("VRQ_CVEnclosureFirmware", "1-2"),
                             location("VRQ_CVDriveCageLocation", "1-1"),
                             location("VRQ_CVStorageEnclosureLocation", "1-2")};
    // The five drives of box 1 after the change, the new ZA10006 included. The cage a drive
    // belongs to is later told from its position, so a drive of box 2 must not be put in here.
    const std::vector<std::string> stay = {"MB2000GCWDA-ZA10001", "MB2000GCWDA-ZA10003", "MB2000GCWDA-ZA10004",
                                           "MB2000GCWDA-ZA10005", "MB2000GCWDA-ZA10006"};
    for (const auto &k : stay) {
        tree.push_back(package(k));
        tree.push_back(drive(k));
    }
    tree.push_back(package("MB2000GCWDA-ZB20001"));
    // The first pass builds the tree on C1; the second sees the changes.
    std::string script = "tick\necho phase 1\nsleep 2\ntick\n" + enumerations();
    for (const auto &c : kElementClasses)
        script += "enumnames " + c + "\n";
    script += "get " + cage().script + "\nget " + location("VRQ_CVDriveCageLocation", "1-1").script + "\nget " +
              processor("1-2").script + "\n" + walk(tree);
    // The callback puts the changed fixture in place between the two ticks, and the sleep in the
    // script leaves time for it. It holds changed by reference, which is fine because run returns
    // before the test ends.
    BrokerRun r = run(script, {[&] { setFixture(changed); }});
    ASSERT_EQ(r.status("tick", 1)["rc"], 0) << r.err;

    // The links after the pass, derived by hand: the enclosure of box 1 is
    // new and has no firmware any more; the five drives of box 1 (four that
    // stay, one new) are in its new cage, the new drive of box 2 in the
    // second cage; ZA10002 left with its package, location and carrier
    // firmware.
    Obj as = arraySystem();
    std::vector<Link> want;
    // Each of the two enclosures brings five links. With the firmware link of 1-2 and three links
    // for each of the six drives, 29 are expected.
    for (const std::string &tag : {std::string("1-1"), std::string("1-2")}) {
        want.push_back({"VRQ_CVStorageEnclosureEnclosureLocation", "Element", enclosure(tag), "PhysicalLocation",
                        location("VRQ_CVStorageEnclosureLocation", tag)});
        want.push_back({"VRQ_CVStorageEnclosureStorageEnclosureProcessor", "Antecedent", enclosure(tag), "Dependent",
                        processor(tag)});
        want.push_back(
            {"VRQ_CVArraySystemStorageEnclosureProcessor", "GroupComponent", as, "PartComponent", processor(tag)});
        want.push_back({"VRQ_CVDriveCageDriveCageLocation", "Element", cage(tag), "PhysicalLocation",
                        location("VRQ_CVDriveCageLocation", tag)});
        want.push_back(
            {"VRQ_CVStorageEnclosureDriveCage", "GroupComponent", enclosure(tag), "PartComponent", cage(tag)});
    }
    want.push_back({"VRQ_CVStorageEnclosureProcessorEnclosureFirmware", "Dependent", processor("1-2"), "Antecedent",
                    firmware("VRQ_CVEnclosureFirmware", "1-2")});
    auto drives = stay;
    drives.push_back("MB2000GCWDA-ZB20001");
    // Runs parallel to drives: entry k is the serial of drive k, needed because locations are
    // keyed by serial alone. Both lists must be changed together.
    const std::vector<std::string> serials = {"ZA10001", "ZA10003", "ZA10004", "ZA10005", "ZA10006", "ZB20001"};
    for (size_t k = 0; k < drives.size(); k++) {
        // Positions 0 to 4 are the drives of box 1, position 5 is ZB20001 in box 2.
        want.push_back({"VRQ_CVDriveCageDiskPhysicalPackage", "GroupComponent", cage(k < 5 ? "1-1" : "1-2"),
                        "PartComponent", package(drives[k])});
        want.push_back(
            {"VRQ_CVDiskPhysicalPackageDiskDrive", "Antecedent", package(drives[k]), "Dependent", drive(drives[k])});
        want.push_back({"VRQ_CVDiskPhysicalPackageDiskDriveLocation", "Element", package(drives[k]), "PhysicalLocation",
                        location("VRQ_CVDiskDriveLocation", serials[k])});
    }
    EXPECT_EQ(enumeratedLinks(r, 0), linkTexts(want));

    std::multiset<std::string> firmwareIds = {firmware("VRQ_CVEnclosureFirmware", "1-2").id};
    EXPECT_EQ(sortedIds(r.items("enumnames", 5)), firmwareIds);
    EXPECT_TRUE(r.items("enumnames", 6).empty()); // carrier firmware of ZA10002
    EXPECT_TRUE(r.items("enumnames", 7).empty());
    EXPECT_EQ(r.items("enumnames", 8).size(), 6u);
    // The new enclosure's records, not the old one's.
    auto cageNow = r.items("get", 0);
    ASSERT_EQ(cageNow.size(), 1u);
    EXPECT_EQ(cageNow[0]["properties"]["SerialNumber"]["value"], "ENC0009");
    auto cageLocationNow = r.items("get", 1);
    ASSERT_EQ(cageLocationNow.size(), 1u);
    EXPECT_EQ(cageLocationNow[0]["properties"]["ElementLocationTag"]["value"], "Duplex Top");
    auto second2 = r.items("get", 2);
    ASSERT_EQ(second2.size(), 1u);
    EXPECT_EQ(second2[0]["properties"]["HealthState"]["value"], 20);
    EXPECT_EQ(second2[0]["properties"]["OperationalStatus"]["value"], ojson({6, 0, 0, 0}));

    // Every reference of the tree resolves: as many associators as distinct
    // other ends of the references (two links may join the same pair, as the
    // firmware and the array system). Every reference names the object itself
    // as well, so that end is counted out.
    for (size_t k = 0; k < tree.size(); k++) {
        EXPECT_EQ(r.status("references", static_cast<int>(k))["rc"], 0) << tree[k].id;
        std::set<std::string> ends = otherEnds(r.items("references", static_cast<int>(k)), "",
                                               [](const auto &i) { return i["properties"]; });
        // The empty case is taken first because size() is unsigned and 0 - 1 would wrap to a huge
        // number. For the package of ZA10001 the ends are itself, cage, drive and location: four,
        // less itself leaves three associators.
        EXPECT_EQ(ends.empty() ? 0 : ends.size() - 1, r.items("associatornames", static_cast<int>(k)).size())
            << tree[k].id;
    }
    // Looks at every answer line of the run, not only the enumerations. That works because the
    // script asks for no object before the second tick, so the removed drive has no rightful place
    // in any answer.
    for (const auto &l : r.lines)
        EXPECT_EQ(l.dump().find("ZA10002"), std::string::npos) << l.dump();
    std::string text = log();
    // Shows that the objects were taken out one kind at a time. The first six messages belong to
    // the replaced enclosure, the last four to the drive that left with its carrier firmware.
    for (const char *line : {"found drive cage to remove", "found drive cage location to remove",
                             "found enclosure to remove", "found enclosure location to remove",
                             "found enclosure processor to remove", "found enclosure processor firmware to remove",
                             "found disk location to remove", "found disk package to remove",
                             "found VoskCarrierApp Firmware to remove", "found VoskCarrierBootldr Firmware to remove"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

} // namespace
