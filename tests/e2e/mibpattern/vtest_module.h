// Test MIB module for the table toolkit under 1.3.6.1.4.1.8072.9999: three
// tables over rows.txt (one per cache flag set), a scalar group, and a table
// over a data-access source (items.txt) with one column of every kind. Data
// files are read from the directory given to init_vtestModule.
#ifndef VTEST_MODULE_H
#define VTEST_MODULE_H

#include <string>

void init_vtestModule(const std::string &data_dir);

#endif
