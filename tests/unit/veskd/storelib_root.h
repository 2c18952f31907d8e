// A test root for the RAID management library: the stand-in (or its build
// without the entry point) at /opt/vesk/libstorelib.so and a fixture.
#ifndef STORELIB_ROOT_H
#define STORELIB_ROOT_H

#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace storelib_test {

using json = nlohmann::json;

// One controller with two drives in a four-slot enclosure on connector 1.
inline const char *const kFixture = R"({"controllers": [{
  "ctrlId": 0, "subVendorId": 5520, "subDevId": 4353, "firmware": "5.160.01-3415",
  "productName": "Vesk RAID 8i", "serialNo": "SKC1234567", "enclEnumeration": true,
  "packageVersion": "51.16.0-4076", "pci": {"bus": 59, "device": 0, "function": 0},
  "driver": {"name": "lsi_mr3", "version": "7.716.03.00"}, "connectors": ["C0", "C1"],
  "enclosures": [{"deviceId": 252, "slotCount": 4, "connector": 1}],
  "drives": [
    {"deviceId": 8, "enclDeviceId": 252, "slot": 1, "sasAddress": "5000c500a1b2c3d4", "vendor": "SEAGATE",
     "product": "ST1200MM0099", "revision": "ST31", "serial": "WFK0ABCD", "rawSize": 2344225968,
     "temperature": 31, "blockSize": 512, "lds": 1},
    {"deviceId": 9, "enclDeviceId": 252, "slot": 3, "sasAddress": "0000000012345678", "vendor": "ATA",
     "product": "MZ7KM480", "revision": "GB32", "serial": "S2HSNX0H", "rawSize": 937703088, "sata": true,
     "ssd": true, "temperature": 255, "blockSize": 512, "spare": "commissioned", "lds": 0}]}]})";

// The tree exists only as long as dir does, so a Root must outlive its run() and journal() calls.
// dir is public so that a test can replace sim/storelib.json between two updates.
struct Root {
    vtest::TempDir dir{"storelib"};
    explicit Root(const char *library, const std::string &fixture = kFixture)
    {
        vtest::mkdirs(dir.path() + "/opt/vesk");
        vtest::mkdirs(dir.path() + "/sim");
        // A null LIBRARY skips the copy and leaves opt/vesk an empty directory. Otherwise the
        // file's content goes in under this fixed name, whatever the build's own file is called.
        if (library)
            vtest::write_file(dir.path() + "/opt/vesk/libstorelib.so", vtest::read_file(library), 0755);
        vtest::write_file(dir.path() + "/sim/storelib.json", fixture);
    }
    // FN's stdout in a child whose VESK_ROOT is this root.
    std::string run(const std::function<void()> &fn) const
    {
        // FN works on the child's copy of globals such as gSasList, so results come back only as
        // printed text, usually one JSON dump. A signal or a nonzero exit fails the test, yet the
        // output is still returned: a gtest ASSERT cannot be used in a function that returns a
        // value.
        int status = 0;
        std::string out = vtest::in_child({"VESK_ROOT=" + dir.path()}, fn, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return out;
    }
    std::vector<json> journal() const
    {
        std::vector<json> out;
        // Each line must be a complete JSON document, as parse() throws on anything else; entries
        // keep the file's order.
        for (auto &l : vtest::split_lines(vtest::read_file(dir.path() + "/sim/storelib.journal")))
            out.push_back(json::parse(l));
        return out;
    }
};

} // namespace storelib_test

#endif
