/*
 * Checks the table of installed packages, which is built from descriptor files in two directories
 * under a temporary root. Tests that want rows copy in the fixtures, then call
 * init_sw_installed_table, which fills the table. Whole-table requests are made with the table
 * mutex held by the test, while get_sw_entry takes the mutex itself and must be called without it.
 * The rows and their count are globals, so TearDown calls the deinit function after each test. Row
 * indexes in the checks follow from the sorted fixture file names.
 */
#include "swtable.h"
#include "vesk_util.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang reports the sanitizer through __has_feature. The test for the feature is nested because a
// preprocessor without __has_feature could not parse both in one condition.
#define VESK_UNDER_TSAN 1
#endif
#endif
#ifdef __SANITIZE_THREAD__
#define VESK_UNDER_TSAN 1
#endif

namespace {

// A test root holding the descriptor fixtures in both package directories.
// Each test points the product at its own root.
class SwTable : public ::testing::Test {
protected:
    // Must stay ahead of the two paths below: members are initialised in declaration order and
    // both paths are built from it.
    vtest::TempDir root{"sw"};
    std::string vibs = root / "var/db/esximg/vibs";
    std::string locker = root / "locker/packages/var/db/locker/vibs";

    void SetUp() override
    {
        // The product keeps the root it read first, so the reset has to follow the setenv. Without
        // it a test would go on using the previous test's directory.
        setenv("VESK_ROOT", root.path().c_str(), 1);
        vesk_reset_settings_for_tests();
    }
    void TearDown() override { deinit_sw_installed_table(); }

    // Leaves files for five rows in the package database and one in the locker. A failed assertion
    // in here ends only this helper, not the test that called it.
    void install_fixtures()
    {
        std::string fix = vtest::source_dir() + "/tests/fixtures/vibs";
        vtest::mkdirs(vibs);
        vtest::mkdirs(locker);
        vtest::copy_tree(fix + "/vibs", vibs);
        vtest::copy_tree(fix + "/locker", locker);
        // An entry that cannot be opened gives no row.
        ASSERT_EQ(symlink("missing-1234567890.xml", (vibs + "/kelmio-3673037544.xml").c_str()), 0);
    }

