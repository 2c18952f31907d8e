// Between the source files of the seams (vesk_util.h): the parts of the test
// reset that live beside their state.
#ifndef VESK_UTIL_INTERNAL_H
#define VESK_UTIL_INTERNAL_H

void vesk_clock_reset_for_tests(void);
void vesk_stop_reset_for_tests(void);

#endif
