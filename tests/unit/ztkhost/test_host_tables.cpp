// The host module's tables and memory group in process, against data files
// in a root of their own; every expected value is derived by hand from the
// data written here (or from the fixture host named).
#include "host_rows.h"
#include "mib_harness.h"
#include "vtest.h"

#include "libztkhost/host_tables.h"
#include "libztkhost/swdate.h"
#include "mib_table.h"
#include "swtable.h"
#include "vesk_globals.h"
#include "ztkHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using vtest::SnmpAnswer;
using vtest::SnmpAnswers;

namespace {

using namespace host_rows;

// Holds the one temporary tree: root/host is what VESK_ROOT names, root/agent goes to the agent.
// The variable and the package files are set up before the agent starts and the two init calls
// run, so whatever these read is already in place.
struct Fixture {
    vtest::TempDir root{"hosttables"};
    Fixture()
    {
        setenv("VESK_ROOT", (root / "host").c_str(), 1);
        vtest::mkdirs(root / "host/tmp");
        write_packages();
        mibharness::start_agent(root / "agent");
        init_sw_installed_table();
        init_ztkHost();
    }
    // ABS is appended as it is and must begin with a slash: /tmp/vesk-mem.txt becomes the root's
    // path followed by /host/tmp/vesk-mem.txt.
    std::string path(const std::string &abs) const { return root.path() + "/host" + abs; }
    void write_packages();
};

// The fixture is built at the first call and then shared by the whole program, so the agent is
// started once. Cached rows, memory figures, driver sources and isVMwareESXi_5 therefore carry
// over from test to test, and a test has to expire, reset or restore the ones it touches.
Fixture &fx()
{
    static Fixture f;
    return f;
}

std::string host_path(const std::string &abs)
{
    return fx().path(abs);
}

bool exists(const std::string &abs)
{
    return vtest::file_exists(host_path(abs));
}

// Writes a data file and its done file, and makes the table reload.
void deliver(const std::string &data_abs, const std::string &done_abs, const std::string &text,
             const std::string &table)
{
    // The data file comes first because the done file declares it complete; a loader that finds
    // the done file may read and remove both.
    vtest::write_file(host_path(data_abs), text);
    vtest::write_file(host_path(done_abs), "");
    // A fatal assertion leaves this function but not the test that called it, which goes on with
    // whatever rows the table holds.
    ASSERT_TRUE(mibharness::expire_cache(table)) << table;
}

// ---- File systems ------------------------------------------------------------

const char bytes_header[] = "Filesystem           Bytes         Used    Available Use% Mounted on\n";
// The title of the size column tells the unit: "Bytes" and "1K-blocks" name one, while the "Size"
// of the next header does not.
const char kib_header[] = "Filesystem      1K-blocks       Used  Available Use% Mounted on\n";
const char plain_header[] = "Filesystem           Size         Used    Available Use% Mounted on\n";
// Read as bytes, the sizes divide by 1048576 and give 5120 and 1024 MB. Read as KiB blocks, the
// same figures divide by 1024 and give 5242880 and 1048576 MB.
const char ds1_line[] = "VMFS-6 5368709120 1073741824 4294967296 20% /vmfs/volumes/ds1\n";

TEST(FileSystems, RowsByUnitAndGeneration)
{
    fx();
    // The mount point is 14 + 260 = 274 characters long. With "VMFS-6 on " in front the
    // description would take 284, and the row is expected to keep the first 254.
    const std::string long_mount = "/vmfs/volumes/" + std::string(260, 'm');
    // The last figure of a row is (size - available) * 100 / size, truncated, and not the
    // percentage printed by df. The short vfat line has 1 MB and no available figure, hence 100; a
    // size of 0 gives 0. For 3 PiB it is (3221225472 - 1073741824) * 100 / 3221225472 = 66 where
    // df prints 67. It is taken before the size is limited to 2147483647, which would have given
    // 49.
    const struct {
        const char *what;
        int generation;
        std::string text;
        std::vector<FsRow> rows;
    } cases[] = {
        {"rack4's df: bytes", 4, vtest::read_file(vtest::source_dir() + "/sim/host/hosts/rack4/sim/cmd/df/default.out"),
         rack4_fs()},
        {"bytes, generation 4", 4, std::string(bytes_header) + ds1_line, {{0, "VMFS-6 on /vmfs/volumes/ds1", 5120, 1024, 20}}},
        // A header without a unit: the generation decides (0: KiB blocks).
        {"no unit, generation 0", 0, std::string(plain_header) + ds1_line,
         {{0, "VMFS-6 on /vmfs/volumes/ds1", 5242880, 1048576, 20}}},
        {"no unit, generation 4", 4, std::string(plain_header) + ds1_line,
         {{0, "VMFS-6 on /vmfs/volumes/ds1", 5120, 1024, 20}}},
        // A 7.x host has generation 0 and prints bytes: the header holds.
        {"bytes, generation 0", 0, std::string(bytes_header) + ds1_line,
         {{0, "VMFS-6 on /vmfs/volumes/ds1", 5120, 1024, 20}}},
        {"KiB header, generation 4", 4, std::string(kib_header) + "vfat 4192256 30720 4161536 1% /vmfs/volumes/b\n",
         {{0, "vfat on /vmfs/volumes/b", 4094, 30, 0}}}, // (4094 - 4064) * 100 / 4094 truncates to 0
        {"short line, long mount point, cut last line", 4,
         std::string(bytes_header) + "vfat 1048576\n" + "VMFS-6 0 0 0 0% " + long_mount + "\n" +
             "vfat 1048576 0 0 0% /vmfs/vol",
         {{0, "vfat on ", 1, 0, 100},
          {1, ("VMFS-6 on " + long_mount).substr(0, 254), 0, 0, 0}}},
        // Datastore names may hold blanks: the mount point is the rest of the line.
        {"mount points with blanks", 4,
         std::string(bytes_header) + "VMFS-6 5368709120 1073741824 4294967296 20% /vmfs/volumes/My Datastore\n" +
             "VMFS-6  5368709120  1073741824  4294967296  20%   /vmfs/volumes/two  blanks \n",
         {{0, "VMFS-6 on /vmfs/volumes/My Datastore", 5120, 1024, 20},
          {1, "VMFS-6 on /vmfs/volumes/two  blanks ", 5120, 1024, 20}}},
        // 3 PiB: 3221225472 MB does not fit the 32-bit INTEGER and reads its
        // largest value; 2^31 - 1 MB used still fits, 2^31 MB does not.
        {"3 PiB", 4,
         std::string(bytes_header) + "VMFS-6 3377699720527872 2251799812636672 1125899906842624 67% /vmfs/volumes/big\n" +
             "VMFS-6 3377699720527872 2251799813685248 1125899906842624 67% /vmfs/volumes/big2\n",
         {{0, "VMFS-6 on /vmfs/volumes/big", 2147483647, 2147483647, 66},
          {1, "VMFS-6 on /vmfs/volumes/big2", 2147483647, 2147483647, 66}}},
        {"header only", 4, bytes_header, {}},
        {"empty file", 4, "", {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The generation is a global that the loader consults when the header names no unit, so it
        // has to be set before deliver() expires the cache.
        isVMwareESXi_5 = c.generation;
        deliver("/tmp/vesk-fsys.txt", "/tmp/veskfsys.done", c.text, fsys);
        EXPECT_EQ(mibharness::walk(fsys), fs_walk(c.rows));
        // Both files are used up by a load even when it yields no rows, as the header-only and
        // empty texts show.
        EXPECT_FALSE(exists("/tmp/vesk-fsys.txt"));
        EXPECT_FALSE(exists("/tmp/veskfsys.done"));
    }
    // Later tests share this global, so the value of the last case must not be left to chance.
    isVMwareESXi_5 = 4;
}

// The container loader fills the given container or the module's own; a
// failed load of its own empties it and gives none.
TEST(FileSystems, ContainerLoaderGivesTheLoadedContainer)
{
    fx();
    isVMwareESXi_5 = 4;
    netsnmp_container *own = netsnmp_filesys_table_container();
    ASSERT_NE(own, nullptr);
    // Frees the rows left by earlier tests, so that the size of 1 below counts just the row loaded
    // here.
    CONTAINER_CLEAR(own, vesk_row_free_cb, nullptr);
    vtest::write_file(host_path("/tmp/vesk-fsys.txt"), std::string(bytes_header) + ds1_line);
    vtest::write_file(host_path("/tmp/veskfsys.done"), "");
    // A null argument selects the module's own container. This load also removes the done file,
    // which is why the identical call two lines down fails.
    EXPECT_EQ(netsnmp_filesys_table_container_load(nullptr), own);
    EXPECT_EQ(CONTAINER_SIZE(own), 1u);
    EXPECT_EQ(netsnmp_filesys_table_container_load(nullptr), nullptr) << "no done file";
    EXPECT_EQ(CONTAINER_SIZE(own), 0u);
    // The direct calls went round the cache, which may still count its rows as current although
    // the container is now empty. Expiring it makes the next request load again.
    ASSERT_TRUE(mibharness::expire_cache(fsys));
}

TEST(FileSystems, DoneFileAndCacheLifetime)
{
    fx();
    isVMwareESXi_5 = 4;
    deliver("/tmp/vesk-fsys.txt", "/tmp/veskfsys.done", std::string(bytes_header) + ds1_line, fsys);
    const SnmpAnswers one = fs_walk({{0, "VMFS-6 on /vmfs/volumes/ds1", 5120, 1024, 20}});
    EXPECT_EQ(mibharness::walk(fsys), one);
    // Within the time-out the rows stay although both files are gone.
    EXPECT_EQ(mibharness::get({fsys + ".1.9.0", fsys + ".1.2.0"}),
              (SnmpAnswers{{fsys + ".1.9.0", "STRING", "VMFS-6 on /vmfs/volumes/ds1"},
                           {fsys + ".1.2.0", "STRING", "VMFS-6 on /vmfs/volumes/ds1"}}));
    // A data file without its done file is not read: empty until the next time-out.
    vtest::write_file(host_path("/tmp/vesk-fsys.txt"), std::string(bytes_header) + ds1_line);
    ASSERT_TRUE(mibharness::expire_cache(fsys));
    EXPECT_EQ(mibharness::walk(fsys), SnmpAnswers{});
    // The data may still be in the course of being written, so the failed load must not remove it.
    EXPECT_TRUE(exists("/tmp/vesk-fsys.txt")) << "left for its done file";
    // A done file without its data file: logged, the done file removed.
    unlink(host_path("/tmp/vesk-fsys.txt").c_str());
    vtest::write_file(host_path("/tmp/veskfsys.done"), "");
    ASSERT_TRUE(mibharness::expire_cache(fsys));
    EXPECT_EQ(mibharness::walk(fsys), SnmpAnswers{});
    // Were the done file left behind, it would vouch for the next data file before that one is
    // complete.
    EXPECT_FALSE(exists("/tmp/veskfsys.done"));
    // Columns 0 and 10, and a missing row.
    deliver("/tmp/vesk-fsys.txt", "/tmp/veskfsys.done", std::string(bytes_header) + ds1_line, fsys);
    // Columns 0 and 10 lie outside the table's columns 1 to 9, so no such object exists; column 1
    // does exist but has no row 1, so just the instance is missing.
    EXPECT_EQ(mibharness::get({fsys + ".1.0.0", fsys + ".1.10.0", fsys + ".1.1.1"}),
              (SnmpAnswers{{fsys + ".1.0.0", "noSuchObject", ""},
                           {fsys + ".1.10.0", "noSuchObject", ""},
                           {fsys + ".1.1.1", "noSuchInstance", ""}}));
}

// ---- Memory ------------------------------------------------------------------

SnmpAnswers mem_answers(long a, long b, long c, long d)
{
    return {{mem + ".1.0", "INTEGER", std::to_string(a)},
            {mem + ".2.0", "INTEGER", std::to_string(b)},
            {mem + ".3.0", "INTEGER", std::to_string(c)},
            {mem + ".4.0", "INTEGER", std::to_string(d)}};
}

const std::vector<std::string> mem_oids = {mem + ".1.0", mem + ".2.0", mem + ".3.0", mem + ".4.0"};

TEST(Memory, OneSamplePerFileUnderTheLock)
{
    fx();
    // The figures outlive a test, so the zeros expected next depend on this reset.
    ztkHostOsMem_reset();
    EXPECT_EQ(mibharness::get(mem_oids), mem_answers(0, 0, 0, 0)) << "nothing read yet";
    vtest::write_file(host_path("/tmp/vesk-mem.txt"), "32768 1024 2048 30720\r\n");
    // The first variable that reads the file also removes it, so the other three must be answered
    // from the figures kept in memory for all four to belong to one sample.
    EXPECT_EQ(mibharness::get(mem_oids), mem_answers(32768, 1024, 2048, 30720));
    EXPECT_FALSE(exists("/tmp/vesk-mem.txt")) << "each sample is read once";
    EXPECT_FALSE(exists("/tmp/ztkhomem")) << "the lock is released";
    // There is no new sample now: the kept figure is answered, and the lock must be released on
    // this path too.
    EXPECT_EQ(mibharness::get({mem + ".2.0"}), (SnmpAnswers{{mem + ".2.0", "INTEGER", "1024"}}));
    EXPECT_FALSE(exists("/tmp/ztkhomem"));
    // A short line changes only the figures it has.
    vtest::write_file(host_path("/tmp/vesk-mem.txt"), "100 200\r\n");
    // The two figures on the line replace the first two, while 2048 and 30720 remain from the
    // sample before.
    EXPECT_EQ(mibharness::get(mem_oids), mem_answers(100, 200, 2048, 30720));
    EXPECT_EQ(mibharness::get({mem + ".5.0", mem + ".0.0"}),
              (SnmpAnswers{{mem + ".5.0", "noSuchObject", ""}, {mem + ".0.0", "noSuchObject", ""}}));
    EXPECT_EQ(mibharness::walk(mem), mem_answers(100, 200, 2048, 30720));
}

TEST(Memory, ForeignFileAndUnusableLock)
{
    fx();
    ztkHostOsMem_reset();
    const std::string data = host_path("/tmp/vesk-mem.txt");
    vtest::write_file(data, "1 2 3 4\r\n");
    // Giving a file away takes root rights. The file stays readable for root, so the zeros below
    // result from its owner and not from a failed open.
    ASSERT_EQ(chown(data.c_str(), 1000, 1000), 0);
    EXPECT_EQ(mibharness::get(mem_oids), mem_answers(0, 0, 0, 0));
    EXPECT_TRUE(vtest::file_exists(data)) << "another user's file is left alone";
    // Writing over the existing file could leave uid 1000 as its owner; removing it first makes
    // the next one belong to the test's own user.
    unlink(data.c_str());

    // A lock path that cannot be created as a file: logged, data untouched.
    vtest::write_file(data, "5 6 7 8\r\n");
    // Both kinds occupy the lock's name without being a regular file. The symlink points to a path
    // that does not exist, so creating the lock through it would make "elsewhere" appear, which is
    // checked below.
    for (const char *kind : {"directory", "symlink"}) {
        SCOPED_TRACE(kind);
        const std::string lock = host_path("/tmp/ztkhomem");
        if (std::string(kind) == "directory")
            vtest::mkdirs(lock);
        else
            ASSERT_EQ(symlink((fx().root / "elsewhere").c_str(), lock.c_str()), 0);
        // Drops earlier messages, so that one found after the GET was logged by it.
        mibharness::take_log();
        EXPECT_EQ(mibharness::get({mem + ".1.0"}), (SnmpAnswers{{mem + ".1.0", "INTEGER", "0"}}));
        bool found = false;
        // The message gives the lock's path without the test root in front, and the search starts
        // at the colon because the text before it is not compared.
        for (auto &l : mibharness::take_log())
            found = found || (l.find(": Failed to create runfile /tmp/ztkhomem.") != std::string::npos);
        EXPECT_TRUE(found);
        EXPECT_TRUE(vtest::file_exists(data));
        EXPECT_FALSE(vtest::file_exists(fx().root / "elsewhere"));
        if (std::string(kind) == "directory")
            rmdir(lock.c_str());
        else
            unlink(lock.c_str());
    }
    // With the lock path free again, the 8 comes from the same data file, which shows that neither
    // failed attempt used up the sample.
    EXPECT_EQ(mibharness::get({mem + ".4.0"}), (SnmpAnswers{{mem + ".4.0", "INTEGER", "8"}}));
}

// ---- Running worlds ------------------------------------------------------------

// A header whose "Command" starts at column 40.
const std::string ps_header = std::string("WID      CID      World Name") + std::string(12, ' ') + "Command\n";

// Builds a listing line that fits ps_header, whose parts take 9 + 9 + 10 + 12 = 40 characters
// before "Command". An empty COMMAND leaves the line unpadded, so it ends with the name.
std::string ps_line(const std::string &wid, const std::string &cid, const std::string &name,
                    const std::string &command)
{
    std::string l = wid + " " + cid + " " + name;
    if (!command.empty()) {
        // resize() also shortens: a world name that passes column 40 would lose its end here, so
        // such a line has to be built with an empty command.
        l.resize(40, ' ');
        l += command;
    }
    return l + "\n";
}

// The two tables read separate copies of the listing, each with a done file of its own, because a
// load removes the files it has read.
void deliver_ps(const std::string &text)
{
    deliver("/tmp/vesk-swrun.txt", "/tmp/veskztksw.done", text, swrun);
    deliver("/tmp/vesk-hrswrun.txt", "/tmp/veskhrsw.done", text, hrswrun);
}

TEST(RunningWorlds, BothTablesFromOneListing)
{
    fx();
    // After "2104 2104 " the 70 letters fill columns 10 to 79. The name is cut to 64, and the 40
    // letters from column 40 onwards are taken for the path.
    const std::string long_name(70, 'w');
    std::string text = ps_header + ps_line("2099", "2099", "vmsyslogd", "/bin/vmsyslogd -u 5") +
                       ps_line("524289", "0", "init", "init") +          // cartel 0: no row
                       ps_line("2100", "2100", "", "") +                  // no name: ztkHoSwRunning only
                       ps_line("2101", "2101", "x", "/bin/x -a  -b") +    // parameters end at two blanks
                       ps_line("2102", "2102", "y", "/bin/y  -b") +       // two blanks after the path: none
                       ps_line("2103", "2103", "shorty", "") +            // ends before the command column
                       ps_line("2099", "2099", "again", "/bin/again") +   // a world id already listed
                       ps_line("2104", "2104", long_name, "") +
                       ps_line("2106", "2106", "lp", "/bin/" + std::string(200, 'p') + " -q") +
                       "garbage line\n" + ps_line("2105", "2105", "cut", "/bin/cut"); // last line without its end
    // Removes the final line end, which marks world 2105 as cut off: it must appear in neither
    // table.
    text.pop_back();
    deliver_ps(text);
    // Rows here are keyed by world id, so the second 2099 gives way to the first, and the nameless
    // 2100 is left out. The path of 2106 is cut to 5 + 122 = 127 characters, yet its parameter is
    // still found after the full path.
    EXPECT_EQ(mibharness::walk(hrswrun),
              hrswrun_walk({{"2099", "vmsyslogd", "/bin/vmsyslogd", "-u 5"},
                            {"2101", "x", "/bin/x", "-a"},
                            {"2102", "y", "/bin/y", ""},
                            {"2103", "shorty", "", ""},
                            // the name runs past the command column: the path is read from there
                            {"2104", long_name.substr(0, 64), std::string(40, 'w'), ""},
                            {"2106", "lp", "/bin/" + std::string(122, 'p'), "-q"}}));
    // This table numbers its rows from 1 in listing order, so a repeated world id is no clash and
    // "again" gets a row of its own. Lines that are skipped use up no number: 2101 follows 2100
    // directly although they are not the first lines after a skipped one.
    EXPECT_EQ(mibharness::walk(swrun), swrun_walk({{"vmsyslogd", "2099"},
                                                   {"", "2100"},
                                                   {"x", "2101"},
                                                   {"y", "2102"},
                                                   {"shorty", "2103"},
                                                   {"again", "2099"},
                                                   {long_name.substr(0, 64), "2104"},
                                                   {"lp", "2106"}}));
    EXPECT_EQ(mibharness::get({swrun + ".1.2.1"}), (SnmpAnswers{{swrun + ".1.2.1", "STRING", "vmsyslogd"}}));
    for (const char *f : {"/tmp/vesk-swrun.txt", "/tmp/veskztksw.done", "/tmp/vesk-hrswrun.txt", "/tmp/veskhrsw.done"})
        EXPECT_FALSE(exists(f)) << f;
    // GETBULK over the data-access table.
    SnmpAnswers bulk = mibharness::getbulk({swrun + ".1.14"}, 0, 3);
    // Three repetitions starting from the bare column give its first three rows, and the world id
    // comes as a string.
    EXPECT_EQ(bulk, (SnmpAnswers{{swrun + ".1.14.1", "STRING", "2099"},
                                 {swrun + ".1.14.2", "STRING", "2100"},
                                 {swrun + ".1.14.3", "STRING", "2101"}}));
}

TEST(RunningWorlds, RackListingAndBadHeader)
{
    fx();
    // Both tables are compared with one list of worlds per host; swrun_of() turns it into the rows
    // expected of the second table.
    for (auto &host : {std::make_pair("rack4", rack4_worlds()), std::make_pair("rack4v7", rack4v7_worlds())}) {
        SCOPED_TRACE(host.first);
        deliver_ps(vtest::read_file(vtest::source_dir() + "/sim/host/hosts/" + host.first + "/sim/cmd/ps/-cu.out"));
        EXPECT_EQ(mibharness::walk(hrswrun), hrswrun_walk(host.second));
        EXPECT_EQ(mibharness::walk(swrun), swrun_walk(swrun_of(host.second)));
    }
    mibharness::take_log();
    // This header has no "Command", so the command column cannot be found and the whole listing is
    // refused, including the well-formed line below it.
    deliver_ps("CID      World Name\n2099 2099 vmsyslogd\n");
    EXPECT_EQ(mibharness::walk(hrswrun), SnmpAnswers{});
    EXPECT_EQ(mibharness::walk(swrun), SnmpAnswers{});
    auto log = mibharness::take_log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Unexpected contents in /tmp/vesk-hrswrun.txt file.  netsnmp_arch_hrSWRun_container_load() Failed."),
              log.end());
    // A refused listing is removed like an accepted one, so it is not met again at the next load.
    for (const char *f : {"/tmp/vesk-swrun.txt", "/tmp/veskztksw.done", "/tmp/vesk-hrswrun.txt", "/tmp/veskhrsw.done"})
        EXPECT_FALSE(exists(f)) << f;
}

TEST(RunningWorlds, LineParser)
{
    // With 128 bytes per buffer, a text can hold 127 characters and its terminator, which agrees
    // with the path length expected for world 2106.
    char name[128], path[128], params[128];
    int wid = -1, cid = -1;
    // In "12 13 w cmd /bin/a" the slash stands at index 12, so "cmd" belongs neither to the name
    // nor to the path. A column beyond the end of the line leaves path and parameters empty. Both
    // numbers are required: a first word that is no number, or a missing second number, gives -1.
    const struct {
        const char *line;
        int col;
        int rc;
        const char *name, *path, *params;
    } cases[] = {
        {"12 13 w cmd /bin/a b c\n", 12, 0, "w", "/bin/a", "b c"},
        {"12 13 w cmd /bin/a\n", 12, 0, "w", "/bin/a", ""},
        {"12 13 w\n", 40, 0, "w", "", ""},
        {"12 13 w cmd /bin/a \n", 12, 0, "w", "/bin/a", ""},
        {"x 13 w cmd /bin/a\n", 12, -1, "", "", ""},
        {"12\n", 0, -1, "", "", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Clears the name of the case before. Path and params are not cleared, so where they are
        // expected empty the parser has to have emptied them itself.
        name[0] = '\0';
        ASSERT_EQ(get_process_info(c.line, c.col, &wid, &cid, name, path, params), c.rc);
        // After a failure the buffers are not compared, so callers should not rely on what they
        // hold.
        if (c.rc == 0) {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(path, c.path);
            EXPECT_STREQ(params, c.params);
        }
    }
    // The offset counts from 0: 9 + 9 + 10 characters up to the end of "World Name" and 6 blanks
    // make 34. A result of 0 means that there is no such column.
    EXPECT_EQ(get_command_name_column_num("WID      CID      World Name      Command"), 34);
    EXPECT_EQ(get_command_name_column_num("WID CID"), 0);
}

// ---- Software versions and installed software ----------------------------------

struct Package {
    // FILE is the descriptor's name without its extension; its leading letter, a to h, puts the
    // packages in the order in which their rows are expected.
    const char *file, *name, *version, *vendor, *tag, *installdate;
};
// The tag "driver" gives type 3 in the installed software and 2 in the software versions. Two
// packages have no software version row: esx-base from VMware and the long-named tool from Other.
// The vendor "orva" in small letters is still accepted.
const Package packages[] = {
    {"a-esx-base", "esx-base", "6.7.0-3.135", "VMware", "", "2019-03-05T10:20:30"},
    {"b-kelmio", "kelmio", "1.2.3", "Orva", "driver", "2020-06-30T14:05:12.002211+00:00"},
    {"c-orva-build", "orva-build", "670.11.3", "Orva", "", "2019-03-05"},
    {"d-orva-cfgclone", "orva-cfgclone", "6.40", "Orvex", "", "2021-12-01T00:00:00"},
    {"e-smartpqi", "smartpqi", "1.0.1", "VMW", "driver", "2019-08-14T12:00:00"},
    {"f-vesk", "vesk", "670.11.3.5-6", "Orva", "", "2020-06-30T14:05:12.002211+00:00"},
    {"g-vrq", "vrq-esxi-providers", "670.3.1", "orva", "", "not a date"},
    {"h-long", "tool-with-a-very-long-package-name-that-goes-well-beyond-sixty-three-chars", "1", "Other", "", ""},
};

void Fixture::write_packages()
{
    for (const Package &p : packages) {
        // An empty tag or date is written as an empty element, so these packages exercise an empty
        // value and not an absent one.
        std::string xml = std::string("<vib version=\"5.0\">\n  <name>") + p.name + "</name>\n  <version>" + p.version +
                          "</version>\n  <vendor>" + p.vendor + "</vendor>\n  <description>About " + p.name +
                          "</description>\n  <software-tags>\n    <tag>" + p.tag +
                          "</tag>\n  </software-tags>\n  <installdate>" + p.installdate + "</installdate>\n</vib>\n";
        vtest::write_file(root / ("host/var/db/esximg/vibs/" + std::string(p.file) + ".xml"), xml);
    }
    // The replication tool is found in the second directory of its probe.
    vtest::write_file(root / "host/opt/orva/tools/cfgclone", "");
}

TEST(InstalledSoftware, EveryPackageWithItsDate)
{
    fx();
    ASSERT_TRUE(mibharness::expire_cache(hrswinst));
    // A date has eight octets: the year in two, high one first (0x07E3 is 2019), then month, day,
    // hour, minute, second and tenths. Fractions and the offset from UTC are dropped, and a text
    // that is no date gives eight zeros without losing the row. The long name is cut to 63
    // characters.
    const std::vector<Installed> rows = {
        {"esx-base", 4, octets({0x07, 0xE3, 3, 5, 10, 20, 30, 0})},
        {"kelmio", 3, octets({0x07, 0xE4, 6, 30, 14, 5, 12, 0})},
        {"orva-build", 4, octets({0x07, 0xE3, 3, 5, 0, 0, 0, 0})},
        {"orva-cfgclone", 4, octets({0x07, 0xE5, 12, 1, 0, 0, 0, 0})},
        {"smartpqi", 3, octets({0x07, 0xE3, 8, 14, 12, 0, 0, 0})},
        {"vesk", 4, octets({0x07, 0xE4, 6, 30, 14, 5, 12, 0})},
        {"vrq-esxi-providers", 4, octets({0, 0, 0, 0, 0, 0, 0, 0})},
        {"tool-with-a-very-long-package-name-that-goes-well-beyond-sixty-", 4, octets({0, 0, 0, 0, 0, 0, 0, 0})},
    };
    EXPECT_EQ(mibharness::walk(hrswinst), hrswinst_walk(rows));
    // Column 6 is past the table's last column, while row 9 is past the eight packages in a column
    // that exists.
    EXPECT_EQ(mibharness::get({hrswinst + ".1.6.1", hrswinst + ".1.1.9"}),
              (SnmpAnswers{{hrswinst + ".1.6.1", "noSuchObject", ""}, {hrswinst + ".1.1.9", "noSuchInstance", ""}}));
}

// Driver sources standing in for the adapter modules.
int nic_drivers(std::vector<swver_driver> *out)
{
    *out = {{"i40en", "1.9.5", "2019-11-20T00:00:00", "Adapter 1"},
            {"i40en", "1.9.5", "2019-11-20T00:00:00", "Adapter 2"},
            {"ntg3", "4.1.5", "2020-01-02", "Embedded LOM 1"}};
    return 0;
}
// An adapter record never read (no driver name) before the same adapters.
int nic_drivers_after_unread(std::vector<swver_driver> *out)
{
    *out = {{"", "", "", "Adapter 0"}};
    // nic_drivers() assigns to the whole vector, so calling it on OUT would wipe the unread
    // record; a second vector keeps that record in front.
    std::vector<swver_driver> rest;
    nic_drivers(&rest);
    out->insert(out->end(), rest.begin(), rest.end());
    return 0;
}
int failing_source(std::vector<swver_driver> *)
{
    // The failure is told by the return value alone, with the vector left as it was.
    return -1;
}
int fc_drivers(std::vector<swver_driver> *out)
{
    *out = {{"lpfc", "12.8.351.47", "2021-03-04T05:06:07", "Fibre Channel Adapter 2x32Gb"}};
    return 0;
}

const std::string vmkmod = "/usr/lib/vmware/vmkmod";

// The package rows of the fixture's packages.
std::vector<SwVer> swver_package_rows()
{
    // Dates have seven octets here, without the tenths used by the installed software table. The
    // directory of orva-cfgclone is the one where write_packages() puts the cfgclone file.
    return {
        {2, "kelmio", "About kelmio", octets({0x07, 0xE4, 6, 30, 14, 5, 12}), vmkmod, "1.2.3"},
        {5, "orva-build", "About orva-build", octets({0x07, 0xE3, 3, 5, 0, 0, 0}), "/opt/orva/build", "670.11.3"},
        {5, "orva-cfgclone", "About orva-cfgclone", octets({0x07, 0xE5, 12, 1, 0, 0, 0}), "/opt/orva/tools", "6.40"},
        {2, "smartpqi", "About smartpqi", octets({0x07, 0xE3, 8, 14, 12, 0, 0}), vmkmod, "1.0.1"},
        {3, "vesk", "About vesk", octets({0x07, 0xE4, 6, 30, 14, 5, 12}), "/opt/vesk", "670.11.3.5-6"},
        {3, "vrq-esxi-providers", "About vrq-esxi-providers", octets({0, 0, 0, 0, 0, 0, 0}), "/usr/lib/cim", "670.3.1"},
    };
}

// The package rows, then the rows of nic_drivers.
std::vector<SwVer> swver_rows_with_nic_drivers()
{
    std::vector<SwVer> rows = swver_package_rows();
    // Adapters 1 and 2 use the same i40en 1.9.5, so they share one row described by the first of
    // them: three records give two rows.
    rows.push_back({2, "i40en", "NIC Driver for Adapter 1", octets({0x07, 0xE3, 11, 20, 0, 0, 0}), vmkmod, "1.9.5"});
    rows.push_back({2, "ntg3", "NIC Driver for Embedded LOM 1", octets({0x07, 0xE4, 1, 2, 0, 0, 0}), vmkmod, "4.1.5"});
    return rows;
}

TEST(SoftwareVersions, MakerPackagesThenDrivers)
{
    fx();
    const std::vector<SwVer> package_rows = swver_package_rows();
    const SwVer fc_row = {2, "lpfc", "FC Driver for Fibre Channel Adapter 2x32Gb",
                          octets({0x07, 0xE5, 3, 4, 5, 6, 7}), vmkmod, "12.8.351.47"};
    const std::vector<SwVer> all = swver_rows_with_nic_drivers();
    std::vector<SwVer> with_fc = all;
    with_fc.push_back(fc_row);
    // A null source adds nothing and does not stop the sources after it, as the last case shows. A
    // SAS source that fails does: fc_drivers would succeed, yet its row must be missing, while the
    // NIC rows stay.
    const struct {
        const char *what;
        swver_driver_source nic, sas, fc;
        std::vector<SwVer> rows;
    } cases[] = {
        {"packages only", nullptr, nullptr, nullptr, package_rows},
        {"NIC drivers continue the index", nic_drivers, nullptr, nullptr, all},
        {"a driver without a name gives no row", nic_drivers_after_unread, nullptr, nullptr, all},
        {"SAS lock fails: no SAS or FC rows", nic_drivers, failing_source, fc_drivers, all},
        {"FC drivers", nic_drivers, nullptr, fc_drivers, with_fc},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // All three are set in each pass, null ones included, so no source of the previous case
        // remains registered.
        swver_set_driver_source(SWVER_NIC_DRIVERS, c.nic);
        swver_set_driver_source(SWVER_SAS_DRIVERS, c.sas);
        swver_set_driver_source(SWVER_FC_DRIVERS, c.fc);
        // Changing a source is not relied on to drop cached rows; without this the previous case's
        // rows could be compared.
        ASSERT_TRUE(mibharness::expire_cache(swver));
        EXPECT_EQ(mibharness::walk(swver), swver_walk(c.rows));
    }
    // The sources are shared by the whole process, so they are taken out again before another test
    // walks the table.
    for (int k = 0; k < SWVER_DRIVER_KINDS; k++)
        swver_set_driver_source((swver_driver_kind)k, nullptr);
}

// A NIC source before and after its adapter data has loaded.
bool nic_loaded = false;
int nic_drivers_once_loaded(std::vector<swver_driver> *out)
{
    // The special code tells the table that the data is still to come, as opposed to the -1 of
    // failing_source().
    return nic_loaded ? nic_drivers(out) : SWVER_SOURCE_NOT_LOADED;
}

// Rows answered while a source has not loaded are not kept: its rows come at
// the next request. A complete load is kept for the cache period.
TEST(SoftwareVersions, DriverRowsAtTheNextRequestOnceTheirSourceHasLoaded)
{
    fx();
    nic_loaded = false;
    swver_set_driver_source(SWVER_NIC_DRIVERS, nic_drivers_once_loaded);
    ASSERT_TRUE(mibharness::expire_cache(swver));
    EXPECT_EQ(mibharness::walk(swver), swver_walk(swver_package_rows()));
    // The cache is deliberately not expired from here on: the driver rows can appear only if the
    // incomplete answer was not kept.
    nic_loaded = true;
    EXPECT_EQ(mibharness::walk(swver), swver_walk(swver_rows_with_nic_drivers()));
    // A fresh load would now lose the driver rows, so seeing them once more shows that the
    // complete load was kept.
    nic_loaded = false;
    EXPECT_EQ(mibharness::walk(swver), swver_walk(swver_rows_with_nic_drivers())) << "kept";
    swver_set_driver_source(SWVER_NIC_DRIVERS, nullptr);
}

TEST(SoftwareVersions, DateConversion)
{
    // A field that cannot be used becomes 0 without spoiling the others: with the month "ab", the
    // day 5 and the time remain. The year 123456 exceeds the 65535 that two octets can hold and
    // gives 0, as does an empty year. Leading zeros are not required, and a missing time reads as
    // midnight.
    const struct {
        const char *text;
        std::string octets;
    } cases[] = {
        {"2019-03-05T10:20:30.123456+00:00", octets({0x07, 0xE3, 3, 5, 10, 20, 30})},
        {"2019-03-05T10:20:30", octets({0x07, 0xE3, 3, 5, 10, 20, 30})},
        {"2019-03-05", octets({0x07, 0xE3, 3, 5, 0, 0, 0})},
        {"2019-3-5T1:2:3", octets({0x07, 0xE3, 3, 5, 1, 2, 3})},
        {"", octets({0, 0, 0, 0, 0, 0, 0})},
        {"-03-05T10:20:30", octets({0, 0, 3, 5, 10, 20, 30})},
        {"2019-ab-05T10:20:30", octets({0x07, 0xE3, 0, 5, 10, 20, 30})},
        {"123456-03-05", octets({0, 0, 3, 5, 0, 0, 0})},
    };
    for (auto &c : cases) {
        unsigned char out[7];
        // The filler makes an octet that was not written show up as 0xAA, so the expected zeros
        // must really be stored by the conversion.
        memset(out, 0xAA, sizeof out);
        process_rel_date("test", c.text, out);
        // The length is given because the octets may include zeros, at which a plain C string
        // would end.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 7), c.octets) << c.text;
    }
}

} // namespace
