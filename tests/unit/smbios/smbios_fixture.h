// Shared set-up of the SMBIOS tests: one simulation root per test process
// (VESK_ROOT is read once), and images generated from descriptions into the
// SMBIOS device path under it.
#ifndef SMBIOS_FIXTURE_H
#define SMBIOS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "smbios_vmw.h"
#include "smbiosgen.h"
#include "vtest.h"

namespace smbiostest {

inline vtest::TempDir &root()
{
    static std::unique_ptr<vtest::TempDir> dir;
    if (!dir) {
        dir.reset(new vtest::TempDir("smbios"));
        setenv("VESK_ROOT", dir->path().c_str(), 1);
    }
    return *dir;
}

inline std::string device_path() { return root() / "vmfs/devices/char/mem/smbios"; }

// Writes the image of DESC as the SMBIOS device.
inline void write_device(const std::string &desc)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(vesk_smbiosgen::build_image(desc, &image, &error)) << error;
    ASSERT_TRUE(vesk_smbiosgen::write_image(image, device_path(), &error)) << error;
}

// Fresh reader over the image of DESC.
inline int load(const std::string &desc, int smbiosOnly = 1)
{
    SmBiosDeinit();
    write_device(desc);
    return SmBiosInit(smbiosOnly);
}

// All records of TYPE as a vector (empty when the request fails).
template <typename T>
std::vector<T> records(int type)
{
    T *p = nullptr;
    int n = -1;
    std::vector<T> out;
    if (getSmbiosRecordsByType(type, &p, &n) == 0)
        out.assign(p, p + n);
    free(p);
    return out;
}

inline std::string str(const uint8_t *s) { return reinterpret_cast<const char *>(s); }
inline std::string str(const char *s) { return s; }

class Reader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { root(); }
    void TearDown() override { SmBiosDeinit(); }
};

} // namespace smbiostest

#endif