    // Copies the names into strings so that a failed comparison prints the whole list. A count of
    // zero or less gives an empty list and never touches ROWS.
    std::vector<std::string> names(const sw_table *rows, int n)
    {
        std::vector<std::string> v;
        for (int i = 0; i < n; i++)
            v.push_back(rows[i].name);
        return v;
    }
};

TEST_F(SwTable, BuildsRowsInNameOrderSkippingCopiesSignaturesAndHiddenFiles)
{
    install_fixtures();
    init_sw_installed_table();
    // The rows returned below are the shared global array, which the next request rebuilds, so the
    // mutex is held until the last row has been read.
    ASSERT_EQ(lock_swtbl_mutex(), 0);
    // Starts at a value no table can have, so a count that was never written shows up.
    int n = -1;
    sw_table *rows = get_software_installed_table(&n);
    ASSERT_NE(rows, nullptr);
    // Sorted by file name; the locker's rows follow the package database's.
    EXPECT_EQ(names(rows, n), (std::vector<std::string>{"ntg3-ens", "esx-base", "esx-ui", "ntg3", "vesk",
                                                        "tools-light"}));
    // The global count covers both directories: five rows plus one.
    EXPECT_EQ(SW_installed_count, n);

    const sw_table &base = rows[1];
    EXPECT_STREQ(base.version, "6.7.0-3.73.14320388");
    EXPECT_STREQ(base.vendor, "VMware");
    EXPECT_STREQ(base.installdate, "2019-03-05T10:20:30.123456+00:00");
    EXPECT_STREQ(base.releasedate, "2019-08-14T12:00:00.000000+00:00");
    EXPECT_STREQ(base.acceptancelevel, "vmware_certified");
    EXPECT_STREQ(base.summary, "ESXi: The hypervisor base system");
    EXPECT_STREQ(base.description, "The base system of the hypervisor.");
    // A field whose element does not occur is an empty string, not leftover memory.
    EXPECT_STREQ(base.swtag, "");
    EXPECT_STREQ(rows[5].summary, "VMware Tools for the guests");
    unlock_swtbl_mutex();
}

TEST_F(SwTable, ElementRules)
{
    install_fixtures();
    init_sw_installed_table();
    ASSERT_EQ(lock_swtbl_mutex(), 0);
    int n = 0;
    sw_table *rows = get_software_installed_table(&n);
    // Fatal, because the fixed indexes below are valid only with all six rows present.
    ASSERT_EQ(n, 6);
    const sw_table &ens = rows[0], &ui = rows[2], &ntg3 = rows[3], &vesk = rows[4];

    // Opening and closing tags on different lines: the field stays empty.
    EXPECT_STREQ(ui.description, "");
    EXPECT_STREQ(vesk.releasedate, "");
    // The tag line, on its own line or among others.
    EXPECT_STREQ(ens.swtag, "driver");
    EXPECT_STREQ(ntg3.swtag, "driver");
    EXPECT_STREQ(vesk.swtag, "");
    // A later line with the same element wins.
    EXPECT_STREQ(vesk.vendor, "Orvex");
    // Cut to the field width less one.
    EXPECT_EQ(strlen(vesk.summary), sizeof vesk.summary - 1);
    // The cut drops the end of the text and keeps its start, here the first 24 characters
    // including the trailing blank.
    EXPECT_EQ(std::string(vesk.summary, 24), "Management agent bundle ");
    unlock_swtbl_mutex();
}

TEST_F(SwTable, NoDirectoriesGiveNoTable)
{
    init_sw_installed_table();
    ASSERT_EQ(lock_swtbl_mutex(), 0);
    // A nonzero start proves that the call itself sets the count to zero.
    int n = 7;
    EXPECT_EQ(get_software_installed_table(&n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(pSW_installed_table, nullptr);
    unlock_swtbl_mutex();
    sw_table row;
    EXPECT_EQ(get_sw_entry("esx-base", &row), 0);

    // Only hidden and skipped entries: no rows either.
    vtest::mkdirs(vibs);
    vtest::write_file(vibs + "/.keep", "");
    // Has a name line, so it would give a row if the .sig ending were not skipped.
    vtest::write_file(vibs + "/x.xml.sig", "<name>x</name>\n");
    ASSERT_EQ(lock_swtbl_mutex(), 0);
    EXPECT_EQ(get_software_installed_table(&n), nullptr);
    EXPECT_EQ(n, 0);
    unlock_swtbl_mutex();
}

TEST_F(SwTable, EntryLookupIsByExactNameIntoTheCallersRow)
{
    install_fixtures();
    init_sw_installed_table();
    sw_table row;
    // Filled with nonzero bytes so that a lookup which leaves the row untouched cannot pass by
    // luck.
    memset(&row, 0x55, sizeof row);
    // No whole-table request came before this, so the row comes from the table that init built.
    ASSERT_EQ(get_sw_entry("ntg3", &row), 1);
    EXPECT_STREQ(row.name, "ntg3"); // not "ntg3-ens", which comes first
    EXPECT_STREQ(row.version, "4.1.3.2-1vmw.670.1.28.10302608");
    EXPECT_STREQ(row.description, "Native driver for the NetXtreme I gigabit Ethernet controllers.");

    // Prefixes, another letter case and a trailing blank must all miss: the whole name is compared
    // byte by byte.
    const struct {
        const char *name;
        int found;
    } cases[] = {{"esx-base", 1}, {"tools-light", 1}, {"esx", 0}, {"ntg", 0}, {"ESX-BASE", 0},
                 {"esx-base ", 0}, {"", 0}, {"hidden-editor-copy", 0}, {"signature", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(get_sw_entry(c.name, &row), c.found) << c.name;
    EXPECT_EQ(get_sw_entry(nullptr, &row), 0);
    EXPECT_EQ(get_sw_entry("ntg3", nullptr), 0);

    // The copy belongs to the caller: changing it leaves the table alone.
    ASSERT_EQ(get_sw_entry("vesk", &row), 1);
    // Fits, since the new text is shorter than the version it overwrites.
    strcpy(row.version, "changed");
    sw_table again;
    ASSERT_EQ(get_sw_entry("vesk", &again), 1);
    EXPECT_STREQ(again.version, "670.11.3.5-6");
}

TEST_F(SwTable, MutexIsErrorChecking)
{
    EXPECT_EQ(lock_swtbl_mutex(), EINVAL); // before the table exists
    sw_table row;
    EXPECT_EQ(get_sw_entry("vesk", &row), 0);

    install_fixtures();
    init_sw_installed_table();
    ASSERT_EQ(lock_swtbl_mutex(), 0);
    EXPECT_EQ(lock_swtbl_mutex(), EDEADLK);
    // A lookup by a caller that already holds the mutex fails instead of hanging.
    EXPECT_EQ(get_sw_entry("vesk", &row), 0);
    EXPECT_EQ(unlock_swtbl_mutex(), 0);
#ifndef VESK_UNDER_TSAN
    // The first unlock gave up ownership, and an error-checking mutex refuses a thread that does
    // not own it.
    EXPECT_EQ(unlock_swtbl_mutex(), EPERM); // ThreadSanitizer reports this on purpose
#endif
    EXPECT_EQ(get_sw_entry("vesk", &row), 1);
}

TEST_F(SwTable, EveryWholeTableRequestRebuildsAndFreeEmpties)
{
    install_fixtures();
    init_sw_installed_table();
    ASSERT_EQ(lock_swtbl_mutex(), 0);
    int n = 0;
    get_software_installed_table(&n);
    EXPECT_EQ(n, 6);
    // One file is added and one removed, so the count stays six and only the names can prove the
    // rebuild. Index 2 passes from esx-ui to ntg3, and zz-extra lands just before the locker's
    // row.
    vtest::write_file(vibs + "/zz-extra-1.xml", "<vib>\n  <name>zz-extra</name>\n</vib>\n");
    unlink((vibs + "/esx-ui-2947656922.xml").c_str());
    sw_table *rows = get_software_installed_table(&n);
    ASSERT_EQ(n, 6);
    EXPECT_STREQ(rows[2].name, "ntg3");
    EXPECT_STREQ(rows[4].name, "zz-extra");
    // The count pointer may be null, and the result is the global table itself.
    EXPECT_EQ(get_software_installed_table(nullptr), pSW_installed_table);
    EXPECT_EQ(SW_installed_count, 6);
    free_software_installed_table();
    EXPECT_EQ(pSW_installed_table, nullptr);
    EXPECT_EQ(SW_installed_count, 0);
    unlock_swtbl_mutex();
    // get_sw_entry uses the current (now empty) table without rebuilding it.
    sw_table row;
    EXPECT_EQ(get_sw_entry("ntg3", &row), 0);
}

TEST_F(SwTable, VibListOfOneDirectory)
{
    install_fixtures();
    struct dirent **list = nullptr;
    // No filter is given, so the list also has the dot entries and the skipped files. Its length
    // is thus an upper bound for the rows.
    int n = scandir(vibs.c_str(), &list, nullptr, alphasort);
    ASSERT_GT(n, 0);
    std::vector<sw_table> rows((size_t)n);
    std::string dir = vibs + "/";
    // The row count comes back through this global, not through the return value, which is 0 in
    // all the calls below.
    SW_installed_count = 0;
    EXPECT_EQ(get_vib_list(list, n, rows.data(), dir.c_str()), 0);
    EXPECT_EQ(SW_installed_count, 5);
    EXPECT_STREQ(rows[4].name, "vesk");
    EXPECT_EQ(get_vib_list(list, 0, rows.data(), dir.c_str()), 0);
    EXPECT_EQ(get_vib_list(list, n, nullptr, dir.c_str()), 0);
    EXPECT_EQ(SW_installed_count, 5);
    // The rows belong to this test's vector and not to the global table, so the count is cleared
    // before TearDown.
    SW_installed_count = 0;
    for (int i = 0; i < n; i++)
        free(list[i]);
    free(list);
}

// Readers in several threads: lookups and whole-table rebuilds serialised by
// the mutex (run under the sanitizers).
TEST_F(SwTable, ConcurrentReaders)
{
    install_fixtures();
    init_sw_installed_table();
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed, and the results are read
    // after the joins.
    std::vector<int> bad(6, 0);
    for (int t = 0; t < 6; t++) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 40; i++) {
                if (t % 2 == 0) {
                    sw_table row;
                    if (get_sw_entry("tools-light", &row) == 1 && strcmp(row.vendor, "VMware") != 0)
                        bad[t]++;
                } else {
                    // A failed lock must skip the unlock at the end of the round.
                    if (lock_swtbl_mutex() != 0) {
                        bad[t]++;
                        continue;
                    }
                    int n = 0;
                    sw_table *rows = get_software_installed_table(&n);
                    // The count and the pointer are tested first, so the last row is read only
                    // when it exists.
                    if (n != 6 || !rows || strcmp(rows[n - 1].name, "tools-light") != 0)
                        bad[t]++;
                    unlock_swtbl_mutex();
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 6; t++)
        EXPECT_EQ(bad[t], 0) << "thread " << t;
}

} // namespace
