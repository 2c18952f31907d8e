// Drives changing their role in a logical drive, inside cimbroker: a spare
// standing in for a failed member, a spare used up, a spare added back, a data
// drive leaving and joining as a spare, a path lost and regained, an enclosure
// replaced under the same box number and the last spares gone. After every
// pass each reference of every association resolves through get, and no
// association is served twice.
#include "../baseserver/broker_lines.h"
#include "broker_pipe.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>
#include <tuple>

using namespace broker_lines;

namespace {

// The answers to an enumeration do not repeat the request, so passAndResolve assigns them by
// position in this list. everyClass appends it too, which makes a class added here part of both
// tests.
const std::vector<std::string> kAssociationClasses = {
    "VRQ_CVComputerSystemArraySystem", "VRQ_CVPhysicalPackageArraySystem", "VRQ_CVProductPhysicalPackage",
    "VRQ_CVPhysicalPackagePortController", "VRQ_CVArraySystemPortController",
    "VRQ_CVArrayControllerPhysicalPackageArrayController", "VRQ_CVComputerSystemPortController",
    "VRQ_CVArraySystemArrayController", "VRQ_CVPhysicalPackageArrayControllerPhysicalPackage",
    "VRQ_CVPhysicalPackageArraySystemLocation", "VRQ_CVArrayControllerPhysicalPackageArrayControllerLocation",
    "VRQ_CVArraySystemDAPort", "VRQ_CVDAPortSCSIProtocolEndpoint", "VRQ_CVArraySystemSCSIProtocolEndpoint",
    "VRQ_CVArraySystemSCSIProtocolController", "VRQ_CVSCSIProtocolEndpointSCSIProtocolController",
    "VRQ_CVArraySystemFirmware", "VRQ_CVFirmwareArraySystem", "VRQ_CVArraySystemStorageVolume",
    "VRQ_CVSCSIProtocolControllerStorageVolume", "VRQ_CVStorageVolumeStorageSetting",
    "VRQ_CVStorageSpecificCollectionArraySystem", "VRQ_CVStorageGroupHostedCollection",
    "VRQ_CVArraySystemDiskDrive", "VRQ_CVDiskDriveDiskDriveFirmware", "VRQ_CVPhysicalPackageStorageEnclosure",
    "VRQ_CVStorageEnclosureEnclosureLocation", "VRQ_CVStorageEnclosureStorageEnclosureProcessor",
    "VRQ_CVArraySystemStorageEnclosureProcessor", "VRQ_CVStorageEnclosureProcessorEnclosureFirmware",
    "VRQ_CVDriveCageDriveCageLocation", "VRQ_CVStorageEnclosureDriveCage", "VRQ_CVDriveCageDiskPhysicalPackage",
    "VRQ_CVDiskPhysicalPackageDiskDrive", "VRQ_CVDiskPhysicalPackageDiskDriveLocation",
    "VRQ_CVVoskCarrierAppElementFirmwareIdentity", "VRQ_CVVoskCarrierAppInstalledFirmwareIdentity",
    "VRQ_CVVoskCarrierBootldrElementFirmwareIdentity", "VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity",
    "VRQ_CVArraySystemISASPort", "VRQ_CVArraySystemISASSCSIProtocolEndpoint",
    "VRQ_CVISASPortISASSCSIProtocolEndpoint", "VRQ_CVPortControllerISASPort", "VRQ_CVArraySystemTSASPort",
    "VRQ_CVArraySystemTSASSCSIProtocolEndpoint", "VRQ_CVTSASPortTSASSCSIProtocolEndpoint",
    "VRQ_CVDiskDriveTSASSCSIProtocolEndpoint", "VRQ_CVInstalledSoftwareIdentityDriver",
    "VRQ_CVElementSoftwareIdentityDriver", "VRQ_CVArraySystemStoragePool", "VRQ_CVArraySystemPrimordialPool",
    "VRQ_CVStoragePoolStorageExtent", "VRQ_CVPrimordialPoolStorageCapabilities",
    "VRQ_CVStoragePoolStorageCapabilities", "VRQ_CVArraySystemStorageExtent", "VRQ_CVDiskDriveStorageExtent",
    "VRQ_CVStorageExtentStorageVolume", "VRQ_CVSpareExtentStorageRedundancySet", "VRQ_CVSpareExtentStorageExtent",
    "VRQ_CVStorageRedundancySetStorageExtent", "VRQ_CVDiskDriveMediaAccessStatData",
    "VRQ_CVPrimordialPoolStoragePool", "VRQ_CVStoragePoolStorageVolume", "VRQ_CVCacheVolumeStorageVolume",
    "VRQ_CVSCSIInitiatorTargetLogicalUnitPath"};

// The drive a reference names ("RL1".."RL6"), "LDA" for the logical drive's
// volume and set, else the class of the referenced object.
std::string label(const std::string &ref)
{
    // The dash before and the quote after tie the match to the end of a key value, as in ...-RL1".
    // Drives are tried before LDA, so a path that names both is labelled by the drive.
    for (const char *d : {"RL1", "RL2", "RL3", "RL4", "RL5", "RL6"})
        if (ref.find(std::string("-") + d + "\"") != std::string::npos)
            return d;
    if (ref.find("LDA") != std::string::npos)
        return "LDA";
    // Searches backwards from the first dot for the colon that ends the namespace, so colons
    // within key values do not count. //testhost/root/orvq:VRQ_CVStoragePool.InstanceID=... gives
    // VRQ_CVStoragePool. Without a colon the arithmetic wraps to the start of the text.
    size_t colon = ref.rfind(':', ref.find('.'));
    return ref.substr(colon + 1, ref.find('.') - colon - 1);
}

// The links of one pass between the drives and the logical drive LDA, each
// as "end>end" (labels, in the association's key order).
struct Links {
    // The first five are filled from association instances, sets from the enumerated redundancy
    // sets and therefore with bare labels such as LDA. Being sets they do not show duplicates;
    // passAndResolve checks for those on the full paths.
    std::set<std::string> extentVolume, poolExtent, setExtent, spareSet, spareExtent, sets;
};

// doc is the controller data in memory. A test alters it through the helpers, calls write() to
// bring it to disk and then lets a pass run; a change without write() never reaches the provider.
struct CorvelRelink : ::testing::Test {
    vtest::TempDir root{"corvelrelink"};
    vtest::BrokerPipe broker;
    ojson doc;
    // How many lines of the output file earlier calls of fresh() have handed out. The file grows
    // over the whole test, so without it old answers would be counted again.
    size_t cursor = 0;

