// The collector-side list writers run hypervisor commands: names from the
// module list reach them as arguments, never through a shell, and the
// temporary output files go.
#include "bb_test.h"

#include <cstdlib>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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

// The test root with the fake hypervisor command "localcli" in its bin/
// (outputs under sim/cmd/localcli/) and a tmp/.
std::string fake_localcli_root()
{
    const std::string root = RootEnv::root();
    vtest::mkdirs(root + "/bin");
    vtest::mkdirs(root + "/tmp");
    vtest::mkdirs(root + "/sim/cmd/localcli");
    unlink((root + "/bin/localcli").c_str());
    EXPECT_EQ(symlink((vtest::source_dir() + "/sim/host/bin/fakecmd").c_str(), (root + "/bin/localcli").c_str()), 0);
    return root;
}

// PATH with the root's bin/ first.
std::string root_path(const std::string &root)
{
    const char *path = getenv("PATH");
    return "PATH=" + root + "/bin:" + (path ? path : "/usr/bin:/bin");
}

TEST(Commands, ModuleNamesNeverReachAShell)
{
    const std::string root = fake_localcli_root();
    vtest::write_file(root + "/sim/cmd/localcli/system_module_list.out",
                      "Name                 Is Loaded  Is Enabled\n"
                      "-------------------  ---------  ----------\n"
                      "x;touch${IFS}pwned1  true       true\n"
                      "$(touch${IFS}pwned2) true       true\n"
                      "`touch${IFS}pwned3`  true       true\n"
                      "ntg3                 true       true\n");
    vtest::write_file(root + "/sim/cmd/localcli/system_module_get_-m_ntg3.out",
                      "   Module: ntg3\n   Module File: /m/ntg3\n   Version: 4.1\n");
    vtest::TempDir cwd("cwd");
    int status = -1;
    vtest::in_child({root_path(root)},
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

namespace {

// Sets the modification time of PATH itself (a link is not followed).
void set_mtime(const std::string &path, time_t sec, long nsec)
{
    struct timespec ts[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The 7.0.3 listing "ps -C": every process line gives an item whatever its
// number of words (the command is the last of the first four), and each
// time stamp is the modification time of the file the command names, the
// file itself when it is a link.
TEST(Commands, ServiceListTakesTheWordsThereAre)
{
    const std::string root = fake_localcli_root();
    unlink((root + "/bin/ps").c_str());
    ASSERT_EQ(symlink((vtest::source_dir() + "/sim/host/bin/fakecmd").c_str(), (root + "/bin/ps").c_str()), 0);
    vtest::mkdirs(root + "/sim/cmd/ps");
    vtest::write_file(root + "/sim/cmd/ps/-C.out", "CID      Cartel Name\n"
                                                   "525000   init\n"
                                                   "525017   tool\n"
                                                   "525034   525034   three\n"
                                                   "525051   525051   nm   /opt/linked\n"
                                                   "525068   525068   five /etc/init.d/x -a -b\n"
                                                   "solo\n"
                                                   "\n");
    vtest::mkdirs(root + "/sbin");
    vtest::mkdirs(root + "/opt");
    vtest::write_file(root + "/sbin/tool", "");
    set_mtime(root + "/sbin/tool", 1577934245, 500000000); // 2020-01-02 03:04:05.5 UTC
    unlink((root + "/opt/linked").c_str());
    ASSERT_EQ(symlink("/sbin/tool", (root + "/opt/linked").c_str()), 0);
    set_mtime(root + "/opt/linked", 1557126489, 0); // 2019-05-06 07:08:09 UTC
    std::string out = vtest::in_child({root_path(root), "TZ=UTC0"}, [] {
        isVMwareClassic = 0;
        isVMwareESXi_5 = 0;
        BB_GET_SERVICE_DATA();
        _exit(0);
    });
    EXPECT_EQ(vtest::read_file(root + BB_SERVICE_FILE), "5\r\n"
                                                        "tool tool 2020-01-02 03:04:05.500000000 +0000\r\n"
                                                        "three three \r\n"
                                                        "nm /opt/linked 2019-05-06 07:08:09.000000000 +0000\r\n"
                                                        "five /etc/init.d/x \r\n"
                                                        "solo solo \r\n");
    EXPECT_EQ(fileTimeStamp(""), "");
    EXPECT_EQ(fileTimeStamp("/no/such/file"), "");
}

// The volume table after a count check that printed nothing: built anew from
// the listing, not appended to the old entries.
TEST(Commands, VolumeTableIsRebuiltWhenTheCountCheckSaysNothing)
{
    const std::string root = fake_localcli_root();
    vtest::write_file(root + "/bin/wc", "#!/bin/sh\ncat >/dev/null\n", 0755);
    vtest::write_file(root + "/sim/cmd/localcli/storage_filesystem_list.out",
                      "Mount Point  Volume Name  UUID   Mounted  Type  Size     Free\n"
                      "-----------  -----------  -----  -------  ----  -------  ----\n"
                      "/vmfs/a      one          u-1    true     VMFS  2097152  1\n"
                      "/vmfs/b      two          u-2    true     VMFS  500      1\n"
                      "/vmfs/c      three        u-3    true     VMFS  3145728  1\n");
    std::string out = vtest::in_child({root_path(root)}, [] {
        for (const char *old : {"old-1", "old-2"}) {
            osvoltbl *e = new osvoltbl();
            vesk_strlcpy(e->VolumeIdentifier, old, sizeof e->VolumeIdentifier);
            e->next = pVolumes;
            pVolumes = e;
        }
        volCount = 2;
        volInit = 0;
        BB_GET_OS_VOLUME_DATA();
        printf("%d", volCount);
        for (osvoltbl *e = pVolumes; e; e = e->next)
            printf(" %u:%s:%s:%llu:%s", e->Index, e->VolumeIdentifier, e->VolumeName,
                   (unsigned long long)e->MaxCapacity, e->CapacityUnit);
        fflush(stdout);
        _exit(0);
    });
    EXPECT_EQ(out, "3 1:u-1:one:2:MB 2:u-2:two:500:Bytes 3:u-3:three:3:MB");
}

} // namespace

namespace {

void stop_on_alarm(int) { vesk_running = 0; }

// The waits for the collector's files end when the recorder is told to stop
// (here by a signal handler, as SIGTERM does), not only when the file comes.
TEST(Waits, EndWhenTheRecorderIsToldToStop)
{
    std::string out = vtest::in_child({}, [] {
        vesk_running = 1;
        signal(SIGALRM, stop_on_alarm);
        alarm(1);
        time_t t0 = time(nullptr);
        bool came = bb_wait_file("/tmp/never-there", nullptr);
        printf("%d %d", came ? 1 : 0, time(nullptr) - t0 <= 3 ? 1 : 0);
        fflush(stdout);
        _exit(0);
    });
    EXPECT_EQ(out, "0 1");
}

} // namespace
