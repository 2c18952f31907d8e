// The entity tables in process: the physical row from an SMBIOS image made
// here, the logical row from entity data files; expected values are derived
// by hand from the texts written here.
#include "mib_harness.h"
#include "vtest.h"

#include "data_access/entity_vmware.h"
#include "entityMIB.h"
#include "smbios_vmw.h"
#include "smbiosgen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/time.h>
#include <unistd.h>

using vtest::SnmpAnswer;
using vtest::SnmpAnswers;

namespace {

// Column cells are addressed as table, ".1.", column, then row index, so the product name in
// column 13 of row 1 is phys + ".1.13.1".
const std::string phys = ".1.3.6.1.2.1.47.1.1.1";
const std::string logical = ".1.3.6.1.2.1.47.1.2.1";

// Only the release date and the serial number vary. The other texts are fixed and phys_row()
// repeats them, so a change here needs the same change there. Both arguments are pasted between
// quotes without escaping and must not contain a quote.
std::string smbios_desc(const std::string &release_date, const std::string &serial)
{
    return "version 2.8\n"
           "structure 0 handle 0x0000\n    vendor \"Orva\"\n    version \"U30\"\n    address 0xF000\n"
           "    releaseDate \"" + release_date + "\"\n    romSizeCode 0x7F\n    characteristics 0x0\n"
           "    extCharacteristics1 0x03\n    extCharacteristics2 0x0F\n    biosMajor 2\n    biosMinor 76\n"
           "    ecMajor 2\n    ecMinor 70\nend\n"
           "structure 1 handle 0x0100\n    manufacturer \"Orva\"\n    productName \"Prelvo RS360p Gen4\"\n"
           "    version \"\"\n    serialNumber \"" + serial + "\"\n"
           "    uuid 34373334-3830-5a43-3334-353130333759\n    wakeupType 6\n    skuNumber \"X1\"\n"
           "    family \"Prelvo\"\nend\n";
}

struct Fixture {
    // Declared before the constructor runs, so the directory exists when its paths are built.
    vtest::TempDir root{"entitymib"};
    Fixture()
    {
        // Set before the first SMBIOS load and before the agent starts, because both work on files
        // the fixture puts under this host directory.
        setenv("VESK_ROOT", (root / "host").c_str(), 1);
        vtest::mkdirs(root / "host/tmp");
        vtest::mkdirs(root / "host/etc/vmware");
        vtest::write_file(root / "host/etc/vmware/snmp.xml", "<config/>\n");
        // The image has to be loaded before init_entityPhysical(), as the physical row is made
        // from the SMBIOS records.
        load_smbios(smbios_desc("01/15/2019", "RS4G40817Q"));
        mibharness::start_agent(root / "agent");
        init_entityPhysical();
        init_entityLogical();
    }
    // Replaces the SMBIOS table while the agent keeps running, so one test can go through several
    // images. It returns void because the ASSERT macros can only be used in such a function.
    void load_smbios(const std::string &desc)
    {
        // The earlier table is dropped first, so that SmBiosInit() below starts from the file
        // written here.
        SmBiosDeinit();
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(vesk_smbiosgen::build_image(desc, &image, &error)) << error;
        // The string is built from the iterator range, which keeps the zero bytes of the binary
        // image.
        vtest::write_file(root / "host/vmfs/devices/char/mem/smbios", std::string(image.begin(), image.end()));
        ASSERT_EQ(SmBiosInit(1), 0);
    }
    // Maps an absolute host path to its place under the test root: "/tmp/veskent.done" becomes
    // root, "/host", "/tmp/veskent.done". The argument must start with a slash.
    std::string path(const std::string &abs) const { return root.path() + "/host" + abs; }
};

// Built on the first call and then shared by the tests of the process, so the agent starts once.
// Files, modification times and loaded tables carry over from one test to the next, which is why
// each test sets up what it depends on.
Fixture &fx()
{
    static Fixture f;
    return f;
}

// Appends byte by byte, since a zero in a plain C string would end the text early. Values above
// 127, such as 0xE3, keep their bits in the cast.
std::string octets(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += (char)b;
    return s;
}

// Lists the cells by rising column number, the order in which a walk returns them. Entry n of the
// result is therefore column n + 1.
SnmpAnswers phys_row(const std::string &serial, const std::string &date)
{
    const std::string r = ".1";
    auto col = [&](int c) { return phys + ".1." + std::to_string(c) + r; };
    return {{col(1), "INTEGER", "1"},
            {col(2), "STRING", "Orva Prelvo RS360p Gen4"},
            {col(3), "OID", ".0.0"},
            {col(4), "INTEGER", "0"},
            {col(5), "INTEGER", "4"},
            {col(6), "INTEGER", "-1"},
            {col(7), "STRING", "smbios"},
            {col(8), "STRING", ""},
            {col(9), "STRING", "U30"},
            {col(10), "STRING", ""},
            {col(11), "STRING", serial},
            {col(12), "STRING", "Orva"},
            {col(13), "STRING", "Prelvo RS360p Gen4"},
            {col(14), "STRING", ""},
            {col(15), "STRING", ""},
            {col(16), "INTEGER", "1"},
            {col(17), "STRING", date},
            {col(18), "STRING", "urn:uuid:34373334-3830-5a43-3334-353130333759"}};
}

// Each case goes through the same path: load an image, initialise the row again, expire the cache,
// then compare the whole table.
TEST(EntityPhysical, OneRowFromTheSmbiosRecords)
{
    fx();
    // 40 characters, longer than the answer can be: 31 come back, "SN" and 29 sevens.
    const std::string serial40 = "SN" + std::string(38, '7');
    const std::string unknown = octets({0, 0, 0, 0, 0, 0, 0, 0});
    // The dates taken as unknown each break mm/dd/yyyy differently: "2019-01-15" has the right
    // length but no slashes, "1/15/2019" is one digit short, "ab/cd/efgh" has slashes but no
    // digits, and the last is empty.
    const struct {
        const char *release_date;
        std::string serial;
        // SNMP DateAndTime octets: two for the year, high byte first, then month, day and the
        // time. 05/24/2019 gives 0x07E3 = 2019, 0x05 and 0x18 = 24, with the time left at zero.
        std::string date_octets; // all zero (unknown) when the date is not mm/dd/yyyy
        std::string serial_answer;
    } cases[] = {
        {"01/15/2019", "RS4G40817Q", octets({0x07, 0xE3, 0x01, 0x0F, 0, 0, 0, 0}), "RS4G40817Q"},
        {"05/24/2019", serial40, octets({0x07, 0xE3, 0x05, 0x18, 0, 0, 0, 0}), serial40.substr(0, 31)},
        {"2019-01-15", "RS4G40817Q", unknown, "RS4G40817Q"},
        {"1/15/2019", "RS4G40817Q", unknown, "RS4G40817Q"},
        {"ab/cd/efgh", "RS4G40817Q", unknown, "RS4G40817Q"},
        {"", "RS4G40817Q", unknown, "RS4G40817Q"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.release_date);
        fx().load_smbios(smbios_desc(c.release_date, c.serial));
        // Runs after the load, so that the row is made from the new image. The cache is expired
        // next, otherwise the walk could answer with the previous case.
        netsnmp_arch_entityPhysical_init();
        ASSERT_TRUE(mibharness::expire_cache(phys));
        mibharness::expect_module(phys, phys_row(c.serial_answer, c.date_octets));
    }
    // No SMBIOS table at all: the row stays, with empty texts and an unknown date.
    SmBiosDeinit();
    // With the image file removed, initialisation has to report failure, which the next line
    // checks.
    unlink((fx().root / "host/vmfs/devices/char/mem/smbios").c_str());
    EXPECT_NE(SmBiosInit(1), 0);
    netsnmp_arch_entityPhysical_init();
    ASSERT_TRUE(mibharness::expire_cache(phys));
    SnmpAnswers empty = phys_row("", unknown);
    // Indexes count from zero, so entry 1 is column 2 and entry 17 is column 18.
    empty[1].value = " ";  // "%s %s" of two empty texts
    empty[8].value = "";   // no BIOS version
    empty[11].value = "";  // manufacturer
    empty[12].value = "";  // product name
    // The prefix is fixed text and remains when there is no UUID to follow it.
    empty[17].value = "urn:uuid:";
    EXPECT_EQ(mibharness::walk(phys), empty);
    // Puts a valid table back for later tests in the same process; FilesMissingOrUnexpected reads
    // the product name from it.
    fx().load_smbios(smbios_desc("01/15/2019", "RS4G40817Q"));
    netsnmp_arch_entityPhysical_init();
    // Columns 19 and 0 lie outside the table's columns 1 to 18, so the object itself is missing.
    // Column 1 exists but has no row 2, so only the instance is missing.
    EXPECT_EQ(mibharness::get({phys + ".1.19.1", phys + ".1.0.1", phys + ".1.1.2"}),
              (SnmpAnswers{{phys + ".1.19.1", "noSuchObject", ""},
                           {phys + ".1.0.1", "noSuchObject", ""},
                           {phys + ".1.1.2", "noSuchInstance", ""}}));
}

// ---- Logical ---------------------------------------------------------------

// The agent settings as the host's command lists them, with the parts that
// vary between cases.
std::string settings(const std::string &enable, const std::string &community, const std::string &users_block)
{
    // Two communities are listed and the expected rows carry just the first. The users block comes
    // last, so leaving it out takes away the final thing the settings scan looks for.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<output xmlns=\"http://www.vmware.com/Products/ESX/5.0/esxcli\">\n<root>\n"
           "   <structure typeName=\"SNMP\">\n"
           "      <field name=\"communities\">\n         <list type=\"string\">\n"
           "            <string>" + community + "</string>\n            <string>second</string>\n"
           "         </list>\n      </field>\n"
           "      <field name=\"enable\">\n         <bool>" + enable + "</bool>\n      </field>\n"
           "      <field name=\"engineid\">\n         <string>80001adc0312345678</string>\n      </field>\n"
           "      <field name=\"remoteusers\">\n         <list type=\"string\">\n         </list>\n      </field>\n" +
           users_block + "   </structure>\n</root>\n</output>\n";
}
const std::string with_users = "      <field name=\"users\">\n         <list type=\"string\">\n"
                               "            <string>monitor/SHA1/AES128/priv</string>\n         </list>\n"
                               "      </field>\n";
// The list is there but holds no string. The community is still read, while the engine id column
// stays empty.
const std::string empty_users = "      <field name=\"users\">\n         <list type=\"string\">\n"
                                "         </list>\n      </field>\n";

// Holds an IPv6 address as well; the expected row takes the IPv4 one.
const std::string ipv4_listing =
    "Interface: vmk0\n"
    "IPv4: {'Interface': u'vmk0', 'Address': u'10.1.2.3', 'Netmask': u'255.255.255.0', 'DHCP': False}\n"
    "IPv6: [{'Interface': u'vmk0', 'Address': u'fe80::250:56ff:fe6a:1b2c', 'PrefixLength': 64}]\n";
// With no IPv4 entry the answer comes from the IPv6 list, where the fe80 link-local address is
// passed over for the second one.
const std::string ipv6_listing =
    "Interface: vmk0\n"
    "IPv4: {}\n"
    "IPv6: [{'Interface': u'vmk0', 'Address': u'fe80::250:56ff:fe6a:1b2c', 'PrefixLength': 64}, "
    "{'Interface': u'vmk0', 'Address': u'2001:db8:10::20', 'PrefixLength': 64}]\n";
// Product, version, build and update go into the description. "VMware" and the patch number do not
// appear there.
const std::string versions = "VersionGet:\n   Product: VMware ESXi\n   Version: 6.7.0\n"
                             "   Build: Releasebuild-17700523\n   Update: 3\n   Patch: 135\n";

struct Logical {
    std::string descr, community, address, domain, engine;
};

// Columns 1, 3 and 8 are the same in every expected row; the rest come from the argument.
SnmpAnswers log_row(const Logical &l)
{
    auto col = [&](int c) { return logical + ".1." + std::to_string(c) + ".1"; };
    return {{col(1), "INTEGER", "1"},         {col(2), "STRING", l.descr},   {col(3), "OID", ".1.3.6.1.2.1"},
            {col(4), "STRING", l.community},  {col(5), "STRING", l.address}, {col(6), "OID", l.domain},
            {col(7), "STRING", l.engine},     {col(8), "STRING", ""}};
}

// The standard transport domains for UDP over IPv4 and, below, over IPv6.
const std::string v4 = ".1.3.6.1.2.1.100.1.1";
const std::string v6 = ".1.3.6.1.2.1.100.1.2";
const char descr_v4[] = "ESXi 6.7.0 Releasebuild-17700523 Update 3 SNMP Agent over IPv4";
const char descr_v6[] = "ESXi 6.7.0 Releasebuild-17700523 Update 3 SNMP Agent over IPv6";

// Gives snmp.xml a modification time of SECONDS past the epoch.
void settings_changed_at(long seconds)
{
    // The first entry is the access time, the second the modification time. Both are whole
    // seconds, so equal arguments give equal times.
    struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(fx().path("/etc/vmware/snmp.xml").c_str(), tv), 0);
}

