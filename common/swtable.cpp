/*
 * Keeps a process-wide table of installed packages, filled by scanning the descriptor files of two
 * directories for tagged text. init_sw_installed_table creates the mutex and does the first fill,
 * and get_sw_entry copies single rows out under that lock. The functions that build and free the
 * table do not lock, so a caller sharing it with other threads must hold the mutex around them.
 */
#include "swtable.h"

#include "vesk_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

sw_table *pSW_installed_table = nullptr;
int SW_installed_count = 0;
pthread_mutex_t swtblMutex;
pthread_mutexattr_t swtblMutexAttr;

namespace {

bool swtbl_mutex_ready = false;

// The descriptor elements read into a row: tag name and destination field.
struct SwField {
    const char *tag;
    size_t offset;
    size_t size;
};

// sizeof does not evaluate its operand, so the null pointer is never followed.
#define SW_FIELD(tag, member) {tag, offsetof(sw_table, member), sizeof(((sw_table *)nullptr)->member)}
const SwField sw_fields[] = {
    SW_FIELD("name", name),
    SW_FIELD("version", version),
    SW_FIELD("installdate", installdate),
    SW_FIELD("release-date", releasedate),
    SW_FIELD("vendor", vendor),
    SW_FIELD("acceptance-level", acceptancelevel),
    SW_FIELD("summary", summary),
    SW_FIELD("description", description),
};
#undef SW_FIELD

// Copies the text between <TAG> and </TAG> of LINE into DST (cut to SIZE-1)
// when both tags stand on the line, the closing one after the opening one.
void copy_element(const char *line, const char *tag, char *dst, size_t size)
{
    char open[40], close[40];
    snprintf(open, sizeof open, "<%s>", tag);
    snprintf(close, sizeof close, "</%s>", tag);
    const char *start = strstr(line, open);
    if (!start)
        return;
    start += strlen(open);
    const char *end = strstr(start, close);
    if (!end)
        return;
    size_t len = (size_t)(end - start);
    if (len > size - 1)
        len = size - 1;
    memcpy(dst, start, len);
    dst[len] = '\0';
}

void parse_descriptor(FILE *fp, sw_table *row)
{
    char line[4096];
    // When an element appears on several lines, the last one wins; within one line it is the
    // first.
    while (vesk_read_line(fp, line, sizeof line)) {
        for (const SwField &f : sw_fields)
            copy_element(line, f.tag, reinterpret_cast<char *>(row) + f.offset, f.size);
        if (strstr(line, "<tag>driver"))
            vesk_strlcpy(row->swtag, "driver", sizeof row->swtag);
    }
}

bool skipped_name(const char *name)
{
    // Leaves out "." and ".." along with hidden files. The other two texts count anywhere in the
    // name, so "original.xml" is skipped too.
    return name[0] == '.' || strstr(name, "orig") || strstr(name, ".sig");
}

int list_dir(const char *abs_dir, struct dirent ***list)
{
    std::string dir = vesk_path(abs_dir);
    int n = scandir(dir.c_str(), list, nullptr, alphasort);
    // A directory that cannot be read counts as empty, so the other one is still listed.
    if (n < 0) {
        *list = nullptr;
        return 0;
    }
    return n;
}

void free_list(struct dirent **list, int n)
{
    for (int i = 0; i < n; i++)
        free(list[i]);
    free(list);
}

} // namespace

// Fills rows from TABLE[0] without gaps and adds each one to SW_installed_count, the only place
// the number is reported, as the result is 0 in every case. TABLE needs COUNT zeroed rows, and
// DIRECTORY must end in a slash because the name is appended directly.
int get_vib_list(struct dirent **filelist, int count, sw_table *table, const char *directory)
{
    if (!filelist || count <= 0 || !table || !directory)
        return 0;
    int filled = 0;
    for (int i = 0; i < count; i++) {
        const char *name = filelist[i]->d_name;
        if (skipped_name(name))
            continue;
        char path[256];
        int n = snprintf(path, sizeof path, "%s%s", directory, name);
        // A path of 256 characters or more would be cut and name another file, so the entry is
        // skipped.
        if (n < 0 || (size_t)n >= sizeof path)
            continue;
        FILE *fp = fopen(path, "r");
        if (!fp)
            continue;
        parse_descriptor(fp, &table[filled]);
        fclose(fp);
        filled++;
        SW_installed_count++;
    }
    return 0;
}