    void SetUp() override
    {
        vtest::mkdirs(root / "sim/corvel");
        doc = ojson::parse(vtest::read_file(std::string(CORVEL_FIXTURES) + "/C-relink.json"));
        write();
    }
    // Runs also when a failed assertion has ended the test body early, so the broker is shut down
    // in that case as well.
    void TearDown() override { broker.finish(); }
    void write()
    {
        // The data goes into a second file that is then renamed over the real one. The rename
        // swaps the whole file at once, so a provider reading at that moment gets the old or the
        // new data but no half-written JSON.
        std::string file = root / "sim/corvel/controllers.json";
        vtest::write_file(file + ".new", doc.dump(1));
        ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
    }
    ojson &controller() { return doc["controllers"][0]; }
    // Hands out a reference into doc, so assigning to it changes the data. It must not be kept
    // across a push_back or removeDrive on the list, which may move the drives. An unknown serial
    // throws, since a quiet miss would leave a step without effect.
    ojson &drive(const std::string &serial)
    {
        for (auto &d : controller()["physicalDisks"])
            if (d["SerialNumber"] == serial)
                return d;
        throw std::runtime_error("no drive " + serial);
    }
    // Copies the drives to keep into a new list and leaves their DiskID values as they are, so the
    // ids used by the logical drives stay valid. An unknown serial leaves the list as it was.
    // Members and spare lists are the caller's to adjust.
    void removeDrive(const std::string &serial)
    {
        // Started as an array and not as a plain ojson, which would be null and be written as null
        // if no drive were kept.
        ojson kept = ojson::array();
        for (auto &d : controller()["physicalDisks"])
            if (d["SerialNumber"] != serial)
                kept.push_back(d);
        controller()["physicalDisks"] = kept;
    }
    // The first logical drive is LDA in these tests; others are appended after it.
    ojson &logical() { return controller()["logicalDisks"][0]; }

    // Must come after the first write(), as the provider then finds its data in place. Log,
    // settings and journal lie in the temporary root, so a run touches no files of another.
    void start()
    {
        std::vector<std::string> env = {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
                                        "VRQ_INDICATIONDB=" CORVEL_SHIPPED_DB, "VRQ_HOSTNAME=testhost",
                                        "VRQ_SETTINGS_FILE=" + (root / "settings.conf"),
                                        "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl")};
        broker.start(CORVEL_CIMBROKER, {}, root / "script.fifo", env, root / "out.jsonl");
        // The second library serves VRQ_ComputerSystem, which the VRQ_CV* pattern does not cover.
        // The autostart command names a class of the first load and so has to follow it.
        broker.send("load VRQCorvel \"" CORVEL_LIB "\" VRQ_CV* VRQ_AutoStartCorvel\n"
                    "load VRQTestB \"" CORVEL_LIB_HOST "\" VRQ_ComputerSystem\n"
                    "autostart VRQ_AutoStartCorvel\n");
    }
    // The answer lines since the last call.
    std::vector<ojson> fresh()
    {
        // sync comes first, so that the answers to the commands sent so far are in the file before
        // it is read.
        broker.sync();
        std::vector<ojson> all = jsonLines(root / "out.jsonl");
        // The min keeps the start within the vector should the file have fewer lines than were
        // read before; the result is then empty.
        std::vector<ojson> out(all.begin() + static_cast<long>(std::min(cursor, all.size())), all.end());
        cursor = all.size();
        return out;
    }

