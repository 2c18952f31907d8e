// vesk_esxcli: sets, shows or clears the interval of the agent's periodic test
// trap (NVRAM variable "XRHVM8", seconds, 0 = disabled) and asks for an agent
// restart after a change.
#include "kelm_ipmi.h"
#include "smbios_vmw.h"
#include "supported.h"
#include "vesk_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const RESTART_FILE = "/opt/vesk/ptrap.text";
constexpr unsigned long long MIN_INTERVAL = 30, MAX_INTERVAL = 604800;

// One accepted unit: the letter that selects it, its length in seconds and the word used in
// messages.
struct Unit {
    char letter;
    unsigned long long seconds;
    const char *word;
};
const Unit kUnits[] = {
    {'D', 86400, "day(s)"}, {'H', 3600, "hour(s)"}, {'M', 60, "minute(s)"}, {'S', 1, "second(s)"}};

void out_of_range() __attribute__((noreturn));
// Declared noreturn because interval_of calls it in the middle of its checks and relies on not
// continuing.
void out_of_range()
{
    printf("Invalid interval value.  Valid range is from 30 seconds to 7 days.");
    fflush(stdout);
    exit(255);
}

// The request is the file's existence: nothing is written, and an existing file keeps its
// contents. A failure is only logged, and the interval already stored stays in force.
void restart_request()
{
    printf("Vesk will be restarted within 2 minutes.\n");
    std::string path = vesk_path(RESTART_FILE);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        vesk_syslog("vesk_esxcli:  Failed to create file [%s]\n", RESTART_FILE);
    else
        close(fd);
}

// The unit named by the first letter of TEXT, or none.
const Unit *find_unit(const char *text)
{
    // Only the first character counts and case matters: "Minutes" selects M, while "m" and an
    // empty text match nothing.
    for (const Unit &x : kUnits)
        if (text[0] == x.letter)
            return &x;
    return nullptr;
}

// Seconds of COUNT in UNIT, computed without wrapping; exits 255 on invalid
// input before anything is written.
unsigned long interval_of(const char *count, const char *unit)
{
    const Unit *u = find_unit(unit);
    if (!u) {
        printf("Invalid units.\n");
        fflush(stdout);
        exit(255);
    }
    errno = 0;
    char *end = nullptr;
    long long n = strtoll(count, &end, 10);
    // Capping the count before the multiplication keeps the product small: at most 604800 * 86400
    // = 52254720000, which fits in 64 bits.
    if (errno != 0 || end == count || n < 0 || (unsigned long long)n > MAX_INTERVAL)
        out_of_range();
    unsigned long long seconds = (unsigned long long)n * u->seconds;
    // The limits apply to the product: "7 D" gives 604800 and passes, "8 D" gives 691200 and "29
    // S" gives 29, and both are rejected.
    if (seconds < MIN_INTERVAL || seconds > MAX_INTERVAL)
        out_of_range();
    return (unsigned long)seconds;
}

} // namespace

int main(int argc, char **argv)
{
    vesk_set_syslog_ident("veskd");
    SmBiosInit(1);
    // The support check runs between SmBiosInit and SmBiosDeinit, and both outcomes release it. An
    // unsupported system is reported but still exits with 0.
    if (!system_is_supported(5)) {
        vesk_syslog("Vesk Periodic Trap is not supported on this system.\n");
        printf("Vesk Periodic Trap is not supported on this system.\n");
        SmBiosDeinit();
        return 0;
    }
    SmBiosDeinit();
    int result = 0;
    int c;
    while ((c = getopt(argc, argv, "eds")) != -1) {
        switch (c) {
        case 'e': {
            // The count and the unit are the second and third arguments.
            if (argc < 4)
                out_of_range();
            unsigned long seconds = interval_of(argv[2], argv[3]);
            // An unchanged interval ends the program here, with no store and no restart request.
            if (seconds == getPeriodicTrapInterval()) {
                printf("Periodic Test Trap is already Enabled with the same Interval [%d second(s)].\n", (int)seconds);
                return 0;
            }
            result = setPeriodicTrapInterval(seconds);
            // A failed store skips the success message and the restart request; the break leaves
            // only the switch, and result is returned after the loop.
            if (result != 0)
                break;
            // The lookup cannot give null here, because interval_of has already exited for an
            // unknown unit.
            const Unit &u = *find_unit(argv[3]);
            // Dividing gives back the count entered: "2 H" is stored as 7200 and shown as 2
            // hour(s), followed by 7200 second(s).
            printf("Periodic Test Trap has been Enabled with interval of [%d %s] ", (int)(seconds / u.seconds),
                   u.word);
            if (u.letter != 'S')
                printf("or [%d second(s)]", (int)seconds);
            printf("\n");
            restart_request();
            break;
        }
        case 's': {
            unsigned long now = getPeriodicTrapInterval();
            printf("Current Periodic Test Trap Interval is [%d] seconds.\n", (int)now);
            printf("%s\n", now ? "Periodic Test Trap is Enabled." : "Periodic Test Trap is Disabled.");
            break;
        }
        case 'd':
            // As with enabling, nothing is stored and no restart is requested when the trap is
            // already off.
            if (getPeriodicTrapInterval() == 0) {
                printf("Periodic Test Trap is already Disabled.\n");
                return 0;
            }
            result = setPeriodicTrapInterval(0);
            if (result != 0)
                break;
            printf("Periodic Test Trap has been Disabled.\n");
            restart_request();
            break;
        default:
            break;
        }
    }
    return result;
}
