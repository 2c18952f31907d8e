// Helpers of the recorder tests: a fresh recorder state per test and the
// request fields read back from captured packets.
#ifndef BB_TEST_H
#define BB_TEST_H

#include "bb_records.h"
#include "bb_vesk.h"
#include "bb_vmware.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "seq_peer.h"
#include "test_root.h"

#include <gtest/gtest.h>

// Every test starts with the channel closed, the counter at 0, nothing
// registered and the reset flags clear.
class BbState : public ::testing::Test {
protected:
    void SetUp() override
    {
        vtest::mkdirs(RootEnv::root() + "/tmp");
        vesk_running = 1; // the recorder's waits end when it is cleared
        reset_state();
    }
    void TearDown() override { reset_state(); }
    static void reset_state()
    {
        close_bb(0);
        s_sequence = 0;
        BB_INIT_DEBUG_GLOBALS(0);
        s_DescriptorsUploaded = false;
        Kelm_reset = Kelm_RESET = 0;
        unlink((RootEnv::root() + BB_RESET_MARK).c_str());
    }
};

// A whole reply packet: header, answer code, then WORD at 12 and EXTRA from 16.
inline Bytes reply(uint32_t rcode, uint32_t word = 0, const Bytes &extra = {}, size_t size = BB_PKT_SIZE)
{
    Bytes r = cat({hdr(BB_PKT_SIZE, 0, 0x8000, BB_SERVICE), le32(rcode), le32(word), extra});
    r.resize(size, 0);
    return r;
}

#endif
