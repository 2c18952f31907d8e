// kelmsim's command line.
#include "kelmsim.h"

#include <cstring>

static void usage()
{
    fprintf(stderr,
            "usage: kelmsim --root DIR [--agentx SOCKET] [--journal FILE] [--control SOCKET]\n"
            "               [--ready FILE] [--nvram DIR] [--ipv4 A.B.C.D] [--ipv6 LIST]\n"
            "               [--ipv6-options N]\n"
            "       kelmsim ctl [-s SOCKET | -r ROOT] COMMAND...   (COMMAND help lists them)\n");
}

// Exits with 2 for a bad command line, with 1 when start() fails, and otherwise with what run()
// returns.
int main(int argc, char **argv)
{
    using namespace kelmsim;
    // Shifting argv by one puts "ctl" where the program name would be, so ctl_main sees the same
    // layout as from the standalone control program.
    if (argc > 1 && strcmp(argv[1], "ctl") == 0)
        return ctl_main(argc - 1, argv + 1);
    Config cfg;
    cfg.ipv6.clear();
    parse_ipv6_list("fe80::202:b3ff:fe1e:8329/64", &cfg.ipv6);
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Each option takes a value, so an option left alone at the end of the line gets the usage
        // text.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        std::string v = argv[++i];
        long x;
        // The options that need parsing do it inside the condition: when the text is bad, the
        // chain runs on to the last else and is reported as a bad option.
        if (a == "--root")
            cfg.root = v;
        else if (a == "--agentx")
            cfg.agentx = v;
        else if (a == "--journal")
            cfg.journal = v;
        else if (a == "--control")
            cfg.control = v;
        else if (a == "--ready")
            cfg.ready = v;
        else if (a == "--nvram")
            cfg.nvram = v;
        else if (a == "--ipv4" && parse_ipv4(v, cfg.ipv4))
            continue;
        else if (a == "--ipv6" && parse_ipv6_list(v, &cfg.ipv6))
            continue;
        else if (a == "--ipv6-options" && parse_long(v, &x))
            cfg.ipv6_options = (uint32_t)x;
        else {
            fprintf(stderr, "kelmsim: bad option %s %s\n", a.c_str(), v.c_str());
            usage();
            return 2;
        }
    }
    if (cfg.root.empty() || cfg.root[0] != '/') {
        fprintf(stderr, "kelmsim: --root must be an absolute directory\n");
        return 2;
    }
    // The defaults wait until the loop is over because --root may come after other options. With
    // --root /tmp/k the journal becomes /tmp/k/sim/kelmsim.journal.
    if (cfg.journal.empty())
        cfg.journal = cfg.root + "/sim/kelmsim.journal";
    if (cfg.control.empty())
        cfg.control = cfg.root + "/sim/kelmsim.ctl";
    if (cfg.ready.empty())
        cfg.ready = cfg.root + "/sim/kelmsim.ready";
    if (cfg.nvram.empty())
        cfg.nvram = cfg.root + "/sim/nvram";
    Sim sim(cfg);
    std::string err;
    if (!sim.start(&err)) {
        fprintf(stderr, "kelmsim: %s\n", err.c_str());
        return 1;
    }
    return sim.run();
}