    // One pass, then every association enumerated: no path twice, and a get
    // of every reference answers. Hands back the links of the drives.
    Links passAndResolve(const std::string &what)
    {
        // All commands are sent before any answer is read. The answers come in order, which is
        // what the counters k and g below rely on.
        broker.send("tick\n");
        for (const auto &c : kAssociationClasses)
            broker.send("enum " + c + "\n");
        std::vector<ojson> lines = fresh();
        std::map<std::string, std::vector<ojson>> byClass;
        size_t k = 0;
        for (const auto &l : lines) {
            // The tick answers as well and must not move the counter.
            if (l.value("op", "") != "enum")
                continue;
            // A line with an instance belongs to the enumeration still open; the line without one
            // closes it with its status, and only then does k move on. A class with no instances
            // therefore still takes its place. at() throws if more enumerations close than were
            // asked for.
            if (l.contains("instance")) {
                byClass[kAssociationClasses.at(k)].push_back(l["instance"]);
                continue;
            }
            EXPECT_EQ(l["rc"], 0) << what << ": enum " << kAssociationClasses.at(k);
            k++;
        }
        EXPECT_EQ(k, kAssociationClasses.size()) << what;
        Links links;
        std::set<std::string> refs;
        for (const auto &c : byClass) {
            std::multiset<std::string> ids = pathIds(c.second);
            // Putting the ids in a set drops repeats, so a smaller size means that a path was
            // served twice.
            EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << what << ": " << c.first
                                                                                        << " twice";
            // For the five association classes that hold the drive roles: the member of Links to
            // fill, and the two reference properties in the order of the label. For
            // VRQ_CVStorageExtentStorageVolume the Antecedent is the extent and the Dependent the
            // volume, which gives "RL1>LDA".
            static const std::map<std::string, std::tuple<std::set<std::string> Links::*, const char *, const char *>>
                tracked = {
                    {"VRQ_CVStorageExtentStorageVolume", {&Links::extentVolume, "Antecedent", "Dependent"}},
                    {"VRQ_CVStoragePoolStorageExtent", {&Links::poolExtent, "GroupComponent", "PartComponent"}},
                    {"VRQ_CVStorageRedundancySetStorageExtent", {&Links::setExtent, "Collection", "Member"}},
                    {"VRQ_CVSpareExtentStorageRedundancySet", {&Links::spareSet, "Antecedent", "Dependent"}},
                    {"VRQ_CVSpareExtentStorageExtent", {&Links::spareExtent, "Antecedent", "Dependent"}}};
            auto t = tracked.find(c.first);
            for (const auto &i : c.second) {
                // References are collected from every class, also the untracked ones, and the set
                // keeps one of each, so an object named by many links is fetched once.
                for (auto &p : i["properties"].items())
                    if (p.value()["type"] == "reference")
                        refs.insert(p.value()["value"].get<std::string>());
                if (t == tracked.end())
                    continue;
                const ojson &props = i["properties"];
                (links.*std::get<0>(t->second))
                    .insert(label(props[std::get<1>(t->second)]["value"].get<std::string>()) + ">" +
                            label(props[std::get<2>(t->second)]["value"].get<std::string>()));
            }
        }
        // Copied to a vector so that an answer can be matched to its question by number. The order
        // is that of the set.
        std::vector<std::string> asked(refs.begin(), refs.end());
        for (const auto &r : asked)
            broker.send("get " + r + "\n");
        // Every class an association names, enumerated: no object twice.
        std::set<std::string> classes = {"VRQ_CVStorageRedundancySet"};
        for (const auto &r : asked)
            if (r.find("root/orvq:") != std::string::npos)
                classes.insert(r.substr(r.find("root/orvq:") + 10, r.find('.') - r.find("root/orvq:") - 10));
        for (const auto &c : classes)
            broker.send("enumnames " + c + "\n");
        size_t g = 0;
        std::map<std::string, std::multiset<std::string>> names;
        // Walks the classes in the order the commands were sent, which is the set's own order. A
        // line with a path belongs to the current class, a line without one ends it.
        auto cls = classes.begin();
        for (const auto &l : fresh()) {
            if (l.value("op", "") == "enumnames") {
                if (l.contains("path"))
                    names[*cls].insert(l["path"]["text"].get<std::string>());
                else
                    ++cls;
                continue;
            }
            // A get answers with its instance and then a closing line. Only the closing line is
            // counted, and its count has to be 1: the reference leads to exactly one object.
            if (l.value("op", "") != "get" || l.contains("instance"))
                continue;
            EXPECT_EQ(l["rc"], 0) << what << ": get " << asked.at(g);
            EXPECT_EQ(l["count"], 1) << what << ": get " << asked.at(g);
            g++;
        }
        EXPECT_EQ(g, asked.size()) << what;
        // Reaching the end means every enumeration was closed. Together with the check of g it
        // catches a broker that stopped answering halfway, which would otherwise look like a pass
        // with few objects.
        EXPECT_TRUE(cls == classes.end()) << what;
        for (const auto &n : names) {
            EXPECT_EQ(std::set<std::string>(n.second.begin(), n.second.end()).size(), n.second.size())
                << what << ": " << n.first << " twice";
            if (n.first == "VRQ_CVStorageRedundancySet")
                for (const auto &p : n.second)
                    links.sets.insert(label(p));
        }
        return links;
    }
};

using Set = std::set<std::string>;

