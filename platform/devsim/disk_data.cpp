// The data file of a simulated disk: its lines read into the disk's data
// (format in DISKS.md).
#include "devsim.h"
#include "disk_data.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace devsim {

// Parses a simulated disk's text file, one keyword per line, into a DiskData. load_disk splits
// each line into words, branches on the first, and uses parse_hex_byte, parse_errno and
// valid_selector to check the rest before a fault or patch is stored. Values go straight into the
// caller's structure, so after a failure the lines before the bad one have already been applied.
// Single settings take the last line given, while faults and patches add up in file order.
bool parse_hex_byte(const std::string &s, uint8_t *v)
{
    // An empty text must be refused here: strtoul would stop at the terminator with value 0, and
    // it would pass as a valid zero byte.
    if (s.empty() || s.size() > 2)
        return false;
    char *end = nullptr;
    unsigned long x = strtoul(s.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use, so "4g" leaves end on the g and is
    // refused.
    if (*end)
        return false;
    *v = (uint8_t)x;
    return true;
}

// Tries the symbolic names first, case-sensitively, then a plain number from 1 to 4095. On failure
// *err keeps its old value, and zero is out of range because it would mean no error.
bool parse_errno(const std::string &s, int *err)
{
    static const struct {
        const char *name;
        int value;
    } names[] = {{"EIO", EIO},       {"ENXIO", ENXIO},         {"ENODEV", ENODEV}, {"ENOENT", ENOENT},
                 {"EACCES", EACCES}, {"EPERM", EPERM},         {"EBUSY", EBUSY},   {"EINVAL", EINVAL},
                 {"ENOTTY", ENOTTY}, {"ETIMEDOUT", ETIMEDOUT}, {"ENOMEM", ENOMEM}, {"EAGAIN", EAGAIN}};
    for (auto &n : names)
        if (s == n.name) {
            *err = n.value;
            return true;
        }
    long long v;
    if (parse_num(s, 1, 4095, &v)) {
        *err = (int)v;
        return true;
    }
    return false;
}

namespace diskfile {

namespace {

// Demands exactly two characters, where parse_hex_byte alone would also take one.
bool hex2(const std::string &s)
{
    uint8_t b;
    return s.size() == 2 && parse_hex_byte(s, &b);
}

// Command selectors of fail and patch lines (see DISKS.md).
bool valid_selector(const std::string &s)
{
    if (s == "any" || s == "identify" || s == "inquiry" || s == "smart-status")
        return true;
    const char *pre1[] = {"vpd-", "log-sense-", "smart-log-", "smart-write-"};
    // For "vpd-b1" the prefix takes 4 characters and "b1" is left for hex2. A text shorter than
    // the prefix fails the compare, so substr is not reached with a start past the end.
    for (const char *p : pre1) {
        size_t l = strlen(p);
        if (s.compare(0, l, p) == 0 && hex2(s.substr(l)))
            return true;
    }
    // Fixed layout of 14 characters: 9 of prefix, two digits, a dash, two digits, as in
    // "read-log-04-01". The length test comes first so that the indexing stays within the text.
    return s.size() == 14 && s.compare(0, 9, "read-log-") == 0 && hex2(s.substr(9, 2)) && s[11] == '-' &&
           hex2(s.substr(12, 2));
}

std::string lower(std::string s)
{
    // The cast to unsigned char matters: tolower has undefined behaviour for negative values other
    // than EOF, which a signed char can hold.
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

} // namespace

bool load_disk(const std::string &file, DiskData *d, int *err)
{
    // A file that cannot be opened gives ENXIO; bad content gives EIO, so the caller can tell the
    // two apart.
    std::ifstream in(file);
    if (!in) {
        log("%s: no data file for this disk", file.c_str());
        *err = ENXIO;
        return false;
    }
    std::string line;
    int lineno = 0;
    bool have_kind = false;
    // Returns false so that a branch can log, set the error and leave in one statement. It
    // captures lineno by reference and so reports the current line.
    auto bad = [&](const char *why) {
        log("%s:%d: %s", file.c_str(), lineno, why);
        *err = EIO;
        return false;
    };
    // Blank lines are counted too, which keeps the logged numbers equal to those an editor shows.
    while (std::getline(in, line)) {
        lineno++;
        std::vector<std::string> w;
        if (!split_words(line, &w))
            return bad("unterminated quote");
        if (w.empty())
            continue;
        const std::string &k = w[0];
        long long v;
        auto one_text = [&](std::string *field) {
            if (w.size() != 2)
                return false;
            *field = w[1];
            return true;
        };
        // Stores -1 for "none", the same value DiskData starts with, so a line can also undo an
        // earlier reading.
        auto temp_value = [&](int *field) {
            if (w.size() != 2)
                return false;
            if (w[1] == "none") {
                *field = -1;
                return true;
            }
            if (!parse_num(w[1], 0, 254, &v))
                return false;
            *field = (int)v;
            return true;
        };
        if (k == "kind") {
            if (w.size() != 2 || (w[1] != "sata" && w[1] != "sas"))
                return bad("kind must be sata or sas");
            d->sata = w[1] == "sata";
            // DiskData starts out as sata, so without this flag a file lacking a kind line would
            // pass as a SATA disk.
            have_kind = true;
        } else if (k == "vendor" || k == "model" || k == "serial" || k == "firmware") {
            std::string *f = k == "vendor" ? &d->vendor : k == "model" ? &d->model : k == "serial" ? &d->serial : &d->firmware;
            if (!one_text(f))
                return bad("expected one text (quote texts with blanks)");
        } else if (k == "sectors") {
            if (w.size() != 2 || !parse_num(w[1], 0, (1LL << 48) - 1, &v))
                return bad("bad sector count");
            d->sectors = (uint64_t)v;
        } else if (k == "rotation") {
            if (w.size() != 2 || !parse_num(w[1], 0, 65534, &v))
                return bad("bad rotation rate");
            d->rotation = (int)v;
        } else if (k == "temperature") {
            if (!temp_value(&d->temperature))
                return bad("temperature: 0 to 254 or none");
        } else if (k == "max-temperature") {
            if (!temp_value(&d->max_temperature))
                return bad("max-temperature: 0 to 254 or none");
        } else if (k == "power-on-hours" || k == "power-on-minutes") {
            if (w.size() != 2 || !parse_num(w[1], 0, 0xFFFFFFFFLL, &v))
                return bad("bad power-on time");
            // Both keys share one field in minutes: 2 hours become 120. The largest hour count
            // times 60 is 257698037700, which needs the 64-bit type.
            d->power_on_minutes = k == "power-on-hours" ? v * 60 : v;
        } else if (k == "wear") {
            if (w.size() != 2 || !parse_num(w[1], 0, 255, &v))
                return bad("wear: 0 to 255");
            d->wear = (int)v;
        } else if (k == "smart") {
            if (w.size() != 2 || (w[1] != "ok" && w[1] != "exceeded"))
                return bad("smart: ok or exceeded");
            d->smart_exceeded = w[1] == "exceeded";
        } else if (k == "temp-history") {
            // A second temp-history line replaces the first rather than extending it, and a line
            // with no values leaves the history empty.
            d->history.clear();
            for (size_t i = 1; i < w.size(); i++) {
                if (w[i] == "none") {
                    d->history.push_back(-1);
                } else if (parse_num(w[i], 0, 127, &v)) {
                    d->history.push_back((int)v);
                } else {
                    return bad("temp-history: temperatures 0 to 127 or none");
                }
            }
            if (d->history.size() > 478)
                return bad("temp-history: at most 478 samples");
        } else if (k == "patch") {
            Patch p;
            // At least four words are needed, so a patch carries one byte or more. The offset
            // stays in v until it is stored below; nothing in between may reuse v.
            if (w.size() < 4 || !valid_selector(lower(w[1])) || !parse_num(w[2], 0, 65535, &v))
                return bad("patch <command> <offset> <hex bytes...>");
            p.sel = lower(w[1]);
            p.offset = (size_t)v;
            for (size_t i = 3; i < w.size(); i++) {
                uint8_t b;
                if (!parse_hex_byte(w[i], &b))
                    return bad("patch: bytes are hexadecimal");
                p.bytes.push_back(b);
            }
            d->patches.push_back(p);
        } else if (k == "fail") {
            // "open" is not a selector, so it is handled before the selector check. With any other
            // word count it falls through and is refused there.
            if (w.size() == 3 && w[1] == "open") {
                if (!parse_errno(w[2], &d->open_errno))
                    return bad("fail open <errno>");
                continue;
            }
            Fault f;
            // A line too short to hold a fault gets an empty selector, which valid_selector
            // refuses.
            f.sel = w.size() >= 3 ? lower(w[1]) : "";
            if (!valid_selector(f.sel))
                return bad("fail: unknown command selector");
            // Each accepted form sets f.mode, which has no default. A form that fails halfway may
            // have filled some fields, but f is then dropped unless a later form matches.
            if (w.size() == 4 && w[2] == "ioctl" && parse_errno(w[3], &f.err)) {
                // The key must fit in four bits, so "check 3 11 00" is accepted and "check 10 11
                // 00" is not, 10 being hexadecimal 16.
                f.mode = Fault::IOCTL;
            } else if (w.size() == 6 && w[2] == "check" && parse_hex_byte(w[3], &f.key) && f.key <= 0xF &&
                       parse_hex_byte(w[4], &f.asc) && parse_hex_byte(w[5], &f.ascq)) {
                f.mode = Fault::CHECK;
            } else if (w.size() == 4 && w[2] == "short" && parse_num(w[3], 0, 65535, &v)) {
                f.mode = Fault::SHORT;
                f.bytes = (size_t)v;
            } else {
                return bad("fail <command> ioctl <errno> | check <key> <asc> <ascq> | short <bytes>");
            }
            d->faults.push_back(f);
        } else {
            return bad("unknown key");
        }
    }
    if (!have_kind) {
        log("%s: no kind line", file.c_str());
        *err = EIO;
        return false;
    }
    return true;
}

} // namespace diskfile
} // namespace devsim
