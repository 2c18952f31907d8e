/*
 * Forks a recorder process that feeds host data into the server's health log until told to stop.
 * The child waits for a first usage sample, checks that the log is supported and enabled, writes
 * boot and static records, then alternates volume gathering with minute rounds of status check and
 * usage records. It meets the collector through marker files, which the recorder removes so that
 * the next wait sees a fresh one. Kelm_reset and volInit carry the need to log again between
 * steps.
 */
#include "bb_daemon.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bb_log.h"
#include "bb_records.h"
#include "bb_vesk.h"
#include "collector.h"
#include "vesk_globals.h"
#include "vesk_util.h"

time_t timeToPollHLXstatus = 0;
// Non-zero makes the recorder gather volumes at the end of the current round instead of after 300
// seconds.
int volInit = 0;

namespace {

// Pause between support queries that failed, and how many are made.
const unsigned kSupportRetryPause = 60;
const int kSupportTries = 10;

void remove_file(const char *abs)
{
    unlink(vesk_path(abs).c_str());
}

bool exists(const char *abs)
{
    struct stat st;
    return stat(vesk_path(abs).c_str(), &st) == 0;
}

// The end of the recorder: removes the usage done file and exits 0.
[[noreturn]] void leave()
{
    remove_file(VESK_USAGE_DONE);
    exit(0);
}

} // namespace

// ---- SystemCommand ---------------------------------------------------------

bool SystemCommand::make_temp(std::string *abs)
{
    std::string tmpl = vesk_path("/tmp") + "/bbXXXXXX.tmp";
    // mkstemps writes the chosen name into its argument, so it needs a writable, NUL-terminated
    // copy; 4 is the length of ".tmp".
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return false;
    close(fd);
    // The member keeps the root for fopen and unlink, while *ABS goes without it: with root /r,
    // "/r/tmp/bbA1b2C3.tmp" gives "/tmp/bbA1b2C3.tmp".
    m_filename = name.data();
    *abs = "/tmp/" + m_filename.substr(m_filename.rfind('/') + 1);
    return true;
}

void SystemCommand::open_output(int status)
{
    // Only -1 means no output; any other status still opens the file. After a failure file() is
    // null, so users must test it.
    if (status == -1)
        return;
    m_pFile = fopen(m_filename.c_str(), "r");
}

SystemCommand::SystemCommand(const std::string &command)
{
    std::string abs;
    if (make_temp(&abs))
        open_output(vesk_cmd_to_file(command.c_str(), abs.c_str(), false));
}

SystemCommand::SystemCommand(const std::vector<std::string> &argv)
{
    std::string abs;
    if (make_temp(&abs))
        open_output(vesk_argv_to_file(argv, abs.c_str(), false));
}

SystemCommand::~SystemCommand()
{
    if (!m_filename.empty())
        unlink(m_filename.c_str());
    if (m_pFile)
        fclose(m_pFile);
}

std::string trim(std::string text)
{
    static const char ws[] = " \t\r\n";
    size_t b = text.find_first_not_of(ws);
    if (b == std::string::npos)
        return "";
    size_t e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

bool bb_read_line(FILE *f, char *buf, size_t len) { return vesk_read_line(f, buf, len) != VESK_LINE_END; }

std::string fileTimeStamp(const char *filename)
{
    if (!filename)
        return "";
    std::string name = trim(filename);
    if (name.empty())
        return "";
    // The text of `stat -c "%y"` (modification time, local, with the zone
    // offset), taken in this process: the file itself, not a link's target.
    struct stat st;
    if (lstat(name[0] == '/' ? vesk_path(name.c_str()).c_str() : name.c_str(), &st) != 0)
        return "";
    struct tm tmv;
    if (!localtime_r(&st.st_mtim.tv_sec, &tmv))
        return "";
    char date[64], zone[16], text[128];
    if (strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tmv) == 0 || strftime(zone, sizeof zone, "%z", &tmv) == 0)
        return "";
    // Nanoseconds are padded to nine digits, since 5000000 must read as .005000000 and not
    // .5000000.
    snprintf(text, sizeof text, "%s.%09ld %s", date, (long)st.st_mtim.tv_nsec, zone);
    return text;
}

// ---- Hand-shakes -----------------------------------------------------------

bool bb_wait_file(const char *abs, const char *line)
{
    while (!exists(abs)) {
        if (line)
            LOG("%s", line);
        if (!bb_sleep(1))
            return false;
    }
    return true;
}

void bb_wait(void)
{
    bb_wait_file(VESK_USAGE_DONE, nullptr);
}

bool bb_support_decision(void)
{
    for (int attempt = 1;; attempt++) {
        int status = 0;
        int rc = bb_supported(&status);
        LOG("bb_main_daemon::bb_supported:rc %d\n", rc);
        // Any answer ends the loop: 0 is taken as not supported, any other code as supported. Only
        // -1 asks again.
        if (rc != -1)
            return rc != 0;
        if (attempt >= kSupportTries) {
            hlx_syslog("Haldor support query failed %d times; treating Haldor as not supported.\n", attempt);
            return false;
        }
        hlx_syslog("Haldor support query failed (attempt %d of %d); asking again in %u seconds.\n", attempt,
                   kSupportTries, kSupportRetryPause);
        if (!bb_sleep(kSupportRetryPause))
            return false;
    }
}

