/*
 * Tests the shared helpers for strings, commands, files, time and syslog. Settings from the
 * environment are read once and kept, so most tests that vary them run the product in a child
 * process and compare the text it prints. The syslog tests bind a datagram socket under a
 * temporary root, where the child's records queue until the parent reads them. Tests that change
 * settings within this process must call the reset after each change and once more at the end.
 */
#include "vesk_sockpath.h"
#include "vesk_util.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct CleanCase {
    const char *in;
    const char *out;
};

// The cut runs backwards from the end: in "eth0 \r\n" the newline, the return and the blank go,
// and the '0' stops it. The first byte is never examined, which is why a lone blank survives.
TEST(CleanStr, CutsTrailingBytesOutsidePrintableRange)
{
    const CleanCase cases[] = {
        {"eth0 \r\n", "eth0"},
        {" ", " "},          // the first byte is always kept
        {"a~~", "a"},        // the tilde is outside 0x21..0x7D
        {"x\x7f\xff", "x"},
        {"ab}", "ab}"},      // 0x7D is kept
        {"", ""},
        {"\t\t", "\t"},
    };
    for (const auto &c : cases) {
        // A writable copy, since cleanStr changes its argument in place and a literal must not be
        // modified.
        char buf[32];
        snprintf(buf, sizeof buf, "%s", c.in);
        cleanStr(buf);
        EXPECT_STREQ(buf, c.out) << "input '" << c.in << "'";
    }
}

TEST(GetStr, EndsAtFirstNonAlphanumericWithinLength)
{
    char a[] = "vmhba1:0";
    // The colon at index 6 lies within the 8 bytes and becomes the terminator.
    getStr(a, 8);
    EXPECT_STREQ(a, "vmhba1");

    char b[] = "abc:def";
    getStr(b, 3); // ':' lies beyond the length
    EXPECT_STREQ(b, "abc:def");

    char c[] = "a:b";
    // Zero and negative lengths examine nothing, so even a colon at index 1 stays.
    getStr(c, 0);
    EXPECT_STREQ(c, "a:b");
    getStr(c, -1);
    EXPECT_STREQ(c, "a:b");
}

TEST(GetTime, FormatsDateTimeAndMicroseconds)
{
    const char *t = _getTime();
    int y, mo, d, h, mi, s, us;
    // All seven numbers are converted only if every separator is where the format has it.
    ASSERT_EQ(sscanf(t, "%d-%d-%d %d:%d:%d:%d", &y, &mo, &d, &h, &mi, &s, &us), 7) << t;
    EXPECT_GE(us, 0);
    EXPECT_LT(us, 1000000);
    EXPECT_GT(_get_kern_uptime(), 0);
}

TEST(Strlcpy, CutsToFieldWidthLessOne)
{
    char f[5];
    // The size includes the terminator: 5 bytes hold four characters. A null source, as in the
    // next call, gives an empty string.
    vesk_strlcpy(f, "abcdefgh", sizeof f);
    EXPECT_STREQ(f, "abcd");
    vesk_strlcpy(f, nullptr, sizeof f);
    EXPECT_STREQ(f, "");
}

TEST(ShellQuote, QuotesSingleQuotes)
{
    EXPECT_EQ(vesk_shell_quote("a b"), "'a b'");
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote is
    // added and the string is opened again.
    EXPECT_EQ(vesk_shell_quote("it's"), "'it'\\''s'");
    std::string out;
    // Sends the quoted text through a real shell. If the quote in it ended the word, the echo
    // would run and the output would differ.
    int st = vesk_run_argv({"sh", "-c", "printf %s " + vesk_shell_quote("x'; echo injected; '")}, &out);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out, "x'; echo injected; '");
}

TEST(RunArgv, NoShellAndMissingProgram)
{
    std::string out;
    // The arguments go straight to the program, so the command substitution arrives as plain text.
    EXPECT_EQ(vesk_run_argv({"printf", "%s", "$(id)"}, &out), 0);
    EXPECT_EQ(out, "$(id)");
    int st = vesk_run_argv({"/nonexistent/program"}, nullptr);
    // A missing program may show as a failed start or as a child that exits with 127, the status
    // shells use for it; both count as failure.
    EXPECT_TRUE(st == -1 || (WIFEXITED(st) && WEXITSTATUS(st) == 127));
    EXPECT_EQ(vesk_run_argv({}, nullptr), -1);
}

