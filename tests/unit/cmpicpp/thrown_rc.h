// The return code of the CmpiStatus a call throws; a call that returns is a
// test failure and answers CMPI_RC_OK.
#ifndef CMPICPP_TEST_THROWN_RC_H
#define CMPICPP_TEST_THROWN_RC_H

#include <functional>
#include <gtest/gtest.h>

#include "CmpiStatus.h"

inline CMPIrc thrownRc(const std::function<void()> &call)
{
    try {
        call();
    } catch (const CmpiCpp::CmpiStatus &s) {
        return s.getRC();
    }
    ADD_FAILURE() << "no throw";
    return CMPI_RC_OK;
}

#endif
