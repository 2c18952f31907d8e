// The host MIB module (1.3.6.1.4.1.232.11): the OS scalar group ztkHostOs,
// the tables and the memory group of libztkhost/host_tables.h.
#ifndef ZTK_HOST_H
#define ZTK_HOST_H

#include <pthread.h>

#include "libztkhost/distro.h"

extern distro_id_t myDistro;
// The module's mutex, created by init_ztkHost.
extern pthread_mutex_t ztkhostMutex;

void init_ztkHost(void);
int deinit_ztkHost(void);
void init_distro(void);

#endif