// The environment-driven seams are checked in a child with the variables set;
// the child forgets what this process had read already.
static std::string child_output(const std::vector<std::string> &env, void (*fn)())
{
    // FN is a plain function pointer, so the lambdas passed in cannot capture. Tests hand values
    // over through ENV or a static variable.
    return vtest::in_child(env, [fn] {
        vesk_reset_settings_for_tests();
        fn();
    });
}

TEST(Seams, RootPrefixAndIdentityOverride)
{
    // The root's trailing slash is dropped, so the joined path has a single slash.
    auto out = child_output({"VESK_ROOT=/some/root/", "VESK_UNAME_RELEASE=6.7.0", "VESK_UNAME_VERSION=#1 SMP Release build-1"},
                            [] {
                                struct utsname u;
                                vesk_uname(&u);
                                // Too small on purpose: 15 characters and the terminator fit,
                                // which cuts the path just after "/some/root/opt/".
                                char buf[16];
                                printf("%s|%s|%s|%s\n", vesk_path("/tmp/vesk-x.txt").c_str(), u.release, u.version,
                                       vesk_path_buf("/opt/vesk/pcilist.txt", buf, sizeof buf));
                            });
    EXPECT_EQ(out, "/some/root/tmp/vesk-x.txt|6.7.0|#1 SMP Release build-1|/some/root/opt/\n");

    out = child_output({"VESK_ROOT=relative"}, [] { printf("%s\n", vesk_path("/tmp/a").c_str()); });
    EXPECT_EQ(out, "/tmp/a\n") << "a relative root is ignored";
}

TEST(Seams, ClockRunsScaled)
{
    auto out = child_output({"VESK_TIME_SCALE=100"}, [] {
        time_t a = vesk_time(nullptr);
        uint64_t m = vesk_mono_ms();
        vesk_sleep(10); // 0.1 s real
        printf("%ld %llu %g\n", (long)(vesk_time(nullptr) - a), (unsigned long long)(vesk_mono_ms() - m),
               vesk_time_scale());
    });
    long secs;
    unsigned long long ms;
    double scale;
    ASSERT_EQ(sscanf(out.c_str(), "%ld %llu %lg", &secs, &ms, &scale), 3) << out;
    EXPECT_EQ(scale, 100);
    // Ten scaled seconds were slept. The bounds leave one second of slack below and, for a busy
    // machine, up to 0.4 s of real time above.
    EXPECT_GE(secs, 9);
    EXPECT_LT(secs, 40);
    // 100 scaled milliseconds of tolerance are one real millisecond.
    EXPECT_GE(ms, 9900u);

    // Text that is no number falls back to real time, a scale of 1.
    out = child_output({"VESK_TIME_SCALE=bogus"}, [] { printf("%g\n", vesk_time_scale()); });
    EXPECT_EQ(out, "1\n");
}

