// The array-controller provider inside sfcb: a root with the fixture
// tests/fixtures/corvel/FIXTURE.json, and the options that start sfcb with the
// provider beside the test provider B (the host computer system). The
// including target defines the CORVEL_* directories.
#ifndef CORVEL_SFCB_H
#define CORVEL_SFCB_H

#include "sfcbd.h"

#include <string>

inline vtest::SfcbOptions corvelSfcbOptions(const vtest::TempDir &root, const std::string &fixture)
{
    vtest::mkdirs(root / "sim/corvel");
    vtest::write_file(root / "sim/corvel/controllers.json",
                      vtest::read_file(std::string(CORVEL_FIXTURES) + "/" + fixture + ".json"));
    vtest::SfcbOptions o;
    o.mofs = {CORVEL_MOFDIR "/VRQTestB.mof", CORVEL_MOFDIR "/VRQCorvel.mof"};
    o.regs = {CORVEL_MOFDIR "/VRQTestB.reg", CORVEL_MOFDIR "/VRQCorvel.reg"};
    o.providerDirs = {CORVEL_PROVIDER_DIR, CORVEL_HOST_PROVIDER_DIR};
    o.env = {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"), "VRQ_INDICATIONDB=" CORVEL_SHIPPED_DB,
             "VRQ_HOSTNAME=testhost", "VRQ_SETTINGS_FILE=" + (root / "settings.conf")};
    return o;
}

#endif
