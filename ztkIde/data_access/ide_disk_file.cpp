// The SATA disk file: three lines per disk, written by the collector and read
// by the ATA disk loader.
#include "ztkIde.h"

#include <sstream>

namespace {
// Empty words are written as this placeholder so that the words after them
// keep their places.
const char *const kNoWord = "-";
// Returns a reference, so the placeholder is static; otherwise it would be gone on return. The
// other branch refers to the caller's own string.
const std::string &word_or_placeholder(const std::string &w)
{
    static const std::string placeholder = kNoWord;
    return w.empty() ? placeholder : w;
}
std::string word_from_file(const std::string &w) { return w == kNoWord ? std::string() : w; }
} // namespace

// Disk 1 of host 0 with size 1000 starts with the line "Host 0  Disk 1 Size 1000". The words must
// contain no blanks, because ide_parse_disk_file splits on white space and takes them by position.
std::string ide_disk_record_text(const ide_disk_record &r)
{
    std::ostringstream os;
    os << "Host " << r.host << "  Disk " << r.disk << " Size " << r.size_mb << " \r\n";
    os << "dname " << word_or_placeholder(r.dname) << " \r\n";
    os << word_or_placeholder(r.serial) << "  " << word_or_placeholder(r.model) << "  "
       << word_or_placeholder(r.fwrev) << "  " << word_or_placeholder(r.state) << "  " << r.ssd << "  "
       << r.rated_max_temp << "\r\n";
    return os.str();
}

// Skips blank lines and stops at the first malformed or incomplete record, returning the records
// read before it. The carriage returns count as white space for the extractions, so they do not
// end up in the words.
std::vector<ide_disk_record> ide_parse_disk_file(const std::string &text)
{
    std::vector<ide_disk_record> out;
    std::istringstream in(text);
    std::string l1, l2, l3;
    while (std::getline(in, l1)) {
        if (l1.find_first_not_of(" \r") == std::string::npos)
            continue;
        ide_disk_record r;
        std::istringstream h(l1);
        std::string k1, k2, k3;
        if (!(h >> k1 >> r.host >> k2 >> r.disk >> k3 >> r.size_mb) || k1 != "Host" || k2 != "Disk" || k3 != "Size")
            break;
        if (!std::getline(in, l2) || !std::getline(in, l3))
            break;
        std::istringstream d(l2);
        std::string k4;
        if (!(d >> k4 >> r.dname) || k4 != "dname")
            break;
        std::istringstream w(l3);
        if (!(w >> r.serial >> r.model >> r.fwrev >> r.state >> r.ssd >> r.rated_max_temp))
            break;
        r.dname = word_from_file(r.dname);
        r.serial = word_from_file(r.serial);
        r.model = word_from_file(r.model);
        r.fwrev = word_from_file(r.fwrev);
        r.state = word_from_file(r.state);
        out.push_back(r);
    }
    return out;
}

// Maps a path state to the status column: "active" gives 2, "dead" gives 4, and other text,
// including the empty state of a disk whose path was not found, gives 1.
int ide_path_status(const std::string &state)
{
    if (state.find("active") != std::string::npos)
        return 2;
    if (state.find("dead") != std::string::npos)
        return 4;
    return 1;
}