// The simulated syslog: records arrive at $VESK_ROOT/dev/log as datagrams.
class SimSyslog : public ::testing::Test {
protected:
    vtest::TempDir root{"log"};
    // Negative while no sink is bound, so the first bind_sink has nothing to close.
    int fd = -1;
    void SetUp() override { bind_sink(root.path()); }
    // Binds the sink at DIR/dev/log, in place of the one bound before.
    void bind_sink(const std::string &dir)
    {
        if (fd >= 0)
            close(fd);
        vtest::mkdirs(dir + "/dev");
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(vesk_sock_bind(fd, (dir + "/dev/log").c_str()), 0) << dir;
        // A record that never comes makes next() return an empty string after two seconds instead
        // of blocking the run.
        struct timeval tv {2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void TearDown() override { close(fd); }
    std::string next()
    {
        char buf[2048];
        // A datagram socket keeps message boundaries, so one call yields exactly one record.
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, (size_t)n) : std::string();
    }
};

TEST_F(SimSyslog, CutsAt511BytesAndNeverReexpandsPercent)
{
    std::string env = "VESK_ROOT=" + root.path();
    child_output({env}, [] {
        std::string big(600, 'x');
        vesk_syslog("%s", big.c_str());
        // The inserted text looks like a format. Formatting it a second time would read an
        // argument that does not exist.
        vesk_syslog("%s", "value %s here");
        hlx_syslog("rec %d", 7);
    });
    // The three calls run from left to right, in the order the records were sent.
    std::string r1 = next(), r2 = next(), r3 = next();
    ASSERT_FALSE(r1.empty());
    // The priority is 8 for the user facility plus 6 for the info level.
    EXPECT_EQ(r1.substr(0, 4), "<14>") << "LOG_USER | LOG_INFO";
    EXPECT_NE(r1.find(" veskhelper["), std::string::npos);
    auto colon = r1.find("]: ");
    ASSERT_NE(colon, std::string::npos);
    // The limit applies to the message alone: 511 of the 600 characters remain after the header,
    // which ends at "]: ".
    EXPECT_EQ(r1.substr(colon + 3), std::string(511, 'x'));
    EXPECT_EQ(r2.substr(r2.find("]: ") + 3), "value %s here");
    EXPECT_NE(r3.find(" vesk-hlx["), std::string::npos);
    EXPECT_EQ(r3.substr(r3.find("]: ") + 3), "rec 7");
}

// A host command that does not finish is cut off after the (scaled) time
// limit with its whole process group, logged, and the call fails.
TEST_F(SimSyslog, HungCommandsAreCutOffAndLogged)
{
    // 120 s at scale 120: one real second.
    std::string out = child_output({"VESK_ROOT=" + root.path(), "VESK_TIME_SCALE=120"}, [] {
        // The commands that write to files need this directory, and the fresh root does not have
        // it yet.
        vtest::mkdirs(std::string(vesk_root()) + "/tmp");
        const struct {
            const char *what;
            std::function<int()> run;
        } calls[] = {
            {"shell", [] { return vesk_systemCmd("sleep 30"); }},
            {"output", [] {
                 std::string out;
                 // Some output arrives before the hang, and the call must fail all the same. The
                 // exec makes the shell itself become the sleep.
                 return vesk_run_argv({"sh", "-c", "echo part; exec sleep 30"}, &out);
             }},
            {"shell to file", [] { return vesk_cmd_to_file("sleep 30 & echo $! > \"$VESK_ROOT/tmp/bg\"; wait", "/tmp/out", false); }},
            {"argv to file", [] { return vesk_argv_to_file({"sleep", "30"}, "/tmp/out", false); }},
        };
        for (const auto &c : calls) {
            // Real time, not the product's scaled clock, because the limit is measured from
            // outside.
            auto t0 = std::chrono::steady_clock::now();
            errno = 0;
            int rc = c.run();
            // Saved at once, as the clock and print calls below may overwrite it.
            int err = errno;
            long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
            // The limit is one real second, so the window is 0.9 to 4 seconds. Outside it the
            // measured time is printed, which then shows in the failed comparison.
            printf("%s: %d %d %s\n", c.what, rc, err == ETIME, ms >= 900 && ms < 4000 ? "in time" : std::to_string(ms).c_str());
            // Empties the buffer before the next command starts, so a forked process cannot
            // inherit the text and print it again.
            fflush(stdout);
        }
    });
    EXPECT_EQ(out, "shell: -1 1 in time\noutput: -1 1 in time\nshell to file: -1 1 in time\nargv to file: -1 1 in time\n");
    // In the order of the calls. The messages give the nominal 120 seconds, not the scaled time.
    const char *want[] = {"vesk: command \"sh -c sleep 30\" did not finish within 120 seconds; stopped.",
                          "vesk: command \"sh -c echo part; exec sleep 30\" did not finish within 120 seconds; stopped.",
                          "vesk: command \"sh -c sleep 30 & echo $! > \"$VESK_ROOT/tmp/bg\"; wait\" did not finish within 120 seconds; stopped.",
                          "vesk: command \"sleep 30\" did not finish within 120 seconds; stopped."};
    for (const char *w : want) {
        std::string r = next();
        EXPECT_EQ(r.substr(r.find("]: ") + 3), w);
    }
    // The background sleep went with its process group.
    std::string bg = vtest::read_file(root / "tmp/bg");
    // Fatal, because std::stol throws on empty text.
    ASSERT_FALSE(bg.empty());
    // The stat file is gone once the process has been reaped. Until then a killed process stays as
    // a zombie, shown by state Z after the name in parentheses, and that counts as ended too.
    std::string stat = vtest::read_file("/proc/" + std::to_string(std::stol(bg)) + "/stat");
    EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
}

// Records share one socket, which is connected again when the log went away
// and came back; a forked child's records carry its own pid.
TEST_F(SimSyslog, OneSocketKeptAndConnectedAgainAfterTheLogCameBack)
{
    // Static because the lambda below may not capture. The child sees the fixture through its own
    // copy of this memory.
    static decltype(this) self;
    self = this;
    std::string out = child_output({"VESK_ROOT=" + root.path()}, [] {
        // Includes the dot entries and the directory's own descriptor, the same each time, so only
        // differences between counts matter.
        auto fds = [] {
            size_t n = 0;
            for (DIR *d = opendir("/proc/self/fd"); d;) {
                struct dirent *e = readdir(d);
                if (!e) {
                    closedir(d);
                    break;
                }
                n++;
            }
            return n;
        };
        // Strips the header. A lost record becomes "-", so the printed line keeps its number of
        // fields.
        auto text = [](const std::string &r) { return r.empty() ? std::string("-") : r.substr(r.find("]: ") + 3); };
        // A sink of this process alone, so that closing it ends it.
        unlink((self->root / "dev/log").c_str());
        self->bind_sink(self->root.path());
        // Counted after the sink is bound, so that the logger's own socket is the only one the
        // first record can add.
        size_t open_before = fds();
        vesk_syslog("first");
        std::string r1 = self->next();
        size_t open_after_one = fds();
        vesk_syslog("second");
        std::string r2 = self->next();
        size_t open_after_two = fds();
        unlink((self->root / "dev/log").c_str()); // the log restarted
        // The new socket has the same path but is a different one, so the logger's old connection
        // leads nowhere and has to be made again.
        self->bind_sink(self->root.path());
        vesk_syslog("third");
        std::string r3 = self->next();
        pid_t child = fork();
        if (child == 0) {
            // The child inherits the open socket, but the header must carry the child's pid and
            // not one remembered from before the fork.
            vesk_syslog("from the child");
            // Leaves without flushing, so output buffered before the fork is not printed twice.
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        std::string r4 = self->next();
        bool own_pid = r4.find("veskhelper[" + std::to_string(child) + "]: ") != std::string::npos;
        // "kept" means that the first record opened exactly one descriptor and the second opened
        // none.
        printf("%s %s %s %s %s %s\n", text(r1).c_str(), text(r2).c_str(), text(r3).c_str(), text(r4).c_str(),
               open_after_one == open_before + 1 && open_after_two == open_after_one ? "kept" : "not kept", own_pid ? "own-pid" : r4.c_str());
    });
    EXPECT_EQ(out, "first second third from the child kept own-pid\n");
}

// A root too long for sun_path is reached through the socket's directory.
TEST_F(SimSyslog, LongRootRecordsArrive)
{
    std::string dir = root / std::string(110, 'r');
    // Replaces the sink that SetUp bound under the short root.
    bind_sink(dir);
    child_output({"VESK_ROOT=" + dir}, [] { vesk_syslog("through %s", "the directory"); });
    std::string r = next();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.substr(r.find("]: ") + 3), "through the directory");
}

// A stop signal ends a sleep under way (well within a second) and every sleep
// after it; without one a sleep lasts its time.
TEST(Seams, StopSignalEndsSleeps)
{
    auto out = child_output({"VESK_TIME_SCALE=1"}, [] {
        auto ms_since = [](std::chrono::steady_clock::time_point t0) {
            return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        };
        // The callback is empty, so it does nothing itself to end the sleeps.
        vesk_install_stop_handlers([](int) {});
        auto t0 = std::chrono::steady_clock::now();
        // 300 ms with no signal, the reference for an undisturbed sleep.
        vesk_usleep(300000);
        long plain = ms_since(t0);
        // The agent has one thread: the signal goes to the sleeping one.
        pthread_t sleeper = pthread_self();
        std::thread stopper([sleeper] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pthread_kill(sleeper, SIGTERM);
        });
        t0 = std::chrono::steady_clock::now();
        vesk_sleep(90);
        long cut = ms_since(t0);
        stopper.join();
        t0 = std::chrono::steady_clock::now();
        // No new signal is sent: the earlier stop still holds, so this returns at once instead of
        // after 90 seconds.
        vesk_sleep(90);
        long after = ms_since(t0);
        // A stop that lands just as a sleep begins ends it as well.
        vesk_reset_settings_for_tests();
        // Signals without a delay, so the stop may come before the sleep has begun or during it.
        // The two-second sleep must end within one second in both cases.
        std::thread early([sleeper] { pthread_kill(sleeper, SIGTERM); });
        t0 = std::chrono::steady_clock::now();
        vesk_usleep(2000000);
        long raced = ms_since(t0);
        early.join();
        // Each time within its bounds is printed as a word, so that the expected text is fixed.
        printf("%s %s %s %s %d\n", plain >= 300 && plain < 1000 ? "full" : std::to_string(plain).c_str(),
               cut >= 300 && cut < 1000 ? "cut" : std::to_string(cut).c_str(), after < 50 ? "at-once" : "slept",
               raced < 1000 ? "cut" : "slept", vesk_stop_requested());
    });
    EXPECT_EQ(out, "full cut at-once cut 1\n");
}

