// The hypervisor identity the agent end-to-end tests run veskhelper with.
#ifndef AGENT_IDENTITY_H
#define AGENT_IDENTITY_H

#include <string>
#include <vector>

namespace agent_e2e {

// A generation-4 hypervisor release, as VESK_UNAME_* variables.
inline const std::vector<std::string> &gen4_identity()
{
    // Built once, on the first call, and shared by every source file that includes this header,
    // because the function is inline. The reference stays valid until the program exits, so
    // callers may pass it on without copying.
    static const std::vector<std::string> env = {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                                 "VESK_UNAME_VERSION=#1 SMP Release build-17700523"};
    return env;
}

// The usage text both agent programs print, with PROGRAM's name.
inline std::string usage_text(const std::string &program)
{
    // The program name appears only in the first line. OptionsAndUsage in test_veskhelper.cpp
    // compares the whole text with the program's standard output, so each tab, line break and
    // space counts: a change to the printed usage has to be made here too, character for
    // character.
    return "usage: " + program + " [-D<tokens>] [-f] [-L]\n"
           "\t-f      Do not fork() from the calling shell.\n"
           "\t-DTOKEN[,TOKEN,...]\n"
           "\t\tTurn on debugging output for the given TOKEN(s).\n"
           "\t\tWithout any tokens specified, it defaults to printing\n"
           "\t\tall the tokens (which is equivalent to the keyword 'ALL').\n"
           "\t\tYou might want to try ALL for extremely verbose output.\n"
           "\t\tNote: You can't put a space between the -D and the TOKENs.\n"
           "\t-I<interval>\n"
           "\t\tThe <interval> parameter indicates how often performance data\n"
           "\t\twill be logged to Dared Ire:\n"
           "\t\t\t0 = do not log any performance counters (default)\n"
           "\t\t\t1 = log performance counters every minute\n"
           "\t\t\t2 = log performance counters every 10 minutes\n"
           "\t\t\t3 = log performance counters every hour\n"
           "\t-L\tDo not open a log file; print all messages to stderr.\n";
}

} // namespace agent_e2e

#endif