// Delivers an entity file and makes the next request refresh from it.
void deliver(const std::string &text)
{
    vtest::write_file(fx().path("/tmp/vesk-ent.txt"), text);
    // The done file is written after the text, so it never announces a file that is not there yet.
    vtest::write_file(fx().path("/tmp/veskent.done"), "");
    // Both steps are needed: zero makes the data files due, and the expired cache makes the next
    // request load again.
    timeToPoll = 0;
    ASSERT_TRUE(mibharness::expire_cache(logical));
}

bool ent_files_gone()
{
    // True only when both are gone; a single leftover file gives false.
    return !vtest::file_exists(fx().path("/tmp/vesk-ent.txt")) && !vtest::file_exists(fx().path("/tmp/veskent.done"));
}

TEST(EntityLogical, AgentSettingsAddressesAndDomains)
{
    fx();
    const struct {
        const char *what;
        std::string text;
        SnmpAnswers rows;
    } cases[] = {
        {"IPv4 with users", settings("true", "public", with_users) + ipv4_listing + versions,
         log_row({descr_v4, "public", "10.1.2.3", v4, "80001adc0312345678"})},
        {"IPv6, link-local skipped", settings("true", "public", with_users) + ipv6_listing + versions,
         log_row({descr_v6, "public", "2001:db8:10::20", v6, "80001adc0312345678"})},
        {"users without a string: no engine id", settings("true", "ops", empty_users) + ipv4_listing + versions,
         log_row({descr_v4, "ops", "10.1.2.3", v4, ""})},
        {"disabled", settings("false", "public", with_users) + ipv4_listing + versions, {}},
    };
    // Each case gets a later time, starting at 1000010, so its settings are read afresh. The other
    // tests use times from 2000000 and 3000000 up, which keeps them apart in a shared process.
    long mtime = 1000000;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        netsnmp_arch_entityLogical_init();
        settings_changed_at(mtime += 10);
        deliver(c.text);
        EXPECT_EQ(mibharness::walk(logical), c.rows);
        EXPECT_TRUE(ent_files_gone());
    }
}