// Tests may point the product at another root or time scale within one
// process; without the reset the first values stay.
TEST(Seams, ResetReadsTheSettingsAgain)
{
    // The second step changes both variables without a reset and must still see /first and 10; the
    // third repeats it with the reset and sees the new values. Null removes the variables, leaving
    // no prefix and a scale of 1.
    const struct {
        const char *root, *scale;
        bool reset;
        const char *path;
        double want_scale;
    } steps[] = {
        {"/first/", "10", true, "/first/tmp/x", 10},
        {"/second", "20", false, "/first/tmp/x", 10},
        {"/second", "20", true, "/second/tmp/x", 20},
        {nullptr, nullptr, true, "/tmp/x", 1},
    };
    for (const auto &s : steps) {
        if (s.root) {
            setenv("VESK_ROOT", s.root, 1);
            setenv("VESK_TIME_SCALE", s.scale, 1);
        } else {
            unsetenv("VESK_ROOT");
            unsetenv("VESK_TIME_SCALE");
        }
        if (s.reset)
            vesk_reset_settings_for_tests();
        EXPECT_EQ(vesk_path("/tmp/x"), s.path) << s.root << " reset " << s.reset;
        EXPECT_EQ(vesk_time_scale(), s.want_scale) << s.root << " reset " << s.reset;
    }
    // The scaled clock starts again at the reset.
    setenv("VESK_TIME_SCALE", "1000", 1);
    vesk_reset_settings_for_tests();
    time_t a = vesk_time(nullptr);
    vesk_usleep(20000000); // 20 ms real
    // 20 scaled seconds have passed; one second of slack is allowed.
    EXPECT_GE(vesk_time(nullptr) - a, 19);
    // Nothing read after this reset: children of later tests read their own.
    unsetenv("VESK_TIME_SCALE");
    vesk_reset_settings_for_tests();
}