TEST_F(CorvelRelink, RolesFollowedThroughASequenceWithEveryReferenceResolved)
{
    // The broker is started once and lives through the whole sequence, so each step tests the move
    // from the tree of the step before and not a fresh build.
    start();
    struct Step {
        std::string what;
        std::function<void(CorvelRelink &)> change;
        Set extentVolume, poolExtent, setExtent, spareSet, spareExtent, sets;
    };
    // RL1..RL3 data, RL4 a standby spare of LDA. The pool end is labelled
    // by its class; the spare-to-drive link reads "spare>member".
    const std::vector<Step> steps = {
        {"built", [](CorvelRelink &) {},
         {"RL1>LDA", "RL2>LDA", "RL3>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL2", "VRQ_CVStoragePool>RL3"},
         {"LDA>RL1", "LDA>RL2", "LDA>RL3"},
         {"RL4>LDA"},
         {},
         {"LDA"}},
        {"spare stands in for RL2",
         [](CorvelRelink &t) {
             t.drive("RL2")["Status"] = 3;
             t.drive("RL4")["IsActiveSpare"] = true;
             // The pair reads spare first, then the drive it replaces, by DiskID: 3 is RL4 and 1
             // is RL2. This is the link expected below as "RL4>RL2". RL2 remains a data member
             // meanwhile.
             t.logical()["ReplacedDiskIDs"] = ojson::array({3, 1});
         },
         {"RL1>LDA", "RL2>LDA", "RL3>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL2", "VRQ_CVStoragePool>RL3"},
         {"LDA>RL1", "LDA>RL2", "LDA>RL3"},
         {"RL4>LDA"},
         {"RL4>RL2"},
         {"LDA"}},
        // Its state reported once more while it still stands in for RL2:
        // the link it has is not made a second time.
        {"spare state of RL4 reported again", [](CorvelRelink &t) { t.drive("RL4")["IsActiveSpare"] = false; },
         {"RL1>LDA", "RL2>LDA", "RL3>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL2", "VRQ_CVStoragePool>RL3"},
         {"LDA>RL1", "LDA>RL2", "LDA>RL3"},
         {"RL4>LDA"},
         {"RL4>RL2"},
         {"LDA"}},
        {"spare used up: RL2 gone, RL4 a data member",
         [](CorvelRelink &t) {
             t.removeDrive("RL2");
             // In these steps Configuration 3 goes with a spare, 2 with a data drive and 1 with a
             // drive in neither role. With RL4 now at 2 no spare is left, so the redundancy set
             // and its links are expected to vanish while RL4 gets volume and pool links.
             t.drive("RL4")["Configuration"] = 2;
             t.drive("RL4")["IsActiveSpare"] = false;
             t.logical()["Members"] = ojson::array({"RL1", "RL3", "RL4"});
             t.logical()["ReplacedDiskIDs"] = ojson::array();
             t.logical()["SpareDriveIDs"] = ojson::array();
         },
         {"RL1>LDA", "RL3>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL3", "VRQ_CVStoragePool>RL4"},
         {},
         {},
         {},
         {}},
        {"spare RL5 added back in bay 2",
         [](CorvelRelink &t) {
             // A copy, so RL1 stays as it is. Serial, DiskID and bay must be made unique, and the
             // bay stands a second time in the path. A spare is listed in Members as well as, by
             // its id 4, in SpareDriveIDs.
             ojson d = t.drive("RL1");
             d["SerialNumber"] = "RL5";
             d["DiskID"] = 4;
             d["Bay"] = 2;
             d["Configuration"] = 3;
             d["Paths"][0]["Bay"] = 2;
             t.controller()["physicalDisks"].push_back(d);
             t.logical()["Members"] = ojson::array({"RL1", "RL3", "RL4", "RL5"});
             t.logical()["SpareDriveIDs"] = ojson::array({4});
         },
         {"RL1>LDA", "RL3>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL3", "VRQ_CVStoragePool>RL4"},
         {"LDA>RL1", "LDA>RL3", "LDA>RL4"},
         {"RL5>LDA"},
         {},
         {"LDA"}},
        {"data drive RL3 leaves",
         [](CorvelRelink &t) {
             // RL3 stays in the controller's drive list and only gives up its role. It is to lose
             // its volume, pool and set links while the drive itself remains.
             t.drive("RL3")["Configuration"] = 1;
             t.logical()["Members"] = ojson::array({"RL1", "RL4", "RL5"});
         },
         {"RL1>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL4"},
         {"LDA>RL1", "LDA>RL4"},
         {"RL5>LDA"},
         {},
         {"LDA"}},
        {"RL3 joins as a spare standing in for RL1",
         [](CorvelRelink &t) {
             t.drive("RL3")["Configuration"] = 3;
             t.drive("RL3")["IsActiveSpare"] = true;
             t.logical()["Members"] = ojson::array({"RL1", "RL3", "RL4", "RL5"});
             // Now two spares, RL3 with id 2 and RL5 with id 4. Only RL3 stands in for a drive, so
             // both have a link to the set but just "RL3>RL1" is expected between extents. The
             // pair {2, 0} names them spare first.
             t.logical()["SpareDriveIDs"] = ojson::array({2, 4});
             t.logical()["ReplacedDiskIDs"] = ojson::array({2, 0});
         },
         {"RL1>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL4"},
         {"LDA>RL1", "LDA>RL4"},
         {"RL3>LDA", "RL5>LDA"},
         {"RL3>RL1"},
         {"LDA"}},
        {"RL3 stands in for none any more",
         [](CorvelRelink &t) {
             // Both signs of standing in are withdrawn in one step. RL3 keeps Configuration 3 and
             // its place in the spare list, so its link to the set stays and only the one to RL1
             // goes.
             t.drive("RL3")["IsActiveSpare"] = false;
             t.logical()["ReplacedDiskIDs"] = ojson::array();
         },
         {"RL1>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL4"},
         {"LDA>RL1", "LDA>RL4"},
         {"RL3>LDA", "RL5>LDA"},
         {},
         {"LDA"}},
        {"RL1 loses its path", [](CorvelRelink &t) { t.drive("RL1")["Paths"] = ojson::array(); },
         {"RL1>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL4"},
         {"LDA>RL1", "LDA>RL4"},
         {"RL3>LDA", "RL5>LDA"},
         {},
         {"LDA"}},
        {"RL1 regains it",
         [](CorvelRelink &t) {
             // Puts back a list with a single path. The expected links are the same as in the two
             // steps before, as losing or regaining a path must not touch the roles.
             t.drive("RL1")["Paths"] = ojson::array({{{"Port", "1I"}, {"EnclosureBoxNumber", 1}, {"Bay", 1},
                                                      {"Status", 2}}});
         },
         {"RL1>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL4"},
         {"LDA>RL1", "LDA>RL4"},
         {"RL3>LDA", "RL5>LDA"},
         {},
         {"LDA"}},
        {"enclosure replaced in box 1",
         [](CorvelRelink &t) { t.controller()["enclosures"][0]["SerialNumber"] = "ENC0009"; },
         {"RL1>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL4"},
         {"LDA>RL1", "LDA>RL4"},
         {"RL3>LDA", "RL5>LDA"},
         {},
         {"LDA"}},
        {"last spares gone",
         [](CorvelRelink &t) {
             // The drives leave the controller and the logical drive in the same step; leaving
             // their serials in Members would describe another case. Without a spare the set goes
             // again, as it did when RL4 was used up.
             t.removeDrive("RL3");
             t.removeDrive("RL5");
             t.logical()["Members"] = ojson::array({"RL1", "RL4"});
             t.logical()["SpareDriveIDs"] = ojson::array();
         },
         {"RL1>LDA", "RL4>LDA"},
         {"VRQ_CVStoragePool>RL1", "VRQ_CVStoragePool>RL4"},
         {},
         {},
         {},
         {}},
    };
    // Change, write, pass: the file must be complete before the tick. The comparisons do not
    // abort, so one run shows all differences of a step, and the name of the step tells where they
    // arose.
    for (const auto &s : steps) {
        s.change(*this);
        write();
        Links got = passAndResolve(s.what);
        EXPECT_EQ(got.extentVolume, s.extentVolume) << s.what;
        EXPECT_EQ(got.poolExtent, s.poolExtent) << s.what;
        EXPECT_EQ(got.setExtent, s.setExtent) << s.what;
        EXPECT_EQ(got.spareSet, s.spareSet) << s.what;
        EXPECT_EQ(got.spareExtent, s.spareExtent) << s.what;
        EXPECT_EQ(got.sets, s.sets) << s.what;
    }
    // Ended before the log is read, so that what the provider logs up to its end can be in the
    // file.
    EXPECT_TRUE(broker.finish());
    std::string text = vtest::read_file(root / "vrq.log");
    EXPECT_NE(text.find("create new redundancy set "), std::string::npos);
    EXPECT_NE(text.find("found passive spare path"), std::string::npos);
}

} // namespace

