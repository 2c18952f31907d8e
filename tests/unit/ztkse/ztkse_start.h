// Starting the module in a test: its tables register once per process (a
// second registration fails and the first stays), so later tests of the
// same process start only its data access again, under their own root.
#ifndef ZTKSE_START_H
#define ZTKSE_START_H

#include "ztkSe.h"

namespace ztksetest {

inline void start_pci_module()
{
    static bool registered = false;
    deinit_ztkStdPciTable();
    if (!registered) {
        init_ztkStdPciTable();
        registered = true;
        return;
    }
    netsnmp_arch_pci_init();
    nvme_init();
}

} // namespace ztksetest

#endif