TEST(Files, AtomicWriteReplacesWholeFileAndRefusesLinks)
{
    vtest::TempDir d("files");
    std::string p = d / "data.txt";
    ASSERT_EQ(vesk_write_file_atomic(p.c_str(), "abc", 3, 0644), 0);
    EXPECT_EQ(vtest::read_file(p), "abc");
    // Shorter than the first text, so a leftover tail would show as "dec".
    ASSERT_EQ(vesk_write_file_atomic(p.c_str(), "de", 2, 0644), 0);
    EXPECT_EQ(vtest::read_file(p), "de");

    std::string target = d / "target";
    vtest::write_file(target, "keep");
    std::string link = d / "link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // O_TRUNC would empty the target if the link were followed, which the next check would notice.
    EXPECT_LT(vesk_open_nofollow(link.c_str(), O_WRONLY | O_TRUNC, 0644), 0);
    EXPECT_EQ(vtest::read_file(target), "keep");

    std::string big;
    // The last argument limits the bytes read: 1 of the 2 gives "d".
    ASSERT_EQ(vesk_read_file(p.c_str(), &big, 1), 0);
    EXPECT_EQ(big, "d");
    EXPECT_EQ(vesk_read_file((d / "missing").c_str(), &big), -1);
}

// A switch file counts only as itself: a root-owned regular file, never a
// link to one, a directory or another owner's file.
TEST(Files, RootOwnedFileIsARegularFileOfRoot)
{
    // Only root may give a file to another owner, so other users skip the test rather than fail
    // it.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set owners";
    vtest::TempDir d("switch");
    std::string file = d / "switch.text", other = d / "other.text", link = d / "link.text", dir = d / "dir";
    vtest::write_file(file, "");
    vtest::write_file(other, "");
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    // Only the owner differs from the accepted file; the group stays 0.
    ASSERT_EQ(chown(other.c_str(), 1, 0), 0);
    // Points at the accepted file, so it can be refused only for being a link. The directory below
    // likewise has the right owner and only the wrong type.
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const struct {
        std::string path;
        bool on;
    } cases[] = {{file, true}, {other, false}, {link, false}, {dir, false}, {d / "missing", false}};
    for (const auto &c : cases)
        EXPECT_EQ(vesk_root_owned_file(c.path.c_str()), c.on) << c.path;
    EXPECT_FALSE(vesk_root_owned_file(nullptr));
}

} // namespace
