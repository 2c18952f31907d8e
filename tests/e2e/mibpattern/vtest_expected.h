// What the test MIB module answers for its fixture files, derived by hand:
// rows.txt "1 -5 first row" and "2 4294967295 second" (the INTEGER
// 4294967295 reads -1 in 32 bits), and items.txt below.
#ifndef VTEST_EXPECTED_H
#define VTEST_EXPECTED_H

#include "snmp_answers.h"

#include <string>
#include <utility>
#include <vector>

namespace vtest_expected {

using vtest::SnmpAnswers;

const std::string base = ".1.3.6.1.4.1.8072.9999";

const char *const rows_file = "1 -5 first row\n2 4294967295 second\n";
// Row 7's name is cut to 15 characters and its description to its 8-byte buffer.
const char *const items_file = "3 disk-a 100 6000 0a1b2c3d4e5f .1.3.6.1.4.1.8072 short\n"
                               "7 averyveryverylongname 4294967295 1 000000000000 .0.0 toolongdescription\n";

struct Row {
    int index;
    std::string number; // as answered
    std::string text;
};

// One table over rows.txt at BASE.T (columns 1 to 4; column 5 is not
// answered), in walk order: by column, then by row.
inline SnmpAnswers row_table(const std::string &t, const std::vector<Row> &rows)
{
    SnmpAnswers out;
    const std::string entry = base + t + ".1.";
    for (auto &r : rows)
        out.push_back({entry + "1." + std::to_string(r.index), "INTEGER", r.number});
    for (auto &r : rows)
        out.push_back({entry + "2." + std::to_string(r.index), "STRING", r.text});
    for (auto &r : rows)
        out.push_back({entry + "3." + std::to_string(r.index), "Counter32", "4294967295"});
    for (auto &r : rows)
        out.push_back({entry + "4." + std::to_string(r.index), "IpAddress", "127.0.0.1"});
    return out;
}

const std::vector<Row> two_rows = {{1, "-5", "first row"}, {2, "-1", "second"}};

inline const SnmpAnswers &scalars()
{
    static const SnmpAnswers s = {
        {base + ".5.1.0", "INTEGER", "1"},
        {base + ".5.2.0", "INTEGER", "43"},
        {base + ".5.3.0", "INTEGER", "2"},
    };
    return s;
}

// The data-access table over items.txt (column 8 is not answered).
inline const SnmpAnswers &items()
{
    static const SnmpAnswers s = {
        {base + ".6.1.1.3", "INTEGER", "3"},
        {base + ".6.1.1.7", "INTEGER", "7"},
        {base + ".6.1.2.3", "STRING", "disk-a"},
        {base + ".6.1.2.7", "STRING", "averyveryverylo"},
        {base + ".6.1.3.3", "Gauge32", "100"},
        {base + ".6.1.3.7", "Gauge32", "4294967295"},
        {base + ".6.1.4.3", "Timeticks", "6000"},
        {base + ".6.1.4.7", "Timeticks", "1"},
        {base + ".6.1.5.3", "STRING", "\x0a\x1b\x2c\x3d\x4e\x5f"},
        {base + ".6.1.5.7", "STRING", std::string(6, '\0')},
        {base + ".6.1.6.3", "OID", ".1.3.6.1.4.1.8072"},
        {base + ".6.1.6.7", "OID", ".0.0"},
        {base + ".6.1.7.3", "STRING", "short"},
        {base + ".6.1.7.7", "STRING", "toolongd"},
    };
    return s;
}

inline SnmpAnswers whole_module()
{
    SnmpAnswers out;
    for (const char *t : {".2", ".3", ".4"}) {
        SnmpAnswers part = row_table(t, two_rows);
        out.insert(out.end(), part.begin(), part.end());
    }
    out.insert(out.end(), scalars().begin(), scalars().end());
    out.insert(out.end(), items().begin(), items().end());
    return out;
}

// GETs that answer an exception, with the rule each shows.
inline const SnmpAnswers &exceptions()
{
    static const SnmpAnswers s = {
        {base + ".2.1.5.1", "noSuchObject", ""},    // a column the table does not answer
        {base + ".2.1.6.1", "noSuchObject", ""},    // above the last column
        {base + ".2.1.0.1", "noSuchObject", ""},    // column 0
        {base + ".2.1.1.99", "noSuchInstance", ""}, // missing row
        {base + ".6.1.8.3", "noSuchObject", ""},    // the data-access variant sets the type itself
        {base + ".6.1.9.3", "noSuchObject", ""},
        {base + ".6.1.0.3", "noSuchObject", ""},
        {base + ".6.1.1.4", "noSuchInstance", ""},
        {base + ".5.4.0", "noSuchObject", ""},      // scalar object outside the group
    };
    return s;
}

} // namespace vtest_expected

#endif