TEST(EntityLogical, SettingsReadOnlyWhenTheConfigurationChanged)
{
    fx();
    netsnmp_arch_entityLogical_init();
    settings_changed_at(2000000);
    deliver(settings("true", "public", with_users) + ipv4_listing + versions);
    EXPECT_EQ(mibharness::walk(logical), log_row({descr_v4, "public", "10.1.2.3", v4, "80001adc0312345678"}));

    // Same modification time: a new community is not read, the address is.
    std::string moved = ipv4_listing;
    // Old and new address are both 8 characters, so the rest of the listing is unchanged.
    moved.replace(moved.find("10.1.2.3"), 8, "10.9.9.9");
    deliver(settings("true", "changed", with_users) + moved + versions);
    EXPECT_EQ(mibharness::walk(logical), log_row({descr_v4, "public", "10.9.9.9", v4, "80001adc0312345678"}));

    // Re-read from settings without a users line: that scan runs to the end
    // of the file, so no address or version lines are found after it.
    settings_changed_at(2000010);
    deliver(settings("true", "fresh", "") + ipv6_listing + versions);
    EXPECT_EQ(mibharness::walk(logical),
              log_row({"   Update  SNMP Agent over IPv4", "fresh", "10.9.9.9", v4, ""}));

    // Before the poll time the data files are not looked at.
    vtest::write_file(fx().path("/tmp/vesk-ent.txt"), settings("false", "x", with_users));
    vtest::write_file(fx().path("/tmp/veskent.done"), "");
    ASSERT_TRUE(mibharness::expire_cache(logical));
    EXPECT_EQ(mibharness::walk(logical).size(), 8u) << "the row is rebuilt from the data kept";
    EXPECT_FALSE(ent_files_gone());
    // Due: the disabled agent removes the row and the files.
    timeToPoll = 0;
    // The enable flag belongs to the settings, so the modification time must move on for "false"
    // to be read.
    settings_changed_at(2000020);
    ASSERT_TRUE(mibharness::expire_cache(logical));
    EXPECT_EQ(mibharness::walk(logical), SnmpAnswers{});
    EXPECT_TRUE(ent_files_gone());
}

