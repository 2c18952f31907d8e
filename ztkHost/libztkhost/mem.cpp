// ztkHostOsMem: four memory figures of the collector's memory file, read
// under the lock file that keeps the collector from rewriting it meanwhile.
#include "host_tables.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collector.h"
#include "mib_table.h"
#include "vesk_util.h"

namespace {

const char *ztkhomemstr = VESK_MEM_LOCK;

// TotalPhysMemSz, FreePhysMemSz, TotalPagingMemSz, FreePagingMemSz.
int mem_values[4];

// Objects 1 to 4 map to mem_values[0] to [3]; any other number is refused before the file is
// looked at.
bool mem_value(unsigned object, long *value)
{
    if (object < 1 || object > 4)
        return false;
    // Every accepted request looks for a new memory file first. When there is none, the figures of
    // the last one read are answered, or 0 if none was ever read.
    update_mem_info();
    *value = mem_values[object - 1];
    return true;
}

const oid mem_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 13};
const vesk_scalar_def mem_def = {"ztkHostOsMem", mem_oid, OID_LENGTH(mem_oid), 1, 4, mem_value,
                                 "handle_memory", "handle_memory"};

// Reads the memory file when it is there and root's, then deletes it.
void read_mem_file(void)
{
    std::string path = vesk_path(VESK_MEM_FILE);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. A missing
    // file is the normal case between two collector runs and is not logged.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            snmp_log(LOG_ERR, "ztkHostMem: Unable to open file %s\n", VESK_MEM_FILE);
        return;
    }
    struct stat st;
    // The checks use the open descriptor, so they apply to the very file that is read below. A
    // file that fails them is left in place.
    if (fstat(fd, &st) != 0 || st.st_uid != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    // After this succeeds the stream owns fd and fclose closes it; only on failure must it be
    // closed by hand.
    FILE *f = fdopen(fd, "r");
    if (!f) {
        close(fd);
        snmp_log(LOG_ERR, "ztkHostMem: Unable to open file %s\n", VESK_MEM_FILE);
        return;
    }
    char line[1024];
    if (fgets(line, sizeof line, f)) {
        int v[4];
        int n = sscanf(line, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
        // Just the figures that were parsed are replaced: "100 50 x" changes the first two. An
        // empty line gives n = -1 and changes nothing.
        for (int i = 0; i < n; i++)
            mem_values[i] = v[i];
        DEBUGMSGTL(("ztkHostOsMem", "%d figures read\n", n < 0 ? 0 : n));
    }
    fclose(f);
    // The file is used once; the figures live on in mem_values.
    unlink(path.c_str());
}

} // namespace

VESK_SCALAR_GROUP(ztkHostOsMem, mem_def)

int handle_ztkHostOsMem(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                        netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)
{
    return ztkHostOsMem_handler(handler, reginfo, reqinfo, requests);
}

void init_ztkHostOsMem(void)
{
    initialize_ztkHostOsMem();
}

void update_mem_info(void)
{
    std::string lock = vesk_path(ztkhomemstr);
    // The presence of the lock file is what counts, so the descriptor is closed at once and the
    // name is removed only after the read. If it cannot be created, the memory file is not read
    // and the old figures stand.
    int fd = vesk_open_nofollow(lock.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
        snmp_log(LOG_ERR, "%s: Failed to create runfile %s.\n", _getTime(), ztkhomemstr);
        return;
    }
    close(fd);
    read_mem_file();
    unlink(lock.c_str());
}

void ztkHostOsMem_reset(void)
{
    memset(mem_values, 0, sizeof mem_values);
}
