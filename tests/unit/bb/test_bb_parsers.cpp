// The recorder's parsers of the collector's files and the hypervisor's
// command output, and the payloads built from them.
#include "bb_test.h"

#include <cstdio>

namespace {

// tmpfile opens a binary stream, so the \r\n of a sample reaches the parser unchanged. Writing
// leaves the position at the end, hence the rewind. The caller must close the stream, which also
// deletes the file.
FILE *text_file(const std::string &text)
{
    FILE *f = tmpfile();
    fputs(text.c_str(), f);
    rewind(f);
    return f;
}

// The usage figures are globals that outlive a test. With -1 in each, a test can tell a figure the
// parser left alone from one it read as 0, as cosMBytes is in the first sample.
void reset_usage()
{
    CartelCount = WorldCount = loadAvg1 = loadAvg5 = loadAvg15 = -1;
    totalMBytes = freeMBytes = kernelMBytes = nonKernelMBytes = cosMBytes = krsvdMBytes = kursvdMBytes = -1;
    totalCPUs = totalCores = -1;
    for (int i = 0; i < 1024; i++)
        cpuUsed[i] = cpuUtil[i] = coreUtil[i] = -1;
}

TEST(Usage, ReadsTheSampleInTheWritersOrder)
{
    reset_usage();
    // The sample gives three cores but two processors. totalCores still becomes 3, while the
    // reading of coreUtil stops after two entries, so coreUtil[2] keeps the -1 from the reset.
    FILE *f = text_file("cartels 13\r\nworlds 37\r\nloadavg1 25\r\nloadavg5 18\r\nloadavg15 11\r\n"
                        "totalMBytes 262010\r\nfreeMBytes 240311\r\nkernelMBytes 4120\r\n"
                        "nonKernelMBytes 17579\r\ncosMBytes 0\r\nkrsvdMBytes 1000\r\nkursvdMBytes 900\r\n"
                        "cpus 2\r\ncpuUsed0 1050\r\ncpuUsed1 1150\r\ncpus 2\r\ncpuUtil0 2025\r\ncpuUtil1 2125\r\n"
                        "cores 3\r\ncoreUtil0 3000\r\ncoreUtil1 3100\r\ncoreUtil2 3200\r\n");
    bb_read_usage(f);
    fclose(f);
    EXPECT_EQ((std::vector<int>{CartelCount, WorldCount, loadAvg1, loadAvg5, loadAvg15}),
              (std::vector<int>{13, 37, 25, 18, 11}));
    EXPECT_EQ((std::vector<int>{totalMBytes, freeMBytes, kernelMBytes, nonKernelMBytes, cosMBytes, krsvdMBytes,
                                kursvdMBytes}),
              (std::vector<int>{262010, 240311, 4120, 17579, 0, 1000, 900}));
    EXPECT_EQ(totalCPUs, 2);
    EXPECT_EQ((std::vector<int>{cpuUsed[0], cpuUsed[1], cpuUtil[0], cpuUtil[1]}),
              (std::vector<int>{1050, 1150, 2025, 2125}));
    EXPECT_EQ(totalCores, 3);
    EXPECT_EQ((std::vector<int>{coreUtil[0], coreUtil[1], coreUtil[2]}), (std::vector<int>{3000, 3100, -1}))
        << "at most as many cores as processors are read";
}

// In cpus, -1 marks a file that ends before its processor count; the check then expects 0. A
// cartels of -1 is meant literally: the figure kept its reset value.
struct CountCase {
    const char *name;
    std::string text;
    int cpus;
    int cartels;
};

TEST(Usage, CountsAreClampedAndBadLinesKeepTheirFigure)
{
    std::string head = "cartels 5\r\nworlds 6\r\n";
    std::string mid;
    // These ten lines stand in for the load and memory lines, so with the two of the head twelve
    // lines precede the count, as in the full sample. Their labels are made up, and the count
    // behind them must still be read.
    for (const char *n : {"l1", "l5", "l15", "t", "f", "k", "nk", "c", "kr", "ku"})
        mid += std::string(n) + " 1\r\n";
    // An unreadable figure costs its own line and no more: after "cartels many" CartelCount stays
    // -1, yet the count further down is found as 1. The upper limit of 1024 is the length of the
    // arrays that the count indexes.
    const std::vector<CountCase> cases = {
        {"negative count", head + mid + "cpus -4\r\n", 0, 5},
        {"count above 1024", head + mid + "cpus 5000\r\n", 1024, 5},
        {"unreadable first line", "cartels many\r\nworlds 6\r\n" + mid + "cpus 1\r\n", 1, -1},
        {"file ends early", "cartels 9\r\n", -1, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_usage();
        FILE *f = text_file(c.text);
        bb_read_usage(f);
        fclose(f);
        EXPECT_EQ(totalCPUs, c.cpus == -1 ? 0 : c.cpus) << "a count that was never read is clamped from -1";
        EXPECT_EQ(CartelCount, c.cartels);
    }
}

// The four inputs are the signed globals. The four results are the 64-bit words of the payload at
// offsets 0, 8, 16 and 24, in the order of the members.
struct MemCase {
    int kernel, nonkernel, cos, free;
    uint64_t physical, fr, k, nk;
};

TEST(Usage, MemoryPayloadSumsAsSignedThirtyTwoBits)
{
    // The physical size is kernel + nonkernel + cos, without the free memory: 2000 + 3000 + 0 =
    // 5000. In the second case 2147483647 + 1 wraps to -2147483648 and is then sign-extended to
    // 0xFFFFFFFF80000000; a free figure of -1 likewise becomes 64 one bits.
    const std::vector<MemCase> cases = {
        {2000, 3000, 0, 1000, 5000, 1000, 2000, 3000},
        {2147483647, 1, 0, -1, 0xFFFFFFFF80000000ull, 0xFFFFFFFFFFFFFFFFull, 2147483647, 1},
    };
    for (const auto &c : cases) {
        kernelMBytes = c.kernel;
        nonKernelMBytes = c.nonkernel;
        cosMBytes = c.cos;
        freeMBytes = c.free;
        uint8_t p[BB_MEMUSAGE_SIZE];
        bb_memory_payload(p);
        // Payload words are little-endian, so the loop starts at the highest byte and shifts each
        // lower one in behind it.
        auto u64 = [&](int off) {
            uint64_t v = 0;
            for (int i = 7; i >= 0; i--)
                v = (v << 8) | p[off + i];
            return v;
        };
        EXPECT_EQ((std::vector<uint64_t>{u64(0), u64(8), u64(16), u64(24)}),
                  (std::vector<uint64_t>{c.physical, c.fr, c.k, c.nk}));
    }
}

TEST(Lists, FlagsMarkTheFirstAndTheLast)
{
    // Bit 0 marks the first entry and bit 1 the last. A list of one entry is both, which gives 3,
    // and a middle entry has neither bit.
    EXPECT_EQ(bb_list_flags(0, 1), 3u);
    EXPECT_EQ((std::vector<unsigned>{bb_list_flags(0, 3), bb_list_flags(1, 3), bb_list_flags(2, 3)}),
              (std::vector<unsigned>{1, 0, 2}));
}

struct DriverCase {
    const char *name;
    std::string line;
    int count;
    std::vector<std::string> fields;
};

TEST(Lists, DriverLinesSplitAtTheSeparatorsKeepingBlanks)
{
    // The line end is cut from the last field but blanks stay, so "VMW | \r\n" ends in a field of
    // one blank. Fields past the sixth are dropped. A field of 600 characters is cut to 511 and
    // its rest skipped up to the bar, so "y" still arrives as the second field.
    const std::vector<DriverCase> cases = {
        {"fixture line",
         "ntg3 |  /usr/lib/vmware/vmkmod/ntg3 | 2021-03-15 04:05:01.000000000 +0000 |  4.1.5.0 | VMW | "
         "0000:03:00:00 0000:03:00:01\r\n",
         6,
         {"ntg3 ", "  /usr/lib/vmware/vmkmod/ntg3 ", " 2021-03-15 04:05:01.000000000 +0000 ", "  4.1.5.0 ", " VMW ",
          " 0000:03:00:00 0000:03:00:01"}},
        {"empty last fields", "vmkusb |  /x |  |  | VMW | \r\n", 6, {"vmkusb ", "  /x ", "  ", "  ", " VMW ", " "}},
        {"more than six", "a|b|c|d|e|f|g|h\r\n", 6, {"a", "b", "c", "d", "e", "f"}},
        {"three fields", "a|b|c\r\n", 3, {"a", "b", "c", "", "", ""}},
        {"first field ends only at the bar", "a\rb|c\n", 2, {"a\rb", "c", "", "", "", ""}},
        {"long field", std::string(600, 'x') + "|y", 2, {std::string(511, 'x'), "y", "", "", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string f[6];
        EXPECT_EQ(bb_split_driver_line(c.line.c_str(), f), c.count);
        EXPECT_EQ(std::vector<std::string>(f, f + 6), c.fields);
    }
}

TEST(Lists, ServiceLinesAndVendors)
{
    std::string name, file, ts;
    ASSERT_TRUE(bb_parse_service_line("vpxa /usr/lib/vmware/vpxa/bin/vpxa 2021-03-15 04:07:20.000000000 +0000\r\n",
                                      &name, &file, &ts));
    EXPECT_EQ((std::vector<std::string>{name, file, ts}),
              (std::vector<std::string>{"vpxa", "/usr/lib/vmware/vpxa/bin/vpxa", "2021-03-15 04:07:20.000000000"}));
    // The time is whatever follows the second blank-separated word, less the zone and the line
    // end. Here nothing but one blank is left, and it is kept as it is.
    ASSERT_TRUE(bb_parse_service_line("init init \r\n", &name, &file, &ts));
    EXPECT_EQ((std::vector<std::string>{name, file, ts}), (std::vector<std::string>{"init", "init", " "}));
    EXPECT_FALSE(bb_parse_service_line("\r\n", &name, &file, &ts));
    // "veskhelper" shares its first four letters with two names of the other vendor, so a match on
    // that prefix alone would fail here.
    const std::vector<std::pair<std::string, std::string>> vendors = {
        {"vesk-hlx", "Orva"}, {"veskd", "Orva"}, {"dreltd", "Orva"}, {"vrqprovider", "Orva"},
        {"veskhelper", "VMware"}, {"hostd", "VMware"}};
    for (const auto &v : vendors)
        EXPECT_EQ(bb_service_vendor(v.first), v.second) << v.first;
}

struct VolCase {
    const char *name;
    std::string line;
    std::string volume, ident, unit;
    uint64_t capacity;
};

TEST(Volumes, ListingColumnsGiveNameIdentifierAndCapacity)
{
    // Columns are found by the character offset of their heading words, since a volume name may
    // itself hold blanks. "Volume Name" starts at 13 and "UUID" at 26, and the data lines below
    // are padded to the same offsets.
    const char *heading = "Mount Point  Volume Name  UUID       Mounted  Type  Size        Free";
    bb_vol_columns c = bb_volume_columns(heading);
    EXPECT_EQ((std::vector<size_t>{c.volume, c.uuid, c.mounted, c.size, c.free}),
              (std::vector<size_t>{13, 26, 37, 52, 64}));
    // Up to and including 1048576 the capacity stays in bytes; above that it is divided by 1048576
    // and the remainder dropped, so 1048577 gives 1 and 536870912000 gives 512000. A line that
    // ends early leaves the later columns empty and the capacity 0.
    const std::vector<VolCase> cases = {
        {"one MiB stays in bytes", "/vmfs/a      ds1          11-22      true     VMFS  1048576     5", "ds1", "11-22",
         "Bytes", 1048576},
        {"a byte more is one MB", "/vmfs/a      ds1          11-22      true     VMFS  1048577     5", "ds1", "11-22",
         "MB", 1},
        {"500 GiB", "/vmfs/a      big          33-44      true     VMFS  536870912000 5", "big", "33-44", "MB",
         512000},
        {"line ends inside the columns", "/vmfs/a      short", "short", "", "Bytes", 0},
    };
    for (const auto &v : cases) {
        SCOPED_TRACE(v.name);
        osvoltbl e{};
        bb_parse_volume_line(v.line.c_str(), c, &e);
        EXPECT_EQ(std::string(e.VolumeName), v.volume);
        EXPECT_EQ(std::string(e.VolumeIdentifier), v.ident);
        EXPECT_EQ(std::string(e.CapacityUnit), v.unit);
        EXPECT_EQ(e.MaxCapacity, v.capacity);
    }
    EXPECT_EQ(bb_volume_columns("Name  Size").uuid, 0u) << "a missing word counts as column 0";
}

TEST(Volumes, DfLinesGiveUsageAndIdentifier)
{
    // The identifier is what follows /vmfs/volumes/ without the line end; another mount point
    // gives an empty one. The use is the number before the percent sign, and a word such as "full"
    // in its place gives 0.
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"VMFS-6 1999575711744 457052143616 1542523568128  23% /vmfs/volumes/5f1a2b3c-8d4e\r\n", 23, "5f1a2b3c-8d4e"},
        {"vfat 4293591040 0 4293591040 0% /vmfs/volumes/aa-bb\n", 0, "aa-bb"},
        {"odd 1 2 3 full /vmfs/volumes/cc\n", 0, "cc"},
        {"tmpfs 1 2 3 4% none\n", 4, ""},
    };
    for (const auto &c : cases) {
        // Starting at -1 shows that a use of 0 was stored by the parser and not merely left over.
        int util = -1;
        std::string ident;
        bb_parse_df_line(std::get<0>(c).c_str(), &util, &ident);
        EXPECT_EQ(util, std::get<1>(c)) << std::get<0>(c);
        EXPECT_EQ(ident, std::get<2>(c)) << std::get<0>(c);
    }
}

TEST(Text, TrimRemovesBlanksTabsAndLineEnds)
{
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim(" \r\n"), "");
    EXPECT_EQ(trim("x"), "x");
}

} // namespace