namespace {

// Every class the provider serves, elements first.
std::vector<std::string> everyClass()
{
    // The order is that of the requests, and treeOf assigns the answers by it. Both trees of a
    // comparison must be asked with the same list.
    std::vector<std::string> classes = {
        "VRQ_CVArrayController", "VRQ_CVArrayControllerLocation", "VRQ_CVArrayControllerPhysicalPackage",
        "VRQ_CVArraySystem", "VRQ_CVArraySystemLocation", "VRQ_CVDAPort", "VRQ_CVDiskDrive",
        "VRQ_CVDiskDriveFirmware", "VRQ_CVDiskDriveLocation", "VRQ_CVDiskPhysicalPackage", "VRQ_CVDriveCage",
        "VRQ_CVDriveCageLocation", "VRQ_CVEnclosureFirmware", "VRQ_CVFirmware", "VRQ_CVISASPort",
        "VRQ_CVISASSCSIProtocolEndpoint", "VRQ_CVMediaAccessStatData", "VRQ_CVPhysicalPackage",
        "VRQ_CVPortController", "VRQ_CVPrimordialPool", "VRQ_CVProduct", "VRQ_CVSCSIProtocolController",
        "VRQ_CVSCSIProtocolEndpoint", "VRQ_CVSoftwareIdentityDriver", "VRQ_CVStorageCapabilities",
        "VRQ_CVStorageEnclosure", "VRQ_CVStorageEnclosureLocation", "VRQ_CVStorageEnclosureProcessor",
        "VRQ_CVStorageExtent", "VRQ_CVStoragePool", "VRQ_CVStorageRedundancySet", "VRQ_CVStorageSetting",
        "VRQ_CVStorageSpecificCollection", "VRQ_CVStorageVolume", "VRQ_CVTSASPort", "VRQ_CVTSASSCSIProtocolEndpoint",
        "VRQ_CVVoskCarrierAppFirmware", "VRQ_CVVoskCarrierBootldrFirmware"};
    classes.insert(classes.end(), kAssociationClasses.begin(), kAssociationClasses.end());
    return classes;
}

// A tree: per class the path texts of its objects (a multiset, so that an
// object served twice shows).
using Tree = std::map<std::string, std::multiset<std::string>>;

// The enumnames answers of LINES, in the order of CLASSES.
Tree treeOf(const std::vector<ojson> &lines, const std::vector<std::string> &classes)
{
    // A class without objects gets no entry in the tree, since entries are made only when a path
    // arrives. onlyIn therefore treats a missing class as one with zero objects.
    Tree tree;
    size_t k = 0;
    for (const auto &l : lines) {
        if (l.value("op", "") != "enumnames")
            continue;
        if (l.contains("path")) {
            tree[classes.at(k)].insert(l["path"]["text"].get<std::string>());
            continue;
        }
        EXPECT_EQ(l["rc"], 0) << "enumnames " << classes.at(k);
        // Only the closing line of an enumeration gets here. The final comparison of k with the
        // number of classes shows whether one was left unanswered.
        k++;
    }
    EXPECT_EQ(k, classes.size());
    return tree;
}

// "Class ends": the drives and logical drives a path names, in order.
std::string describe(const std::string &cls, const std::string &path)
{
    std::set<std::string> names;
    // find_first_of stops at any R or L, not at the pair, so each hit is checked as three
    // characters: RL and a digit, or LD and A or B. The R in VRQ_ is such a hit and is turned
    // down. at++ then moves on by one character.
    for (size_t at = 0; (at = path.find_first_of("RL", at)) != std::string::npos; at++) {
        const std::string three = path.substr(at, 3);
        if (three.size() == 3 && ((three[0] == 'R' && three[1] == 'L' && isdigit(three[2])) ||
                                  (three[0] == 'L' && three[1] == 'D' && (three[2] == 'A' || three[2] == 'B'))))
            names.insert(three);
    }
    // The set has sorted the names, so the text does not depend on their order in the path: a link
    // between RL2 and LDA always ends in "LDA RL2", the form the expected rows use.
    std::string s = cls;
    for (const auto &n : names)
        s += " " + n;
    return s;
}

// What A holds and B does not, described; an object held twice counts.
std::set<std::string> onlyIn(const Tree &a, const Tree &b)
{
    std::set<std::string> out;
    for (const auto &c : a) {
        auto other = b.find(c.first);
        for (const auto &p : std::set<std::string>(c.second.begin(), c.second.end())) {
            // Counts and not mere presence are compared. An object held twice in A and once in B
            // is reported with " (x2)", one held once in both is not. The look goes one way only,
            // so the test calls this with the trees in both orders.
            const size_t have = c.second.count(p), there = other == b.end() ? 0 : other->second.count(p);
            if (have > there)
                out.insert(describe(c.first, p) + (have > 1 ? " (x" + std::to_string(have) + ")" : ""));
        }
    }
    return out;
}

// Uses the same broker and data helpers on a larger setup with two logical drives that share a
// data drive and a spare, so that a pass has to undo one of two like links and leave the other.
struct CorvelReconcile : CorvelRelink {
    std::vector<std::string> classes = everyClass();

