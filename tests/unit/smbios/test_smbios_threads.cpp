// Concurrent readers: every request rewrites unprintable string bytes in the
// shared image copy, so requests from several threads must be serialised.
#include "smbios_fixture.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "fwtable.h"

using namespace smbiostest;

namespace {

// Loads one image and then lets eight threads read it at once, checking that the strings come back
// whole with each unprintable byte shown as a dot. The load must finish before the first thread
// starts, because all of them read what it set up. Each worker rotates through three record reads
// and one firmware version lookup and adds to a shared atomic counter on a wrong answer. The
// counter is asserted once, after the joins.
class SmbiosThreads : public Reader {};

TEST_F(SmbiosThreads, ConcurrentRequestsSeeConsistentCopies)
{
    ASSERT_EQ(load(R"(
structure 1 handle 0x0100
    manufacturer "Orva\x01"
    productName "Prelvo\x7F RS360"
    family "Prelvo"
end
structure 9 handle 0x0901
    slotDesignation "PCI-E\x80Slot 1"
    busNum 0x12
end
structure 203 handle 0xCB01
    devHandle 0x0901
    Name "NIC\xFF"
end
structure 240 handle 0xF001
    devHandle 0xCB01
    fwPackageVerStr "1.2.3"
end
)",
                   0),
              0);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 300; i++) {
                // Adding t shifts the rotation, so for the same i two of the eight threads make
                // each kind of request. Over 300 rounds a thread makes 75 of each.
                switch ((t + i) % 4) {
                case 0: {
                    auto r = records<SMBIOS_SYSTEM_INFORMATION>(1);
                    if (r.size() != 1 || str(r[0].manufacturer) != "Orva." ||
                        str(r[0].productName) != "Prelvo. RS360")
                        bad++;
                    break;
                }
                case 1: {
                    auto r = records<SMBIOS_SYSTEMSLOT>(9);
                    if (r.size() != 1 || str(r[0].slotDesignation) != "PCI-E.Slot 1")
                        bad++;
                    break;
                }
                case 2: {
                    auto r = records<ZTKSMBIOS_DEVICE_COR>(203);
                    if (r.size() != 1 || str(r[0].Name) != "NIC.")
                        bad++;
                    break;
                }
                default: {
                    char v[128] = "";
                    // The answer needs three structures: bus 0x12 is slot 0x0901, device 0xCB01
                    // points at that slot, and the type 240 structure points at that device.
                    if (getFwVersionfromBios(0x12, 0, v) != 0 || strcmp(v, "1.2.3") != 0)
                        bad++;
                }
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
