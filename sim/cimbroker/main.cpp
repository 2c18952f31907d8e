// cimbroker: a small CIM broker for the providers (see README.md).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "broker.h"
#include "script.h"

using namespace cimbroker;

static void usage()
{
    fprintf(stderr,
            "usage: cimbroker [-o OUTPUT] [--indications FILE] [--hypervisor FIXTURE] [--namespace NS]\n"
            "                 [-e COMMAND]... [SCRIPT | -]\n");
}

// The whole command line is parsed before any file is opened, and the -e commands run before the
// script wherever they stand: "-e A s.txt -e B" runs A, B, then s.txt. The exit status is 2 for
// bad usage, an unusable file or an interpreter that stopped early, 1 when it reached the end but
// anyFailed() holds, else 0.
int main(int argc, char **argv)
{
    std::string output, indications, fixture, ns = "root/orvq", script;
    std::vector<std::string> commands;
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Holds i by reference and steps it past the value, so the loop does not see the value as
        // an option. The value is taken as it stands: "-o -e" names an output file "-e".
        auto value = [&](const char *opt) -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "cimbroker: %s needs a value\n", opt);
                usage();
                exit(2);
            }
            return argv[++i];
        };
        if (a == "-o")
            output = value("-o");
        else if (a == "--indications")
            indications = value("--indications");
        else if (a == "--hypervisor")
            fixture = value("--hypervisor");
        else if (a == "--namespace")
            ns = value("--namespace");
        else if (a == "-e")
            commands.push_back(value("-e"));
        else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!haveScript && (a == "-" || a[0] != '-')) {
            // Only the first bare argument becomes the script; a second one falls through to the
            // unknown-argument branch.
            script = a;
            haveScript = true;
        } else {
            fprintf(stderr, "cimbroker: unknown argument %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    FILE *out = stdout;
    if (!output.empty()) {
        out = fopen(output.c_str(), "we");
        if (!out) {
            fprintf(stderr, "cimbroker: cannot write %s: %s\n", output.c_str(), strerror(errno));
            return 2;
        }
    }
    Output o(out);
    if (!indications.empty() && !o.openIndicationLog(indications)) {
        fprintf(stderr, "cimbroker: cannot write %s: %s\n", indications.c_str(), strerror(errno));
        return 2;
    }
    // The broker keeps a reference to o, so o is declared first and destroyed after it.
    Broker broker(o);
    // The hypervisor's own class: the given fixture, else the simulated
    // host's, when there is one.
    if (fixture.empty()) {
        const char *root = getenv("VESK_ROOT");
        std::string def = std::string(root ? root : "") + "/sim/cim/VMware_HypervisorSoftwareIdentity.json";
        // Without the test of *root, an empty VESK_ROOT would probe "/sim/cim" at the top of the
        // file system. An unreadable default is skipped, while an unreadable --hypervisor file
        // reaches the load below.
        if (root && *root && access(def.c_str(), R_OK) == 0)
            fixture = def;
    }
    if (!fixture.empty()) {
        try {
            broker.loadHypervisorFixture(fixture);
        } catch (const std::exception &e) {
            fprintf(stderr, "cimbroker: %s\n", e.what());
            return 2;
        }
    }
    Interpreter interp(broker, o, ns);
    bool ok = true;
    int n = 0;
    for (const std::string &c : commands) {
        // The first refused line ends the run, and the script is then skipped too. N numbers the
        // commands from 1.
        if (!(ok = interp.runLine(c, ++n)))
            break;
    }
    if (ok && haveScript) {
        if (script == "-") {
            ok = interp.runStream(std::cin);
        } else {
            std::ifstream in(script);
            if (!in) {
                fprintf(stderr, "cimbroker: cannot read %s\n", script.c_str());
                return 2;
            }
            ok = interp.runStream(in);
        }
    }
    fflush(out);
    if (out != stdout)
        fclose(out);
    if (!ok)
        return 2;
    return interp.anyFailed() ? 1 : 0;
}
