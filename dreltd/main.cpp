// dreltd: options, the supported-server check, /var/agentx, detaching, and
// the choice between the forward relay and reverse mode.
#include "dreltd.h"

#include "smbios_vmw.h"
#include "supported.h"
#include "vesk_util.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>


namespace {

const char *const SNMP_DISABLED = "ESXi Host SNMP disabled. Cannot enable and run Drelt Reverse Proxy.";

// Only makes daemonise print its two start messages; reverse_mode is what selects the loop in
// main.
bool reverse_start = false;

// Returns only on a supported system; otherwise it ends the process with status 0. The SMBIOS data
// is released on both paths.
void supported_check()
{
    SmBiosInit(1);
    if (!system_is_supported(5)) {
        dreltlog(LOG_INFO, "Drelt is not supported on this system.\n");
        printf("Drelt is not supported on this system.\n");
        fflush(stdout);
        SmBiosDeinit();
        exit(0);
    }
    SmBiosDeinit();
}

// Removes the stop file, saves the host's interface list, selects reverse mode.
void prepare_reverse()
{
    // A stop file left from an earlier disable would make the new reverse processes exit at their
    // first check.
    unlink(vesk_path(stop_drelt_rev).c_str());
    vesk_argv_to_file({vesk_path("/sbin/localcli"), "network", "ip", "interface", "ipv4", "get"},
                      DRELTD_DIR "/ipv4.txt", false);
    reverse_mode = 1;
    prctl(PR_SET_NAME, "dreltd_rev", 0, 0, 0);
    reverse_start = true;
}

// Ends the process with status 0 if the host's SNMP is off, before any reverse state has been
// changed.
void option_reverse()
{
    if (!host_snmp_enabled()) {
        printf("%s\n", SNMP_DISABLED);
        fflush(stdout);
        dreltlog(LOG_INFO, "%s\n", SNMP_DISABLED);
        exit(0);
    }
    prepare_reverse();
}

void close_descriptors()
{
    struct rlimit rl;
    // An unlimited or unreadable limit counts as 1024, and larger ones are cut to 65536 to bound
    // the loop. A limit of 4096 closes 4095 down to 3; 0 to 2 stay open for the messages of the
    // options.
    long top = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY ? (long)rl.rlim_cur : 1024;
    if (top > 65536)
        top = 65536;
    for (long fd = top - 1; fd >= 3; fd--)
        close((int)fd);
}

// /var/agentx, or the missing target of its link, with mode 0700.
void prepare_agentx_dir()
{
    std::string dir = vesk_path(DRELTD_AGENTX_DIR);
    struct stat st;
    // stat follows links, so a link whose target is missing fails here and is handled below by
    // creating the target.
    if (stat(dir.c_str(), &st) == 0)
        return;
    char target[4096];
    ssize_t n = readlink(dir.c_str(), target, sizeof target - 1);
    if (n >= 0) {
        // readlink adds no terminator, which is why one byte was held back. For a link /var/agentx
        // with the text "run/x", the directory made is /var/run/x.
        target[n] = 0;
        // An absolute link text is a product path; a relative one lies beside the link.
        std::string to = target[0] == '/' ? vesk_path(target) : dir.substr(0, dir.rfind('/') + 1) + target;
        mkdir(to.c_str(), 0700);
    } else {
        mkdir(dir.c_str(), 0700);
    }
}

void daemonise()
{
    pid_t pid = fork();
    if (pid < 0) {
        dreltlog(LOG_ERR, "first fork failed (errno %d) in dreltd\n", errno);
        exit(1);
    }
    if (pid > 0) {
        if (reverse_start) {
            printf("Drelt Reverse Mode is Enabled.\n");
            printf("Starting Drelt Reverse Proxy Service...\n");
        }
        fflush(stdout);
        exit(0);
    }
    // The first child becomes a session leader without a terminal. The second fork leaves a
    // process that is no leader and so cannot gain a controlling terminal by opening one.
    setsid();
    pid = fork();
    if (pid < 0) {
        dreltlog(LOG_ERR, "second fork failed (errno %d) in dreltd\n", errno);
        exit(0);
    }
    if (pid > 0)
        exit(0);
    if (chdir("/") != 0) {
        dreltlog(LOG_ERR, "chdir to '/' failed (errno %d) in dreltd()\n", errno);
        exit(1);
    }
    // Order matters: with 0 to 2 closed, open takes the lowest free number, 0, and the two dup
    // calls then fill 1 and 2.
    close(0);
    close(1);
    close(2);
    open("/dev/null", O_RDWR);
    if (dup(0) < 0) {
        dreltlog(LOG_ERR, "dupe of stdin to stdout failed (errno %d) in dreltd()\n", errno);
        exit(1);
    }
    if (dup(0) < 0) {
        dreltlog(LOG_ERR, "dupe of stdin to stderr failed (errno %d) in dreltd()\n", errno);
        exit(1);
    }
}

} // namespace

// Debug flags and file paths come first because the options log and use the stop file. R and E
// only prepare reverse mode and let startup go on, while D and C end the process. After detaching,
// reverse mode splits into an agent-side child and the processor loop, which leaves only through
// exit; without it the forward relay runs.
int main(int argc, char **argv)
{
    init_debug_mode();
    build_rev_paths();
    close_descriptors();
    debuglog("dreltd Top of main\n");
    int c;
    while ((c = getopt(argc, argv, "DRCE")) != -1) {
        switch (c) {
        case 'R':
            option_reverse();
            break;
        case 'E':
            supported_check();
            // True means that the setting was already on and the service is not running, so the
            // host's SNMP still has to be checked. False means that drelt_cmd_enable has just
            // checked it and switched the setting on.
            if (drelt_cmd_enable())
                option_reverse();
            else
                prepare_reverse();
            break;
        case 'D':
            supported_check();
            // Ends the process on all its paths, so control does not run on into the next case.
            drelt_cmd_disable();
        case 'C':
            supported_check();
            drelt_cmd_check();
        default:
            break;
        }
    }
    prepare_agentx_dir();
    daemonise();
    if (reverse_mode) {
        get_host_ipaddress();
        drelt_rev_proxy_vesk();
        drelt_rev_bmc_loop();
    }
    dreltd_forward();
}