    void SetUp() override
    {
        // Has to come first: it creates the directory and loads the data that is changed here. The
        // write at the end replaces the file it wrote, still before start().
        CorvelRelink::SetUp();
        // RL1 belongs to LDA and LDB; spare RL6 stands in for it in both.
        addDrive("RL5", 4, 5, 2);
        addDrive("RL6", 5, 6, 3);
        drive("RL6")["IsActiveSpare"] = true;
        logical()["Members"] = ojson::array({"RL1", "RL2", "RL3", "RL4", "RL6"});
        // The ids belong to RL4 and RL6. Below, {5, 0} says that RL6 stands in for RL1, and LDB
        // gets the same pair.
        logical()["SpareDriveIDs"] = ojson::array({3, 5});
        logical()["ReplacedDiskIDs"] = ojson::array({5, 0});
        // Copied after LDA is complete, so LDB takes over what is not set anew here. Serial,
        // volume number and OS name have to differ, or the two could not be told apart.
        ojson b = logical();
        b["SerialNumber"] = "LDB";
        b["LogicalVolumeNumber"] = 1;
        b["OSName"] = "/dev/sdb";
        b["Members"] = ojson::array({"RL1", "RL5", "RL6"});
        b["DataDriveIDs"] = ojson::array({0, 4});
        b["SpareDriveIDs"] = ojson::array({5});
        b["ReplacedDiskIDs"] = ojson::array({5, 0});
        controller()["logicalDisks"].push_back(b);
        write();
    }
    // RL1 serves as the pattern and must still be on the controller, else drive() throws. Fields
    // not set here, the status among them, are those RL1 has at the time of the call. id and bay
    // must not be in use.
    void addDrive(const std::string &serial, int id, int bay, int configuration)
    {
        ojson d = drive("RL1");
        d["SerialNumber"] = serial;
        d["DiskID"] = id;
        d["Bay"] = bay;
        d["Configuration"] = configuration;
        d["Paths"][0]["Bay"] = bay;
        controller()["physicalDisks"].push_back(d);
    }
    // Valid only once SetUp has appended the second logical drive; the index does not hold in the
    // plain CorvelRelink setup.
    ojson &logicalB() { return controller()["logicalDisks"][1]; }

