/*
 * Checks the text of log lines, the level filter and the lookup of settings against real files in
 * temporary directories. The code under test is steered by environment variables, so each logger
 * test sets its variables before it builds its first Logger. The settings test points
 * VRQ_SETTINGS_FILE at another file and calls reload() after each change.
 */
#include "Logger.h"
#include "VRQSettings.h"
#include "env_guard.h"
#include "vtest.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// No test of this program reads a settings file outside its build tree.
const bool kIsolated = [] {
    // The last argument 0 keeps a value that the environment already holds. As the initializer of
    // a namespace constant, this runs before the tests start.
    setenv("VRQ_SETTINGS_FILE", (vtest::tmpdir() + "/vrq-no-settings.conf").c_str(), 0);
    return true;
}();

TEST(Logger, LinesCarryLevelSourceAndFormattedText)
{
    vtest::TempDir d("log");
    EnvGuard f("VRQ_LOGFILE", d / "log.txt");
    Logger log("VRQTest");
    Logger child(log);
    child.appendLogSource(":VRQ_Child");
    log.info("plain %d", 1);
    child.warn("warned %s", "x");
    child.error("failed %u", 7u);
    Logger assigned;
    assigned = child;
    // Appending to the assigned copy must leave child as it was, which the last check of this test
    // confirms.
    assigned.appendLogSource(":More");
    assigned.info("more");
    // A percent sign inside an argument is printed, never interpreted.
    log.info("%s", "100% %s %n");
    EXPECT_EQ(vtest::read_file(d / "log.txt"),
              "INFO VRQTest: plain 1\n"
              "WARN VRQTest:VRQ_Child: warned x\n"
              "ERROR VRQTest:VRQ_Child: failed 7\n"
              "INFO VRQTest:VRQ_Child:More: more\n"
              "INFO VRQTest: 100% %s %n\n");
    EXPECT_EQ(child.getLogSource(), "VRQTest:VRQ_Child");
}

TEST(Logger, LevelSettingFiltersLowerLevels)
{
    vtest::TempDir d("log");
    EnvGuard f("VRQ_LOGFILE", d / "log.txt");
    EnvGuard l("VRQ_LOGLEVEL", "warn");
    Logger log("S");
    log.info("hidden");
    log.warn("shown");
    EXPECT_EQ(vtest::read_file(d / "log.txt"), "WARN S: shown\n");
}

TEST(Settings, EnvironmentOverridesFileAndBadValuesFallBack)
{
    vtest::TempDir d("set");
    vtest::write_file(d / "settings.conf",
                      "# framework settings\n"
                      "PerfmonEnabled = yes   # comment\n"
                      "Number = 12x\n"
                      "HostName=filehost\n"
                      "no equals sign here\n");
    setenv("VRQ_SETTINGS_FILE", (d / "settings.conf").c_str(), 1);
    VRQ::VRQSettings::reload();
    EXPECT_TRUE(VRQ::VRQSettings::getBool("PerfmonEnabled"));
    // The file spells the key HostName, so this lookup also shows that case is ignored.
    EXPECT_EQ(VRQ::VRQSettings::get("hostname"), "filehost");
    // "12x" is not a number as a whole, so the default 5 is expected and not the leading 12.
    EXPECT_EQ(VRQ::VRQSettings::getLong("Number", 5), 5);
    {
        EnvGuard e("VRQ_HOSTNAME", "envhost");
        EXPECT_EQ(VRQ::VRQSettings::get("HostName"), "envhost");
    }
    EXPECT_EQ(VRQ::VRQSettings::get("Missing", "dflt"), "dflt");
    // Later tests in the same process must not see the values loaded here, so the path of the
    // absent file is put back and loaded.
    setenv("VRQ_SETTINGS_FILE", (vtest::tmpdir() + "/vrq-no-settings.conf").c_str(), 1);
    VRQ::VRQSettings::reload();
    EXPECT_TRUE(kIsolated);
}

} // namespace
