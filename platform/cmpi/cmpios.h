/* CMPI operating-system glue: linkage and thread types. */
#ifndef CMPIOS_H
#define CMPIOS_H

#include <pthread.h>
#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
#define CMPI_EXTERN_C extern "C"
#else
#define CMPI_EXTERN_C
#endif

#define CMPI_THREAD_RETURN void *
#define CMPI_THREAD_TYPE void *
#define CMPI_MUTEX_TYPE void *
#define CMPI_COND_TYPE void *
#define CMPI_THREAD_CDECL
#define CMPI_THREAD_KEY_TYPE pthread_key_t

#endif /* CMPIOS_H */
