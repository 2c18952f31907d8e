#include "data_file.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "vesk_util.h"

bool vesk_data_exists(const char *abs)
{
    struct stat st;
    return lstat(vesk_path(abs).c_str(), &st) == 0;
}

void vesk_data_release(const char *data_abs, const char *done_abs)
{
    unlink(vesk_path(data_abs).c_str());
    unlink(vesk_path(done_abs).c_str());
}

vesk_line_kind vesk_read_line(FILE *f, char *buf, size_t cap)
{
    if (cap < 2)
        return VESK_LINE_END;
    if (!fgets(buf, (int)cap, f))
        return VESK_LINE_END;
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '\n')
        return VESK_LINE_FULL;
    // Cut: skip the rest of the line up to its line feed.
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') {
    }
    return c == '\n' ? VESK_LINE_FULL : VESK_LINE_PARTIAL;
}