// Returns 1 only when all four producers succeed; the first to fail ends the pass. The caller must
// remove VESK_BBSTATIC_DONE afterwards, or the next call would take the old marker for its answer.
int bb_log_static_data(void)
{
    LOG("bb_log_static_data::Enter\n");
    int fd = vesk_open_nofollow(vesk_path(VESK_BBSTATIC_REQ).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        LOG("bb_get_static_data:: Failed to create [%s].\n", VESK_BBSTATIC_REQ);
    else
        close(fd);
    if (!bb_wait_file(VESK_BBSTATIC_DONE, "bb_log_static_data::Waiting for VESKdone\n"))
        return 0;
    if (!BB_LOG_OS_INFORMATION() || !BB_LOG_SERVICE() || !BB_LOG_DRIVER() || !BB_LOG_SOFTWARE())
        return 0;
    LOG("bb_log_static_data::Exit\n");
    return 1;
}

void bb_check_hlx_status(void)
{
    time_t now = vesk_time(nullptr);
    if (now < timeToPollHLXstatus)
        return;
    timeToPollHLXstatus = now + 60;
    int cleared = BB_GET_HLX_STATUS();
    // Read after BB_GET_HLX_STATUS, so a reset raised during that call is acted on in this pass.
    int reset = Kelm_reset;
    if (!cleared && !reset)
        return;
    if (reset)
        setKelmReset(1);
    // The pass answers the reset seen so far; a reset during the pass sets
    // the flag again, so the next check uploads and re-logs once more.
    Kelm_reset = 0;
    int result = bb_log_static_data();
    volInit = 1;
    remove_file(VESK_BBSTATIC_DONE);
    if (reset && result == 1 && !Kelm_reset)
        LOG("bb_check_hlx_status():: Static data logging Successful! reset Kelm_reset::%d\n", Kelm_reset);
    // Setting the flag back makes a later poll, at least 60 seconds after this one began, try
    // again.
    if (result == 0) {
        LOG("Log HLX static data failed\n");
        if (reset)
            Kelm_reset = 1;
    }
}

// ---- The recorder ----------------------------------------------------------

namespace {

[[noreturn]] void stop_recorder()
{
    LOG("HLX Main Daemon:  Detected vesk not running.  Shutting down....\n");
    bb_free_volume_table();
    BB_LOG_OS_SHUTDOWN();
    _BB_SHUTDOWN();
    leave();
}

[[noreturn]] void recorder(void)
{
    BB_INIT_DEBUG();
    if (!bb_wait_file(VESK_USAGE_DONE, nullptr))
        leave();
    if (!bb_support_decision()) {
        LOG("bb_main_daemon::BLACKBOX IS *NOT* SUPPORTED, NO HLX data will be sent Kelm....\n");
        hlx_syslog("Haldor is not supported on this server.\n");
        while (bb_sleep(3600)) {
        }
        leave();
    }
    hlx_syslog("Haldor Logger is running...\n");
    LOG("bb_main_daemon::BLACKBOX IS SUPPORTED\n");

    int rc = BB_GET_HLX_DISABLED();
    LOG("bb_main_daemon::bb_disabled:rc %d\n", rc);
    // Only BB_RC_DISABLED holds the start back; any other result, errors included, lets it go on.
    while (rc == BB_RC_DISABLED) {
        LOG("%s::bb_main_daemon::bb_disabled SLEEP::%d\n", _getTime(), 3600);
        if (!bb_sleep(3600))
            leave();
        rc = BB_GET_HLX_DISABLED();
    }

    get_usage_data();
    BB_LOG_OS_BOOT();
    int ret = bb_log_static_data();
    LOG("bb_main_daemon::bb_log_static_data::ret_status::%d\n", ret);
    remove_file(VESK_BBSTATIC_DONE);
    // timeToRefresh starts at 0, so this first call waits for a second sample; get_usage_data
    // above has used up the first.
    BB_LOG_DYNAMIC();
    remove_file(VESK_USAGE_DONE);
    volInit = 1;

    for (;;) {
        bb_get_volumes();
        int slept = 0;
        unsigned interval = 60;
        // Each enabled round adds 60 to slept, so the fifth reaches 300 and goes back to the
        // volumes unless volInit ends it sooner.
        for (;;) {
            if (!vesk_running)
                stop_recorder();
            LOG("%s::bb_main_daemon::HLX SLEEP loop::sleepInterval::%u\n", _getTime(), interval);
            if (!bb_sleep(interval))
                stop_recorder();
            if (BB_GET_HLX_DISABLED() == BB_RC_DISABLED) {
                LOG("%s::bb_main_daemon::HLX DISABLED::sleepInterval::%d\n", _getTime(), 3600);
                // While disabled the loop looks once an hour, logs no records and leaves slept
                // alone; an enabled round sets 60 again.
                interval = 3600;
                continue;
            }
            bb_check_hlx_status();
            BB_LOG_DYNAMIC();
            remove_file(VESK_USAGE_DONE);
            slept += 60;
            if (slept >= 300 || volInit) {
                LOG("%s::bb_main_daemon:: SLEEPTIME [%d] for OSVOLUME INFO and USAGE is up or [volInit = %d]Kelm "
                    "was reset or HLX cleared!  Gathering data....\n",
                    _getTime(), slept, volInit);
                break;
            }
            interval = 60;
        }
    }
}

} // namespace

void bb_main_daemon(void)
{
    if (vesk_running == 0)
        return;
    pid_t pid = fork();
    // Taken by the parent and also when fork fails with -1, in which case no recorder runs.
    if (pid != 0)
        return;
    // A new session detaches the child from the caller's terminal. recorder() never returns, so
    // the child cannot run on into the caller's code.
    setsid();
    recorder();
}