    // The tree after a pass of the running provider.
    Tree reconciled()
    {
        // The tick makes the running provider take in the written data first; the names asked for
        // after it are then those of the updated tree.
        broker.send("tick\n");
        for (const auto &c : classes)
            broker.send("enumnames " + c + "\n");
        return treeOf(fresh(), classes);
    }
    // The tree a provider builds on the current data, in a broker of its own.
    Tree built(const std::string &what)
    {
        // A directory of its own keeps this broker's data, log and settings apart from those of
        // the running one. The data comes from doc and not from the other file, so it is the state
        // the caller has just written.
        vtest::TempDir other{"corvelfresh"};
        vtest::mkdirs(other / "sim/corvel");
        vtest::write_file(other / "sim/corvel/controllers.json", doc.dump(1));
        // No tick and no autostart here: the tree must come from the first build alone, or the
        // comparison would set one update pass against another.
        std::string script = "load VRQCorvel \"" CORVEL_LIB "\" VRQ_CV*\nload VRQTestB \"" CORVEL_LIB_HOST
                             "\" VRQ_ComputerSystem\n";
        for (const auto &c : classes)
            script += "enumnames " + c + "\n";
        vtest::write_file(other / "script.txt", script);
        vtest::Proc p = vtest::Proc::spawn({CORVEL_CIMBROKER, "-o", other / "out.jsonl", other / "script.txt"},
                                           {"VESK_ROOT=" + other.path(), "VRQ_LOGFILE=" + (other / "vrq.log"),
                                            "VRQ_INDICATIONDB=" CORVEL_SHIPPED_DB, "VRQ_HOSTNAME=testhost",
                                            "VRQ_SETTINGS_FILE=" + (other / "settings.conf"),
                                            "VRQ_TRAPJOURNAL=" + (other / "traps.jsonl")},
                                           other / "broker.err");
        int ws = p.wait(60000);
        // A negative result is ruled out before the status macros are applied to it. On a failure
        // the broker's error output is added to the message.
        EXPECT_TRUE(ws >= 0 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << what << vtest::read_file(other / "broker.err");
        return treeOf(jsonLines(other / "out.jsonl"), classes);
    }
};

// After every change the running provider's tree equals, class by class and
// link by link, the tree of a provider built on the same data; where the
// pass keeps a redundancy set by the controller's spare list and the builder
// makes one by the members' configuration, the difference is exactly that.
TEST_F(CorvelReconcile, EveryPassMatchesAFreshBuildOfTheSameData)
{
    start();
    // onlyReconciled is what the running provider has beyond the fresh one, onlyBuilt the reverse,
    // both in the form of describe. Two empty sets demand equal trees.
    struct Row {
        std::string what;
        std::function<void(CorvelReconcile &)> change;
        std::set<std::string> onlyReconciled, onlyBuilt;
    };
    const std::vector<Row> rows = {
        {"built: one spare standing in for a drive of two logical drives", [](CorvelReconcile &) {}, {}, {}},
        {"shared data drive RL1 leaves LDA and stays in LDB",
         [](CorvelReconcile &t) {
             // Members, data ids and replaced pair of LDA are changed together: 1 and 2 are RL2
             // and RL3, and RL6 has nobody left to replace here. LDB is not touched, so the links
             // of RL1 and RL6 there must survive.
             t.logical()["Members"] = ojson::array({"RL2", "RL3", "RL4", "RL6"});
             t.logical()["DataDriveIDs"] = ojson::array({1, 2});
             t.logical()["ReplacedDiskIDs"] = ojson::array();
         },
         {},
         {}},
        {"shared spare RL6 leaves LDA and still stands in for RL1 in LDB",
         [](CorvelReconcile &t) {
             t.logical()["Members"] = ojson::array({"RL2", "RL3", "RL4"});
             // Only RL4 with id 3 remains as spare of LDA. RL6 keeps its active state and its
             // entries in LDB, so leaving one logical drive must not remove the drive's links to
             // the other.
             t.logical()["SpareDriveIDs"] = ojson::array({3});
         },
         {},
         {}},
        {"spare RL4 stands in for RL2",
         [](CorvelReconcile &t) {
             t.drive("RL2")["Status"] = 3;
             t.drive("RL4")["IsActiveSpare"] = true;
             t.logical()["ReplacedDiskIDs"] = ojson::array({3, 1});
         },
         {},
         {}},
        {"RL4 a data drive while LDA still lists it as its spare",
         [](CorvelReconcile &t) {
             // Here the two ways part. LDA still lists id 3, so the running provider keeps the set
             // with RL2, RL3 and RL4 as members; no member of LDA reports Configuration 3, so a
             // fresh build makes none. The four entries below are that set and its links.
             t.drive("RL4")["Configuration"] = 2;
             t.drive("RL4")["IsActiveSpare"] = false;
             t.logical()["ReplacedDiskIDs"] = ojson::array();
             t.logical()["AtLeastOneSpareAvailable"] = false;
         },
         {"VRQ_CVStorageRedundancySet LDA", "VRQ_CVStorageRedundancySetStorageExtent LDA RL2",
          "VRQ_CVStorageRedundancySetStorageExtent LDA RL3", "VRQ_CVStorageRedundancySetStorageExtent LDA RL4"},
         {}},
        {"new spare RL7 joins LDA",
         [](CorvelReconcile &t) {
             t.addDrive("RL7", 6, 7, 3);
             t.logical()["Members"] = ojson::array({"RL2", "RL3", "RL4", "RL7"});
             // RL4 with id 3 is now listed as data too, and the new RL7 with id 6 is the spare.
             // List and configuration agree again, so both trees must have the set.
             t.logical()["DataDriveIDs"] = ojson::array({1, 2, 3});
             t.logical()["SpareDriveIDs"] = ojson::array({6});
             t.logical()["AtLeastOneSpareAvailable"] = true;
         },
         {},
         {}},
        {"LDA's spare list empty while RL7 still reports configuration 3; RL3 leaves LDA, still a data drive",
         [](CorvelReconcile &t) {
             // The reverse case: the list is empty, so the running provider drops the set, while
             // RL7 still reports 3 and a fresh build makes one. RL3 leaves at the same time and so
             // is not among the members expected on the built side.
             t.logical()["SpareDriveIDs"] = ojson::array();
             t.logical()["Members"] = ojson::array({"RL2", "RL4", "RL7"});
             t.logical()["DataDriveIDs"] = ojson::array({1, 3});
         },
         {},
         {"VRQ_CVStorageRedundancySet LDA", "VRQ_CVSpareExtentStorageRedundancySet LDA RL7",
          "VRQ_CVStorageRedundancySetStorageExtent LDA RL2", "VRQ_CVStorageRedundancySetStorageExtent LDA RL4"}},
        {"RL7 leaves LDA, data drive RL5 leaves LDB and is no data drive any more",
         [](CorvelReconcile &t) {
             t.drive("RL5")["Configuration"] = 1;
             t.logicalB()["Members"] = ojson::array({"RL1", "RL6"});
             t.logicalB()["DataDriveIDs"] = ojson::array({0});
             t.logical()["Members"] = ojson::array({"RL2", "RL4"});
         },
         {},
         {}},
        {"RL5 joins LDA as a data drive, RL1 becomes LDB's spare",
         [](CorvelReconcile &t) {
             // RL5 moves to the other logical drive, having been without a role in the step
             // before.
             t.drive("RL5")["Configuration"] = 2;
             t.logical()["Members"] = ojson::array({"RL2", "RL4", "RL5"});
             t.logical()["DataDriveIDs"] = ojson::array({1, 3, 4});
             // RL1 and RL6 trade places within LDB: RL1 becomes the spare with id 0, RL6 the data
             // drive with id 5. Members of LDB stays as it is, so the pass can see the change only
             // in the configurations and the id lists.
             t.drive("RL1")["Configuration"] = 3;
             t.drive("RL6")["Configuration"] = 2;
             t.drive("RL6")["IsActiveSpare"] = false;
             t.logicalB()["DataDriveIDs"] = ojson::array({5});
             t.logicalB()["SpareDriveIDs"] = ojson::array({0});
             t.logicalB()["ReplacedDiskIDs"] = ojson::array();
         },
         {},
         {}},
        {"RL2 gone", [](CorvelReconcile &t) {
             t.removeDrive("RL2");
             t.logical()["Members"] = ojson::array({"RL4", "RL5"});
             // The ids of the remaining drives are not renumbered: 3 is still RL4 and 4 is RL5,
             // though both have moved up in the list.
             t.logical()["DataDriveIDs"] = ojson::array({3, 4});
         },
         {},
         {}},
    };
    for (const auto &row : rows) {
        row.change(*this);
        write();
        // Both trees come from the same state of doc, first from the provider that has lived
        // through all earlier rows, then from a new one. What the passes left behind or missed
        // thus shows as a difference.
        const Tree now = reconciled(), fresh = built(row.what);
        EXPECT_EQ(onlyIn(now, fresh), row.onlyReconciled) << row.what;
        EXPECT_EQ(onlyIn(fresh, now), row.onlyBuilt) << row.what;
        // An object served twice by both trees has equal counts and would pass onlyIn, so
        // duplicates are looked for in each tree by itself.
        for (const Tree *t : {&now, &fresh})
            for (const auto &c : *t)
                EXPECT_EQ(std::set<std::string>(c.second.begin(), c.second.end()).size(), c.second.size())
                    << row.what << ": " << c.first << " twice";
        // Guards against an empty comparison: two trees without content would be equal as well.
        // at() throws if the class has no entry at all.
        EXPECT_FALSE(now.at("VRQ_CVStorageExtentStorageVolume").empty()) << row.what;
    }
    // The kept set of a logical drive without a spare available reports
    // its redundancy lost.
    EXPECT_NE(vtest::read_file(root / "vrq.log").find("Redundancy State change, Old: 2 New: 4"), std::string::npos);
    EXPECT_TRUE(broker.finish());
}

} // namespace
