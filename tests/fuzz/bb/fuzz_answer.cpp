// The recorder's message layer fed arbitrary answers: the first byte picks
// the message, the rest is what the processor sends back. The channel is one
// end of a socket pair.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "bb_log.h"
#include "bb_vesk.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reset handler leaves its mark under the root: keep it in the work tree.
    const char *root = getenv("BB_FUZZ_ROOT");
    setenv("VESK_ROOT", root ? root : ".", 1);
    setenv("VESK_TIME_SCALE", "1000", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4097)
        return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return 0;
    (void)!send(sv[1], data + 1, size - 1, MSG_NOSIGNAL);
    bb_fd = sv[0];
    static const char blob[] = "abc";
    static const uint8_t toc[96] = {0x84, 33, 1};
    int h = 0, status = 0;
    switch (data[0] % 10) {
    case 0: bb_class_allocate("VESK"); break;
    case 1: bb_register("VESK", 33, 0, 962, &h); break;
    case 2: bb_register_array("VESK", 33, 0x04000000, 8, 4, &h); break;
    case 3: bb_unregister(0x101); break;
    case 4: bb_descriptor_code(0x101, sizeof toc, toc); break;
    case 5: bb_code_set(0x101, 3); break;
    case 6: bb_log(0x101, blob, sizeof blob); break;
    case 7: bb_status(0x101, &status); break;
    case 8: bb_supported(&status); break;
    default: bb_disabled(0x101, &status); break;
    }
    if (bb_fd == sv[0])
        close_bb(0);
    close(sv[1]);
    return 0;
}
