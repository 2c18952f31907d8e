// Expected walks of MIB tables, built from tables of rows written by hand.
#ifndef VTEST_TABLE_WALK_H
#define VTEST_TABLE_WALK_H

#include "snmp_answers.h"

#include <string>
#include <utility>
#include <vector>

namespace vtest {

struct Cell {
    std::string type, value;
};
// One row: its index suffix ("3" or "1.2") and one cell per column from 1.
using TableRow = std::pair<std::string, std::vector<Cell>>;

// The walk of the table whose entry OID is ENTRY: column by column, each
// column over ROWS in the order given (the index order).
inline SnmpAnswers table_walk(const std::string &entry, const std::vector<TableRow> &rows)
{
    SnmpAnswers out;
    size_t columns = 0;
    for (const TableRow &r : rows)
        columns = r.second.size() > columns ? r.second.size() : columns;
    for (size_t c = 0; c < columns; c++)
        for (const TableRow &r : rows)
            if (c < r.second.size())
                out.push_back({entry + "." + std::to_string(c + 1) + "." + r.first, r.second[c].type, r.second[c].value});
    return out;
}

inline Cell integer(long v)
{
    return {"INTEGER", std::to_string(v)};
}
inline Cell text(const std::string &s)
{
    return {"STRING", s};
}
inline Cell object_id(const std::string &oid)
{
    return {"OID", oid};
}

} // namespace vtest

#endif
