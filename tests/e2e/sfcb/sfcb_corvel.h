// sfcb with the array-controller provider and test provider B (the host
// computer system), on a copy of a fixture of tests/fixtures/corvel.
#ifndef SFCB_CORVEL_H
#define SFCB_CORVEL_H

#include "sfcbd.h"

#include <string>

// Copies the fixture NAME into ROOT's simulated controllers and starts
// BROKER under ROOT; false (BROKER.error() tells) when it does not start.
inline bool startCorvelBroker(vtest::Sfcbd &broker, const vtest::TempDir &root, const std::string &name)
{
    vtest::mkdirs(root / "sim/corvel");
    vtest::write_file(root / "sim/corvel/controllers.json",
                      vtest::read_file(std::string(CORVEL_FIXTURES) + "/" + name + ".json"));
    vtest::SfcbOptions o;
    o.mofs = {CORVEL_MOFDIR "/VRQTestB.mof", CORVEL_MOFDIR "/VRQCorvel.mof"};
    o.regs = {CORVEL_MOFDIR "/VRQTestB.reg", CORVEL_MOFDIR "/VRQCorvel.reg"};
    o.providerDirs = {CORVEL_PROVIDER_DIR, CORVEL_HOST_PROVIDER_DIR};
    o.env = {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"), "VRQ_INDICATIONDB=" CORVEL_SHIPPED_DB,
             "VRQ_HOSTNAME=testhost", "VRQ_SETTINGS_FILE=" + (root / "settings.conf")};
    return broker.start(root / "broker", o);
}

#endif
