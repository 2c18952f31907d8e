/*
 * Checks the persistent store of boolean values under text keys: that values outlive the object
 * that wrote them, that awkward keys stay data and never become file names, and that bad store
 * names and damaged files are handled. Each case points the store at its own temporary directory
 * through the environment, then opens stores by name and looks at the files left on disk.
 */
#include "DataStore.h"
#include "env_guard.h"
#include "vtest.h"

#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace VRQ;

namespace {

struct StoreDir {
    vtest::TempDir dir{"ds"};
    EnvGuard storeDir{"VRQ_DATASTOREDIR", dir / "store"};
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        // The store directory may not exist yet; that counts as no files.
        DIR *d = opendir((dir / "store").c_str());
        if (!d)
            return out;
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(e->d_name);
        closedir(d);
        return out;
    }
};

const char kKey1[] = "//host/root/orvq:VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\",Name=\"MP 1\"";
// Holds a path climb, quotes, a line break and a percent sequence, all of which must come back
// unchanged from a file kept as lines with percent escapes.
const char kKey2[] = "//host/root/orvq:VRQ_ManagementProcessor.Name=\"../../etc/passwd\"\n%41 x";

TEST(DataStore, PathKeysSurviveReloadAndNeverNameFiles)
{
    StoreDir s;
    {
        std::unique_ptr<DataStore> ds(makeDataStore("VRQMPLite"));
        ASSERT_TRUE(ds);
        EXPECT_FALSE(ds->exists(kKey1));
        EXPECT_FALSE(ds->fetchBool(kKey1));
        EXPECT_TRUE(ds->storeBool(kKey1, true));
        EXPECT_TRUE(ds->storeBool(kKey2, false));
        EXPECT_TRUE(ds->exists(kKey2));
        EXPECT_TRUE(ds->fetchBool(kKey1));
    }
    // The first store is gone by now, so these answers can only come from the file.
    std::unique_ptr<DataStore> again(makeDataStore("VRQMPLite"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->exists(kKey1));
    EXPECT_TRUE(again->fetchBool(kKey1));
    EXPECT_TRUE(again->exists(kKey2));
    EXPECT_FALSE(again->fetchBool(kKey2));
    // The same key cut off at its line break must not be found, which would happen if the break
    // were written unescaped.
    EXPECT_FALSE(again->exists("//host/root/orvq:VRQ_ManagementProcessor.Name=\"../../etc/passwd\""));
    // One file, named by the store, and no temporary left behind.
    EXPECT_EQ(s.files(), std::vector<std::string>{"VRQMPLite.store"});
    EXPECT_FALSE(vtest::file_exists(s.dir / "etc/passwd"));
}

TEST(DataStore, RefusesUnsafeNamesAndUnreadableFiles)
{
    StoreDir s;
    for (const char *name : {"", "../x", "a/b", ".hidden", "name with blank"}) {
        std::unique_ptr<DataStore> ds(makeDataStore(name));
        EXPECT_FALSE(ds) << name;
    }
    EXPECT_TRUE(s.files().empty());
    // A store file that cannot be read is never replaced by an empty store.
    vtest::mkdirs(s.dir / "store/Odd.store");
    // A directory now stands where the store file would be, so it cannot be read as one.
    EXPECT_FALSE(std::unique_ptr<DataStore>(makeDataStore("Odd")));
    vtest::write_file(s.dir / "elsewhere.txt", "k 1\n");
    ASSERT_EQ(symlink((s.dir / "elsewhere.txt").c_str(), (s.dir / "store/Link.store").c_str()), 0);
    // The link's target is a readable file, so the refusal is due to the link itself.
    EXPECT_FALSE(std::unique_ptr<DataStore>(makeDataStore("Link")));
}

TEST(DataStore, MalformedLinesAreSkippedAndAFailedWriteKeepsTheOldValue)
{
    StoreDir s;
    vtest::mkdirs(s.dir / "store");
    vtest::write_file(s.dir / "store/S.store", "# VRQ data store v1\nk1 1\nbroken-line\nk%ZZ 1\nk2 0\n");
    std::unique_ptr<DataStore> ds(makeDataStore("S"));
    ASSERT_TRUE(ds);
    EXPECT_TRUE(ds->fetchBool("k1"));
    EXPECT_TRUE(ds->exists("k2"));
    EXPECT_FALSE(ds->exists("broken-line"));
    // Root ignores directory permissions, so the write would succeed and the check would mean
    // nothing.
    if (geteuid() != 0) {
        chmod((s.dir / "store").c_str(), 0555);
        EXPECT_FALSE(ds->storeBool("k1", false));
        // The failed write must leave the value in memory as it was too, not only the file.
        EXPECT_TRUE(ds->fetchBool("k1"));
        chmod((s.dir / "store").c_str(), 0755);
    }
    EXPECT_TRUE(ds->storeBool("k1", false));
    EXPECT_FALSE(ds->fetchBool("k1"));
}

} // namespace
