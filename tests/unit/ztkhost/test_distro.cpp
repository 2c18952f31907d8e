/*
 * Checks getDistro() against version texts written to tmp/vesk-distro.txt under a temporary root
 * and compares the fields it fills in. version_file() builds a text; read_with() stores it, calls
 * vesk_distro_reset() and reads it back, so a result kept in the process by one test cannot answer
 * for the next. root() has to run before the first getDistro() call because it sets VESK_ROOT, and
 * building the file path from it takes care of that.
 */
#include "libztkhost/distro.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// The seams read VESK_ROOT once per process: one root for the whole program.
vtest::TempDir &root()
{
    static vtest::TempDir r("distro");
    static bool set = [] {
        setenv("VESK_ROOT", r.path().c_str(), 1);
        return true;
    }();
    (void)set;
    return r;
}

// FIRST replaces the opening line, so a test can spoil that line alone while the remaining lines
// stay well formed.
std::string version_file(int update, int patch, const char *first = "VersionGet:")
{
    return std::string(first) + "\n   Product: VMware ESXi\n   Version: 6.7.0\n   Build: Releasebuild-812\n"
           "   Update: " + std::to_string(update) + "\n   Patch: " + std::to_string(patch) +
           "\nVMkernel host1 6.7.0 #1 SMP Release build-812 x86_64 x86_64 x86_64 ESXi\n";
}

distro_id_t read_with(const std::string &text)
{
    vtest::write_file(root() / "tmp/vesk-distro.txt", text);
    vesk_distro_reset();
    distro_id_t d;
    getDistro(&d);
    return d;
}

TEST(Distro, DescriptionByUpdateAndPatch)
{
    const struct {
        int update, patch;
        const char *description, *version;
    } cases[] = {
        {0, 0, "VMware ESXi 6.7.0 Build-812", "6.7.0 Build-812"},
        {3, 73, "VMware ESXi 6.7.0 Build-812 Update 3 Patch 73", "6.7.0 Build-812 Update 3 Patch 73"},
        {0, 2, "VMware ESXi 6.7.0 Build-812 Patch 2", "6.7.0 Build-812 Patch 2"},
        {2, 0, "VMware ESXi 6.7.0 Build-812 Update 2", "6.7.0 Build-812 Update 2"},
    };
    for (auto &c : cases) {
        distro_id_t d = read_with(version_file(c.update, c.patch));
        EXPECT_STREQ(d.Description, c.description);
        EXPECT_STREQ(d.LongDistro, c.description);
        EXPECT_STREQ(d.VersionString, c.version);
        EXPECT_STREQ(d.Vendor, "VMware ESXi");
        EXPECT_STREQ(d.Role, "Server");
        EXPECT_STREQ(d.Code, "Server_3");
        EXPECT_STREQ(d.SysDescr, "VMkernel host1 6.7.0 #1 SMP Release build-812 x86_64 x86_64 x86_64 ESXi");
        EXPECT_EQ(d.Version, 6);
        EXPECT_EQ(d.SubVersion, 7);
        EXPECT_EQ(d.BuildNumber, 812);
        EXPECT_EQ(d.ServicePack, 0);
    }
}

TEST(Distro, CachedAfterSuccessAndRetriedAfterFailure)
{
    // The unknown first line rejects the whole text: the Build line below it is valid, yet
    // BuildNumber is 0 and not 812.
    distro_id_t d = read_with(version_file(0, 0, "Something else"));
    EXPECT_STREQ(d.Description, "");
    EXPECT_EQ(d.BuildNumber, 0);

    vtest::write_file(root() / "tmp/vesk-distro.txt", version_file(1, 0));
    getDistro(&d); // not cached: read again
    EXPECT_STREQ(d.VersionString, "6.7.0 Build-812 Update 1");

    // With the file gone, only the kept result can supply the next answer.
    unlink((root() / "tmp/vesk-distro.txt").c_str());
    distro_id_t again;
    getDistro(&again);
    EXPECT_STREQ(again.VersionString, "6.7.0 Build-812 Update 1") << "a success is kept for the process";
    getDistro(nullptr);
}

TEST(Distro, MissingPiecesAndShortFile)
{
    // The opening line alone counts as a successful read, so the fixed parts of the description
    // appear around empty values and a build number of 0.
    distro_id_t d = read_with("VersionGet:\n");
    EXPECT_STREQ(d.Description, "   Build-0");
    EXPECT_STREQ(d.SysDescr, "");

    // A present line without its keyword is skipped; positions do not shift.
    d = read_with("VersionGet:\n   Product: VMware ESXi\n   nothing here\n   Build: Releasebuild-9\n");
    EXPECT_STREQ(d.Description, "VMware ESXi  Build-9");
    EXPECT_EQ(d.Version, 0);

    // The read above succeeded and is kept, so without this reset it would still answer after the
    // file is removed.
    vesk_distro_reset();
    unlink((root() / "tmp/vesk-distro.txt").c_str());
    getDistro(&d);
    EXPECT_STREQ(d.Vendor, "");
}

TEST(Distro, FileOwnedByAnotherUserIsNotRead)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file away";
    vtest::write_file(root() / "tmp/vesk-distro.txt", version_file(0, 0));
    // The text is well formed and root could read it, so an empty description can come only from
    // the check of the owner.
    ASSERT_EQ(chown((root() / "tmp/vesk-distro.txt").c_str(), 1000, 1000), 0);
    vesk_distro_reset();
    distro_id_t d;
    getDistro(&d);
    EXPECT_STREQ(d.Description, "");
}

} // namespace
