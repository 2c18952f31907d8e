// One simulation root per test program: VESK_ROOT and VESK_TIME_SCALE are set
// before the product reads them, and the channel device directory exists.
#ifndef TEST_ROOT_H
#define TEST_ROOT_H

#include "vtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class RootEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir().reset(new vtest::TempDir("ch"));
        setenv("VESK_ROOT", dir()->path().c_str(), 1);
        setenv("VESK_TIME_SCALE", "100", 1);
        vtest::mkdirs(dev_dir());
        vtest::mkdirs(dir()->path() + "/dev");
    }
    void TearDown() override { dir().reset(); }

    static std::unique_ptr<vtest::TempDir> &dir()
    {
        static std::unique_ptr<vtest::TempDir> d;
        return d;
    }
    static std::string root() { return dir()->path(); }
    static std::string dev_dir() { return root() + "/vmfs/devices/char/vmkdriver"; }
    static std::string dev(int n) { return dev_dir() + "/kelmio-d0ccb" + std::to_string(n); }
};

#define VESK_TEST_ROOT_ENV \
    static ::testing::Environment *const vesk_root_env = ::testing::AddGlobalTestEnvironment(new RootEnv)

#endif
