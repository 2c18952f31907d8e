// SMP DISCOVER response parser fed arbitrary responses of any length.
#include "saspoll.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1020)
        return 0;
    std::vector<BYTE> r(data, data + size);
    SmpDiscoverReply rep;
    ParseSmpDiscover(r.data(), r.size(), &rep);
    return 0;
}
