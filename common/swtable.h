// Installed-software table: one row of fixed-size texts per package (VIB) of
// the hypervisor's package database, read from the XML descriptor files under
// /var/db/esximg/vibs/ and then /locker/packages/var/db/locker/vibs/ (both
// through the root prefix).
//
// The table belongs to the process that builds it and is guarded by
// swtblMutex, an error-checking mutex: a second lock by the same thread fails
// with EDEADLK instead of blocking.
//
// Use of the whole table:
//     if (lock_swtbl_mutex() == 0) {
//         int n = 0;
//         sw_table *rows = get_software_installed_table(&n); // rebuilt here
//         ... read rows[0..n-1] ...
//         unlock_swtbl_mutex();
//     }
// The rows stay valid until the next get_software_installed_table() or
// free_software_installed_table(); the caller never frees them itself.
// get_sw_entry() copies one row into the caller's storage.
#ifndef SWTABLE_H
#define SWTABLE_H

#include <dirent.h>
#include <pthread.h>

#define SW_VIB_DIR "/var/db/esximg/vibs/"
#define SW_LOCKER_VIB_DIR "/locker/packages/var/db/locker/vibs/"

typedef struct _sw_table {
    char name[128];            // <name>
    char version[128];         // <version>
    char installdate[128];     // <installdate>
    char releasedate[128];     // <release-date>
    char vendor[128];          // <vendor>
    char acceptancelevel[128]; // <acceptance-level>
    char summary[256];         // <summary>
    char description[256];     // <description>, only when on one line
    char swtag[64];            // "driver" when a line holds "<tag>driver"
} sw_table;

extern sw_table *pSW_installed_table;
extern int SW_installed_count;
extern pthread_mutex_t swtblMutex;
extern pthread_mutexattr_t swtblMutexAttr;

// Creates the mutex (once) and builds the table.
void init_sw_installed_table(void);
// Rebuilds the table from both directories; the row count goes to *COUNT
// when COUNT is given. Null when no package was found. Call with the mutex held.
sw_table *get_software_installed_table(int *count);
// Under the mutex: copies the first row whose name equals NAME exactly into
// *ROW and returns 1; 0 when there is none (or an argument is null, or the
// mutex cannot be taken). Does not rebuild the table.
int get_sw_entry(const char *name, sw_table *row);
// The lock's error number, 0 on success (EINVAL before init).
int lock_swtbl_mutex(void);
int unlock_swtbl_mutex(void);
// Frees the rows; the table is then empty with count 0.
void free_software_installed_table(void);
// Frees the rows and destroys the mutex and its attribute.
void deinit_sw_installed_table(void);
// Parses the COUNT listed entries of DIRECTORY into rows from TABLE on,
// skipping hidden names and names with "orig" or ".sig"; every opened file
// gives one row and adds one to SW_installed_count. Returns 0.
int get_vib_list(struct dirent **filelist, int count, sw_table *table, const char *directory);

#endif
