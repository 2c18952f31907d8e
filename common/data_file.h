// Reading the collector's data files: a data file is used only while its done
// file exists, and the reader deletes both to ask for the next round. Lines
// are read whole: a line longer than the buffer is cut there and the rest of
// it skipped, and a last line without its line feed (a file that ends in the
// middle of a record) is reported apart so that no half row is made of it.
#ifndef VESK_DATA_FILE_H
#define VESK_DATA_FILE_H

#include <cstddef>
#include <cstdio>

#include "vesk_util.h"

// True when the file ABS (under the root) exists.
bool vesk_data_exists(const char *abs);
// Deletes the data file, then its done file.
void vesk_data_release(const char *data_abs, const char *done_abs);

// Lines are read with vesk_read_line (vesk_util.h).

#endif
