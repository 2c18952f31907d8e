// veskd's periodic test trap: enterprise trap 11003 at start-up and then every
// "XRHVM8" seconds (the processor's NVRAM interval, read once at start-up).
#ifndef VESKD_TESTTRAP_H
#define VESKD_TESTTRAP_H

extern int testtrap_interval;

// Builds and sends one test trap: sysName.0, ztkHoTrapFlags.0 (0),
// ztkHoGenericData.0. Also the repeating alarm's callback.
void SendztkHostGenericTrap(unsigned int clientreg, void *clientarg);
// Reads the interval; above 0: one trap now and a repeating alarm.
void veskd_start_test_trap(void);

#endif
