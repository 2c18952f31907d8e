// SES page parsers fed arbitrary pages: the first two bytes split the input
// into a configuration and a status page, the whole input is also read as an
// additional element status page.
#include "saspoll.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    size_t split = ((size_t)data[0] << 8 | data[1]) % (size - 1);
    std::vector<BYTE> config(data + 2, data + 2 + split), status(data + 2 + split, data + size);
    SesRanks ranks;
    BYTE bays = 1, codes[256];
    SesRankElements(&ranks, config.data(), config.size(), status.data(), status.size(), &bays, codes);
    for (int k = 0; k < 3; k++) {
        BYTE st, cond;
        SesStatusFromRanks(k, ranks.best[k], ranks.worst[k], &st, &cond);
    }
    std::vector<BYTE> page(data, data + size);
    std::vector<SesBayDevice> devs;
    SesParseAdditionalStatus(page.data(), page.size(), &devs);
    return 0;
}
