// The sfcb column of the CIM benchmark: one request to a private sfcbd whose
// test provider serves COUNT elements, through CIM-XML with wbemcli.
#ifndef CIM_BENCH_SFCB_COLUMN_H
#define CIM_BENCH_SFCB_COLUMN_H

#include <string>

struct SfcbRun {
    bool ok = false;
    std::string error;
    double seconds = 0;      // the request, the provider's loading included
    long providerPeakKb = 0; // the provider process's peak resident memory after it
};

// Why sfcb cannot be measured here; empty when it can.
std::string sfcbUnavailable();
// Starts sfcbd under WORKDIR, then enumerates the elements (ENUMERATE) or
// gets one of them, and stops it.
SfcbRun runSfcbOnce(long count, bool enumerate, const std::string &workdir);

#endif
