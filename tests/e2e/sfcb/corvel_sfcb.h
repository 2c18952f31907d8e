// The array-controller provider inside sfcb: a root with the fixture
// tests/fixtures/corvel/FIXTURE.json and the options that start sfcb with the
// provider beside the test provider B (the host computer system), and a test
// base that starts it on C1. The including target defines the CORVEL_*
// directories.
#ifndef CORVEL_SFCB_H
#define CORVEL_SFCB_H

#include "sfcbd.h"

#include <gtest/gtest.h>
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

// A test with sfcb started on the fixture C1 (skipped where sfcb is not
// built).
class CorvelSfcbTest : public ::testing::Test {
protected:
    vtest::TempDir root{"sfcbcorvel"};
    vtest::Sfcbd broker;

    void SetUp() override
    {
        std::string why = vtest::Sfcbd::unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(broker.start(root / "broker", corvelSfcbOptions(root, "C1"))) << broker.error();
    }
};

#endif
