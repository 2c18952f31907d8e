// Reading the collector's data files: a data file is used only while its done
// file exists, and the reader deletes both to ask for the next round. Lines
// are read whole: a line longer than the buffer is cut there and the rest of
// it skipped, and a last line without its line feed (a file that ends in the
// middle of a record) is reported apart so that no half row is made of it.
#ifndef VESK_DATA_FILE_H
#define VESK_DATA_FILE_H

#include <cstddef>
#include <cstdio>

// True when the file ABS (under the root) exists.
bool vesk_data_exists(const char *abs);
// Deletes the data file, then its done file.
void vesk_data_release(const char *data_abs, const char *done_abs);

enum vesk_line_kind {
    VESK_LINE_END,     // nothing more to read
    VESK_LINE_FULL,    // a line ended by its line feed (kept in BUF)
    VESK_LINE_PARTIAL, // the file ended in the middle of a line
};
// Reads one line into BUF (CAP bytes, cut to CAP - 1 and terminated; the line
// feed is kept when it fits).
vesk_line_kind vesk_read_line(FILE *f, char *buf, size_t cap);

#endif
