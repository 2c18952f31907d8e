/*
 * Builds a temporary directory tree that plays the system root and fills it with the simulated
 * controllers' data files. The first call of root() creates the tree and sets the two environment
 * variables; the other functions get their paths through root(), so either kind of call may come
 * first. reset() makes the node directories that install() and change() write into and drops the
 * files of the test before it.
 */
#include "sasroot.h"

#include "vtest.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

namespace sasroot {

namespace {

std::unique_ptr<vtest::TempDir> dir;

class Env : public ::testing::Environment {
public:
    void SetUp() override { root(); }
    // Runs after the last test, so one tree serves the whole process.
    void TearDown() override { dir.reset(); }
};
[[maybe_unused]] const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

std::string data_file(const std::string &node, int ioc)
{
    return root() + "/sim/sas/" + node + "/ioc" + std::to_string(ioc) + ".sas";
}

} // namespace

const std::string &root()
{
    static const std::string r = [] {
        dir.reset(new vtest::TempDir("sas"));
        setenv("VESK_ROOT", dir->path().c_str(), 1);
        setenv("VESK_DEVSIM", DEVSIM_LIB, 1);
        vtest::mkdirs(dir->path() + "/dev");
        vtest::write_file(dir->path() + "/dev/mptctl_sas", "");
        vtest::write_file(dir->path() + "/dev/mpt2ctl", "");
        return dir->path();
    }();
    return r;
}

void reset(const std::vector<std::string> &procEntries)
{
    vtest::remove_tree(root() + "/proc");
    vtest::remove_tree(root() + "/sim");
    vtest::mkdirs(root() + "/proc/mpt");
    vtest::mkdirs(root() + "/sim/sas/mptctl_sas");
    vtest::mkdirs(root() + "/sim/sas/mpt2ctl");
    for (const std::string &e : procEntries)
        vtest::mkdirs(root() + "/proc/mpt/" + e);
}

void install(const std::string &node, int ioc, const std::string &fixture, const std::string &extra)
{
    std::string text = vtest::read_file(vtest::source_dir() + "/tests/fixtures/sas/" + fixture + ".sas");
    // A fatal assertion leaves only this function: the file is then not written, and the calling
    // test goes on.
    ASSERT_FALSE(text.empty()) << fixture;
    vtest::write_file(data_file(node, ioc), text + "\n" + extra + "\n");
}

void change(const std::string &node, int ioc, const std::string &fixture, const std::string &extra)
{
    // A new file under the same name, so that its change is seen even
    // within the same second.
    std::string file = data_file(node, ioc);
    std::string text = vtest::read_file(vtest::source_dir() + "/tests/fixtures/sas/" + fixture + ".sas");
    vtest::write_file(file + ".new", text + "\n" + extra + "\n");
    // The rename swaps the file in one step, so a reader opens either the old text or the new one.
    ASSERT_EQ(0, rename((file + ".new").c_str(), file.c_str()));
}

} // namespace sasroot
