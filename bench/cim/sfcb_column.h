// The sfcb column of the CIM benchmark: enumerating COUNT instances of the
// test provider through sfcb (CIM-XML, wbemcli as the client).
#ifndef CIM_BENCH_SFCB_COLUMN_H
#define CIM_BENCH_SFCB_COLUMN_H

#include <string>

struct SfcbFigures {
    bool ok = false;
    std::string error;
    double perInstanceUs = 0; // (enumerate - get one) / COUNT, best of the rounds
    // (the provider process's peak memory at COUNT - that at one instance) / (COUNT - 1)
    double perInstanceKb = 0;
    long providerPeakKb = 0;  // the provider process's peak resident memory
};

// Why sfcb cannot be measured here; empty when it can.
std::string sfcbUnavailable();
// Starts a private sfcbd under WORKDIR with the test provider serving
// COUNT elements, and measures ROUNDS enumerations.
SfcbFigures measureSfcb(long count, const std::string &workdir, int rounds);

#endif