TEST(EntityLogical, FilesMissingOrUnexpected)
{
    fx();
    // Clears what earlier tests left, so that the empty walks below show that nothing was read.
    netsnmp_arch_entityLogical_init();
    settings_changed_at(3000000);
    // No done file: nothing read, next look in 10 seconds.
    vtest::write_file(fx().path("/tmp/vesk-ent.txt"), settings("true", "public", with_users) + ipv4_listing);
    // An earlier test may have left a done file; if there is none, the failure of unlink does not
    // matter.
    unlink(fx().path("/tmp/veskent.done").c_str());
    timeToPoll = 0;
    ASSERT_TRUE(mibharness::expire_cache(logical));
    EXPECT_EQ(mibharness::walk(logical), SnmpAnswers{});
    EXPECT_TRUE(vtest::file_exists(fx().path("/tmp/vesk-ent.txt")));
    // A file that does not begin with XML is logged and kept.
    mibharness::take_log();
    deliver("Error: Unknown command or namespace system snmp get\n" + ipv4_listing);
    EXPECT_EQ(mibharness::walk(logical), SnmpAnswers{});
    auto log = mibharness::take_log();
    // The message names the path as the host knows it, without the test root.
    EXPECT_NE(std::find(log.begin(), log.end(), "Unexpected contents in /tmp/vesk-ent.txt file.  get_entlogdata() Failed."),
              log.end());
    EXPECT_TRUE(vtest::file_exists(fx().path("/tmp/veskent.done")));
    // The physical row is unaffected by the logical loads.
    netsnmp_arch_entityPhysical_init();
    ASSERT_TRUE(mibharness::expire_cache(phys));
    EXPECT_EQ(mibharness::get({phys + ".1.13.1"}), (SnmpAnswers{{phys + ".1.13.1", "STRING", "Prelvo RS360p Gen4"}}));
}

} // namespace
