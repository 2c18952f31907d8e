// One measured run of a bench program: wall time and peak resident memory.
#ifndef BENCH_BROKER_RUN_H
#define BENCH_BROKER_RUN_H

#include <string>
#include <vector>

struct Sample {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// Runs PROGRAM with ARGS and exactly ENV, waits for it and measures it.
Sample measure(const std::string &program, std::vector<std::string> args, std::vector<std::string> env);

#endif
