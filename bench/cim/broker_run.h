// One cimbroker run of a bench: the script, the environment, the wall time,
// the broker's peak resident memory and the size of its output.
#ifndef BENCH_BROKER_RUN_H
#define BENCH_BROKER_RUN_H

#include <cstddef>
#include <string>
#include <vector>

struct BrokerSample {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
    size_t outputBytes = 0;
};

// Runs BROKER on SCRIPT (written to DIR/script.txt) with exactly ENV; the
// output goes to DIR/out.jsonl.
BrokerSample runBroker(const std::string &broker, const std::string &dir, const std::string &script,
                       const std::vector<std::string> &env);

#endif
