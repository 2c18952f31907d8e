// The collector-side list writers run hypervisor commands: names from the
// module list reach them as arguments, never through a shell, and the
// temporary output files go.
#include "bb_test.h"

#include <cstdlib>
#include <dirent.h>

namespace {

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *de = d ? readdir(d) : nullptr)
        if (de->d_name[0] != '.')
            out.push_back(de->d_name);
    if (d)
        closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Commands, ModuleNamesNeverReachAShell)
{
    const std::string root = RootEnv::root();
    vtest::mkdirs(root + "/bin");
    vtest::mkdirs(root + "/tmp");
    vtest::mkdirs(root + "/sim/cmd/localcli");
    unlink((root + "/bin/localcli").c_str());
    ASSERT_EQ(symlink((vtest::source_dir() + "/sim/host/bin/fakecmd").c_str(), (root + "/bin/localcli").c_str()), 0);
    vtest::write_file(root + "/sim/cmd/localcli/system_module_list.out",
                      "Name                 Is Loaded  Is Enabled\n"
                      "-------------------  ---------  ----------\n"
                      "x;touch${IFS}pwned1  true       true\n"
                      "$(touch${IFS}pwned2) true       true\n"
                      "`touch${IFS}pwned3`  true       true\n"
                      "ntg3                 true       true\n");
    vtest::write_file(root + "/sim/cmd/localcli/system_module_get_-m_ntg3.out",
                      "   Module: ntg3\n   Module File: /m/ntg3\n   Version: 4.1\n");
    const char *path = getenv("PATH");
    vtest::TempDir cwd("cwd");
    int status = -1;
    vtest::in_child({"PATH=" + root + "/bin:" + (path ? path : "/usr/bin:/bin")},
                    [&] {
                        if (chdir(cwd.path().c_str()) == 0)
                            BB_GET_DRIVER_DATA();
                        _exit(0);
                    },
                    &status);
    ASSERT_EQ(status, 0);
    // Five names (the separator line counts); only ntg3 has a module file,
    // no time stamp (no such file) and no package row (vendor "VMware").
    EXPECT_EQ(vtest::read_file(root + BB_DRIVER_FILE), "5\r\nntg3 |  /m/ntg3 |  |  4.1 | VMware | \r\n");
    EXPECT_EQ(names_in(cwd.path()), std::vector<std::string>{});
    EXPECT_EQ(names_in(root + "/tmp"), std::vector<std::string>{"vesk-bbDrv.txt"}) << "no command output is left";
    for (const char *f : {"/pwned1", "/pwned2", "/pwned3"})
        EXPECT_FALSE(vtest::file_exists(root + f));
}

} // namespace
