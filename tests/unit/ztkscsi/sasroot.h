// A simulation root for the SAS topology tests: /proc/mpt entries, the two
// control nodes and the controller data files under sim/sas/, with the device
// simulator loaded through VESK_DEVSIM.
#ifndef SASROOT_H
#define SASROOT_H

#include <string>
#include <vector>

namespace sasroot {

// The process root (VESK_ROOT); created on first use.
const std::string &root();
// Empties /proc/mpt and sim/sas, then creates /proc/mpt/<entry> for each entry.
void reset(const std::vector<std::string> &procEntries);
// Installs tests/fixtures/sas/FIXTURE.sas with EXTRA lines appended as the
// data of IOC number IOC behind NODE ("mptctl_sas" or "mpt2ctl").
void install(const std::string &node, int ioc, const std::string &fixture, const std::string &extra = "");
// Rewrites that data file with EXTRA appended (as a test changing the
// fixture while the library runs).
void change(const std::string &node, int ioc, const std::string &fixture, const std::string &extra);

} // namespace sasroot

#endif