void free_software_installed_table(void)
{
    free(pSW_installed_table);
    pSW_installed_table = nullptr;
    SW_installed_count = 0;
}

sw_table *get_software_installed_table(int *count)
{
    // The old table goes first, so pointers from an earlier call become invalid.
    free_software_installed_table();

    struct dirent **vibs = nullptr, **locker = nullptr;
    int nvibs = list_dir(SW_VIB_DIR, &vibs);
    int nlocker = list_dir(SW_LOCKER_VIB_DIR, &locker);
    int total = nvibs + nlocker;
    // Room for every directory entry, an upper limit since some are skipped.
    if (total > 0)
        pSW_installed_table = static_cast<sw_table *>(calloc((size_t)total, sizeof(sw_table)));
    if (pSW_installed_table) {
        std::string dir = vesk_path(SW_VIB_DIR);
        get_vib_list(vibs, nvibs, pSW_installed_table, dir.c_str());
        dir = vesk_path(SW_LOCKER_VIB_DIR);
        // The second directory continues where the first stopped: 10 entries with 3 skipped leave
        // 7 rows, so its rows start at index 7.
        get_vib_list(locker, nlocker, pSW_installed_table + SW_installed_count, dir.c_str());
        if (SW_installed_count == 0)
            free_software_installed_table();
    }
    free_list(vibs, nvibs);
    free_list(locker, nlocker);

    if (count)
        *count = SW_installed_count;
    return pSW_installed_table;
}

int lock_swtbl_mutex(void)
{
    if (!swtbl_mutex_ready)
        return EINVAL;
    return pthread_mutex_lock(&swtblMutex);
}

int unlock_swtbl_mutex(void)
{
    if (!swtbl_mutex_ready)
        return EINVAL;
    return pthread_mutex_unlock(&swtblMutex);
}

void init_sw_installed_table(void)
{
    if (!swtbl_mutex_ready) {
        pthread_mutexattr_init(&swtblMutexAttr);
        // With this type, a thread that locks twice gets an error instead of hanging, so the
        // result of lock_swtbl_mutex has to be checked.
        pthread_mutexattr_settype(&swtblMutexAttr, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_init(&swtblMutex, &swtblMutexAttr);
        swtbl_mutex_ready = true;
    }
    // Runs on a repeated call as well, which rebuilds the table but keeps the mutex.
    if (lock_swtbl_mutex() == 0) {
        get_software_installed_table(nullptr);
        unlock_swtbl_mutex();
    }
}

void deinit_sw_installed_table(void)
{
    // Done without the lock, so other threads must have finished with the table and the mutex.
    free_software_installed_table();
    if (swtbl_mutex_ready) {
        pthread_mutex_destroy(&swtblMutex);
        pthread_mutexattr_destroy(&swtblMutexAttr);
        swtbl_mutex_ready = false;
    }
}

int get_sw_entry(const char *name, sw_table *row)
{
    if (!name || !row)
        return 0;
    // Also fails when the calling thread already holds the lock; the answer is then 0, as for an
    // unknown name.
    if (lock_swtbl_mutex() != 0)
        return 0;
    int found = 0;
    for (int i = 0; pSW_installed_table && i < SW_installed_count; i++) {
        // Names must match exactly and the first of equal names wins. The row is copied whole, so
        // it stays usable after the unlock; without a match ROW is left untouched.
        if (strcmp(pSW_installed_table[i].name, name) == 0) {
            *row = pSW_installed_table[i];
            found = 1;
            break;
        }
    }
    unlock_swtbl_mutex();
    return found;
}
