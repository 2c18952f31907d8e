/*
 * Tests for and deletes files under the root; lstat makes a dangling symbolic link count as
 * existing.
 */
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

