// Runs the cimbroker program (CIMBROKER_BIN) on a list of commands and
// parses its JSON lines, for tests that drive it from the command line.
#ifndef CIMBROKER_TEST_BROKER_RUN_H
#define CIMBROKER_TEST_BROKER_RUN_H

#include <string>
#include <vector>

#include "text.h"
#include "vtest.h"

namespace cimbroker_test {

using cimbroker::Json;

struct BrokerRun {
    int rc = -1;
    std::vector<Json> lines;
    std::string err;

    // The lines whose KEY equals VALUE.
    std::vector<Json> with(const char *key, const std::string &value) const
    {
        std::vector<Json> out;
        for (const Json &j : lines)
            if (j.contains(key) && j[key].is_string() && j[key].get<std::string>() == value)
                out.push_back(j);
        return out;
    }
    // The status line of the Nth command named OP (from 0).
    Json status(const std::string &op, size_t n = 0) const
    {
        for (const Json &j : with("op", op))
            if (j.contains("rc") && n-- == 0)
                return j;
        return Json();
    }
};

inline BrokerRun runBroker(const std::vector<std::string> &commands, const std::vector<std::string> &extraArgs = {},
                           const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv{CIMBROKER_BIN};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    for (const std::string &c : commands) {
        argv.push_back("-e");
        argv.push_back(c);
    }
    BrokerRun r;
    std::string out;
    r.rc = vtest::run(argv, &out, &r.err, 30000, env);
    for (const std::string &l : vtest::split_lines(out)) {
        if (l.empty())
            continue;
        r.lines.push_back(Json::parse(l));
    }
    return r;
}

inline Json prop(const Json &instanceLine, const char *name) { return instanceLine["instance"]["properties"][name]; }

} // namespace cimbroker_test

#endif
