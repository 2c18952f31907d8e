/*
 * Turns a line-based text description into an SMBIOS image and writes it to disk. The text is
 * parsed into a Desc: statements outside a structure set image options, those between "structure"
 * and "end" fill the bytes and strings of the newest Structure. The structures are then serialised
 * into one table, and its length, largest structure and count go into the entry point placed
 * before it. Values given in the description replace computed ones without being compared with
 * them, so an image can contradict itself on request. Parsing stops at the first error, which is
 * reported with its line number.
 */
#include "smbiosgen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <sys/stat.h>

#include "vesk_util.h"

namespace vesk_smbiosgen {
namespace {

// Decides both how a value is read and how many bytes it fills. K_TEXT and K_DEVFN fill one byte:
// a string number and a packed device and function.
enum Kind { K_BYTE, K_WORD, K_DWORD, K_QWORD, K_TEXT, K_DEVFN, K_UUID };

// The offset counts from the start of the structure, header included, so the first field of a type
// sits at 4.
struct FieldDef {
    const char *name;
    int offset;
    Kind kind;
};

struct TypeDef {
    int type;
    int length; // full formatted length
    std::vector<FieldDef> fields;
};

// The names are the statement words accepted inside a structure of that type. The list is built on
// the first call and lives until exit, which keeps the pointers handed out by find_type valid.
const std::vector<TypeDef> &type_defs()
{
    static const std::vector<TypeDef> defs = {
        {0, 0x18,
         {{"vendor", 0x04, K_TEXT}, {"version", 0x05, K_TEXT}, {"address", 0x06, K_WORD},
          {"releaseDate", 0x08, K_TEXT}, {"romSizeCode", 0x09, K_BYTE},
          {"characteristics", 0x0A, K_QWORD}, {"extCharacteristics1", 0x12, K_BYTE},
          {"extCharacteristics2", 0x13, K_BYTE}, {"biosMajor", 0x14, K_BYTE},
          {"biosMinor", 0x15, K_BYTE}, {"ecMajor", 0x16, K_BYTE}, {"ecMinor", 0x17, K_BYTE}}},
        {1, 0x1B,
         {{"manufacturer", 0x04, K_TEXT}, {"productName", 0x05, K_TEXT}, {"version", 0x06, K_TEXT},
          {"serialNumber", 0x07, K_TEXT}, {"uuid", 0x08, K_UUID}, {"wakeupType", 0x18, K_BYTE},
          {"skuNumber", 0x19, K_TEXT}, {"family", 0x1A, K_TEXT}}},
        {9, 0x11,
         {{"slotDesignation", 0x04, K_TEXT}, {"slotType", 0x05, K_BYTE},
          {"dataBusWidth", 0x06, K_BYTE}, {"currentUsage", 0x07, K_BYTE},
          {"slotLength", 0x08, K_BYTE}, {"slotID", 0x09, K_WORD},
          {"characteristics1", 0x0B, K_BYTE}, {"characteristics2", 0x0C, K_BYTE},
          {"segmentGroupNum", 0x0D, K_WORD}, {"busNum", 0x0F, K_BYTE},
          {"devFuncNum", 0x10, K_DEVFN}}},
        {41, 0x0B,
         {{"byReference", 0x04, K_TEXT}, {"byDeviceType", 0x05, K_BYTE},
          {"byDevTypeInstance", 0x06, K_BYTE}, {"wSegment", 0x07, K_WORD},
          {"byBusNumber", 0x09, K_BYTE}, {"devFunc", 0x0A, K_DEVFN}}},
        {195, 0x05, {{"serverSystemIdStr", 0x04, K_TEXT}}},
        {203, 0x22,
         {{"devHandle", 0x04, K_WORD}, {"smbusHandle", 0x06, K_WORD}, {"pciVendor", 0x08, K_WORD},
          {"pciDevice", 0x0A, K_WORD}, {"pciSubVen", 0x0C, K_WORD}, {"pciSubDev", 0x0E, K_WORD},
          {"pciClass", 0x10, K_BYTE}, {"pciSubClass", 0x11, K_BYTE},
          {"parentHandle", 0x12, K_WORD}, {"flags", 0x14, K_WORD}, {"devType", 0x16, K_BYTE},
          {"devLoc", 0x17, K_BYTE}, {"devInst", 0x18, K_BYTE}, {"devSubInst", 0x19, K_BYTE},
          {"bay", 0x1A, K_BYTE}, {"enc", 0x1B, K_BYTE}, {"uefiPath", 0x1C, K_TEXT},
          {"uefiName", 0x1D, K_TEXT}, {"Name", 0x1E, K_TEXT}, {"uefiLoc", 0x1F, K_TEXT},
          {"map2dev", 0x20, K_WORD}}},
        {240, 0x0B,
         {{"devHandle", 0x04, K_WORD}, {"fwPackageVer", 0x06, K_DWORD},
          {"fwPackageVerStr", 0x0A, K_TEXT}}},
        {127, 0x04, {}},
    };
    return defs;
}

const TypeDef *find_type(int type)
{
    for (const TypeDef &d : type_defs())
        if (d.type == type)
            return &d;
    return nullptr;
}

// The default covers K_BYTE, K_TEXT and K_DEVFN.
int kind_size(Kind k)
{
    switch (k) {
    case K_WORD: return 2;
    case K_DWORD: return 4;
    case K_QWORD: return 8;
    case K_UUID: return 16;
    default: return 1;
    }
}

// One structure while it is being described; append_structure turns it into bytes once parsing is
// done.
struct Structure {
    int type = 0;
    int handle = 0;
    int length = -1; // -1: default
    // Indexed by the offset within the structure. Bytes 0 to 3 stay unused, since the header is
    // written from type, length and handle; bytes no statement sets stay zero.
    uint8_t area[256] = {};
    int high = 4;    // end of the highest field written
    // Order matters: a text field stores the position in this list, counted from 1.
    std::vector<std::string> strings;
    // False leaves out the zero byte that closes the string set.
    bool terminator = true;
};

// The whole description with its defaults. A negative table_length or image_size means that the
// real size is used.
struct Desc {
    int major = 2, minor = 8;
    long anchor_offset = 0;
    int eps_length = 0x1F;
    long table_length = -1;
    uint32_t table_address = 0x000F0000;
    bool end_marker = true;
    long image_size = -1;
    std::vector<Structure> structs;
};

// The quoted flag keeps "12" as a text apart from 12 as a number, and an empty text apart from no
// value.
struct Token {
    std::string text;
    bool quoted = false;
};

// Reads the description line by line. A method that returns false has already recorded the reason
// through fail, so callers simply pass the false on.
class Parser {
public:
    explicit Parser(std::string *error) : error_(error) {}

    // Returns false so that a caller can report and leave in one statement. A second call replaces
    // the message of the first, which devfn and the version statement use to put a clearer text
    // over that of number.
    bool fail(const std::string &why)
    {
        if (error_)
            *error_ = "line " + std::to_string(line_) + ": " + why;
        return false;
    }

    bool tokenize(const std::string &line, std::vector<Token> *out)
    {
        out->clear();
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                i++;
                continue;
            }
            // Only reached outside quotes, so a # within a quoted text is kept as an ordinary
            // character.
            if (c == '#')
                break;
            Token t;
            // The closing quote ends the token even without a blank after it: "a"b gives two
            // tokens, the text a and the bare word b.
            if (c == '"') {
                t.quoted = true;
                i++;
                bool closed = false;
                while (i < line.size()) {
                    char d = line[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d != '\\') {
                        t.text += d;
                        continue;
                    }
                    if (i >= line.size())
                        return fail("text ends in an escape");
                    char e = line[i++];
                    switch (e) {
                    case '"': t.text += '"'; break;
                    case '\\': t.text += '\\'; break;
                    case 't': t.text += '\t'; break;
                    case 'n': t.text += '\n'; break;
                    case 'x': {
                        if (i + 2 > line.size() || !isxdigit((unsigned char)line[i]) ||
                            !isxdigit((unsigned char)line[i + 1]))
                            return fail("\\x needs two hex digits");
                        // Exactly two digits are taken, so \x414 is the letter A followed by the
                        // character 4. A zero byte gets through here and is refused where the text
                        // is stored.
                        t.text += (char)strtol(line.substr(i, 2).c_str(), nullptr, 16);
                        i += 2;
                        break;
                    }
                    default: return fail(std::string("unknown escape \\") + e);
                    }
                }
                if (!closed)
                    return fail("text without closing quote");
            } else {
                // The first character is known to be no blank, quote or #, so at least one is
                // consumed and the outer loop moves on.
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                       line[i] != '#' && line[i] != '"')
                    t.text += line[i++];
            }
            out->push_back(t);
        }
        return true;
    }

    // Base 0 follows the C prefixes: 16 and 0x10 are the same number, while 010 is octal and gives
    // 8.
    bool number(const Token &t, uint64_t max, uint64_t *v)
    {
        if (t.quoted || t.text.empty())
            return fail("expected a number, got \"" + t.text + "\"");
        // strtoull signals overflow only through errno and never resets it, so a stale value would
        // look like a failure.
        errno = 0;
        char *end = nullptr;
        const char *s = t.text.c_str();
        // strtoull accepts a minus sign and wraps the value, so -1 would turn into the largest
        // number instead of an error.
        if (*s == '-' || *s == '+')
            return fail("expected a non-negative number, got " + t.text);
        unsigned long long n = strtoull(s, &end, 0);
        if (errno != 0 || *end != '\0')
            return fail("expected a number, got " + t.text);
        if (n > max)
            return fail("number " + t.text + " is too large");
        *v = n;
        return true;
    }

    // Takes D.F or an already packed byte. 31.3 gives 31 * 8 + 3 = 251, the same as writing 0xFB.
    // A quoted token goes to number, which refuses it.
    bool devfn(const Token &t, uint64_t *v)
    {
        size_t dot = t.text.find('.');
        if (t.quoted || dot == std::string::npos)
            return number(t, 0xFF, v);
        uint64_t d = 0, f = 0;
        if (!number(Token{t.text.substr(0, dot), false}, 31, &d) ||
            !number(Token{t.text.substr(dot + 1), false}, 7, &f))
            return fail("dev.fn must be D.F with D 0-31 and F 0-7, got " + t.text);
        *v = (d << 3) | f;
        return true;
    }

    // Value of one hex digit in either case, or -1, which the callers also use as their validity
    // test.
    static int hexval(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = (char)tolower((unsigned char)c);
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    bool uuid(const Token &t, uint8_t out[16])
    {
        // 8-4-4-4-12 hex digits.
        static const int groups[5] = {8, 4, 4, 4, 12};
        std::string hex;
        size_t pos = 0;
        for (int g = 0; g < 5; g++) {
            if (g > 0) {
                if (pos >= t.text.size() || t.text[pos] != '-')
                    return fail("uuid must be xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
                pos++;
            }
            for (int k = 0; k < groups[g]; k++, pos++) {
                if (pos >= t.text.size() || hexval(t.text[pos]) < 0)
                    return fail("uuid must be xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
                hex += t.text[pos];
            }
        }
        // All groups are complete at this point, so anything left over is surplus text.
        if (pos != t.text.size())
            return fail("uuid must be xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
        uint8_t be[16];
        for (int k = 0; k < 16; k++)
            be[k] = (uint8_t)(hexval(hex[2 * k]) << 4 | hexval(hex[2 * k + 1]));
        // time_low, time_mid and time_hi_and_version little-endian.
        static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        // Only the first three groups change their byte order:
        // 00112233-4455-6677-8899-aabbccddeeff is stored as 33 22 11 00 55 44 77 66 and then 88 99
        // aa and onwards as written.
        for (int k = 0; k < 16; k++)
            out[k] = be[order[k]];
        return true;
    }

    // Stores SIZE bytes, lowest first: 0x1234 as a word at 8 puts 0x34 at 8 and 0x12 at 9 and
    // raises high to 10. There is no bounds test here; callers must have passed the range through
    // check_offset.
    void put(Structure &s, int off, uint64_t v, int size)
    {
        for (int k = 0; k < size; k++)
            s.area[off + k] = (uint8_t)(v >> (8 * k));
        if (off + size > s.high)
            s.high = off + size;
    }

    // Keeps later writes inside area and away from the four bytes that append_structure generates
    // itself.
    bool check_offset(int off, int size)
    {
        if (off < 4)
            return fail("offsets 0-3 are the structure header");
        if (off + size > 256)
            return fail("field runs past the 255-byte formatted area");
        return true;
    }

    // Stores a string number, either that of a newly added text or the one given as @N.
    bool put_text(Structure &s, int off, const Token &t)
    {
        if (!check_offset(off, 1))
            return false;
        if (!t.quoted) {
            if (t.text.size() < 2 || t.text[0] != '@')
                return fail("a text field takes \"text\" or @N");
            uint64_t n = 0;
            if (!number(Token{t.text.substr(1), false}, 0xFF, &n))
                return false;
            // The number goes in as given, without a look at the strings present, so @2 may point
            // to a string that a later line adds, or to none.
            put(s, off, n, 1);
            return true;
        }
        // Zero is the SMBIOS number for "no string". Adding an empty string instead would put two
        // zero bytes in a row, which readers take for the end of the set.
        if (t.text.empty()) {
            put(s, off, 0, 1);
            return true;
        }
        // A zero byte ends a string in the table, so one inside a text would split it and shift
        // the numbers of the strings after it.
        if (t.text.find('\0') != std::string::npos)
            return fail("a text cannot hold a NUL byte");
        // The field that refers to the string is a single byte, and 0 is taken.
        if (s.strings.size() >= 255)
            return fail("more than 255 strings in one structure");
        s.strings.push_back(t.text);
        // The size after the push is the number counted from 1. Equal texts are not merged; each
        // use gets an entry of its own.
        put(s, off, s.strings.size(), 1);
        return true;
    }

    bool put_field(Structure &s, int off, Kind kind, const Token &t)
    {
        int size = kind_size(kind);
        if (kind == K_TEXT)
            return put_text(s, off, t);
        if (!check_offset(off, size))
            return false;
        uint64_t v = 0;
        switch (kind) {
        case K_UUID: {
            uint8_t b[16];
            if (!uuid(t, b))
                return false;
            // The bytes are already in storage order, so they go in one at a time and put cannot
            // reorder them.
            for (int k = 0; k < 16; k++)
                put(s, off + k, b[k], 1);
            return true;
        }
        case K_DEVFN:
            if (!devfn(t, &v))
                return false;
            break;
        default:
            // The limit is the largest value that fits: a word gives (1 << 16) - 1 = 65535. Eight
            // bytes are handled apart because shifting a 64-bit value by 64 is undefined.
            if (!number(t, size == 8 ? ~0ull : (1ull << (8 * size)) - 1, &v))
                return false;
        }
        put(s, off, v, size);
        return true;
    }

    // Handles one line inside a structure. The general words are tried first and work for any
    // type; only then is the word looked up among the named fields of the structure's type.
    bool structure_line(Structure &s, const std::vector<Token> &tk)
    {
        const std::string &kw = tk[0].text;
        auto is = [&](const char *w) { return strcasecmp(kw.c_str(), w) == 0; };
        uint64_t off = 0;
        if (is("no-terminator")) {
            if (tk.size() != 1)
                return fail("no-terminator takes no value");
            s.terminator = false;
            return true;
        }
        if (is("extra-string")) {
            if (tk.size() != 2 || !tk[1].quoted || tk[1].text.empty())
                return fail("extra-string takes one non-empty \"text\"");
            if (tk[1].text.find('\0') != std::string::npos)
                return fail("a text cannot hold a NUL byte");
            // The string joins the set without any field referring to it; a field can still reach
            // it with @N.
            s.strings.push_back(tk[1].text);
            return true;
        }
        static const struct {
            const char *word;
            Kind kind;
        } raw[] = {{"byte", K_BYTE}, {"word", K_WORD}, {"dword", K_DWORD},
                   {"qword", K_QWORD}, {"text", K_TEXT}};
        for (const auto &r : raw) {
            if (!is(r.word))
                continue;
            if (tk.size() != 3)
                return fail(kw + " takes an offset and a value");
            if (!number(tk[1], 255, &off))
                return false;
            return put_field(s, (int)off, r.kind, tk[2]);
        }
        if (is("bytes")) {
            if (tk.size() < 3)
                return fail("bytes takes an offset and at least one hex byte");
            if (!number(tk[1], 255, &off))
                return false;
            // Each token after the offset is one byte, so the count is the token count less two.
            // The whole run is checked before the first write: "bytes 0x10 de ad" needs 0x10 and
            // 0x11.
            if (!check_offset((int)off, (int)tk.size() - 2))
                return false;
            for (size_t k = 2; k < tk.size(); k++) {
                const std::string &h = tk[k].text;
                if (tk[k].quoted || h.empty() || h.size() > 2 || hexval(h[0]) < 0 ||
                    (h.size() == 2 && hexval(h[1]) < 0))
                    return fail("bytes takes hex bytes, got " + h);
                // Base 16 makes the prefix unnecessary: 10 means 0x10 here, unlike in the byte
                // statement.
                put(s, (int)off + (int)(k - 2), strtoul(h.c_str(), nullptr, 16), 1);
            }
            return true;
        }
        // A type without a definition has no named fields and can be filled only with the general
        // statements.
        const TypeDef *def = find_type(s.type);
        if (def) {
            for (const FieldDef &f : def->fields) {
                if (!is(f.name))
                    continue;
                if (tk.size() != 2)
                    return fail(kw + " takes one value");
                return put_field(s, f.offset, f.kind, tk[1]);
            }
        }
        return fail("unknown field " + kw + " for type " + std::to_string(s.type));
    }

    // Handles one line outside a structure. OPEN is set when the line starts one, which sends the
    // following lines to structure_line.
    bool top_line(Desc &d, const std::vector<Token> &tk, bool *open)
    {
        const std::string &kw = tk[0].text;
        auto is = [&](const char *w) { return strcasecmp(kw.c_str(), w) == 0; };
        uint64_t v = 0;
        if (is("structure")) {
            // The word and its type make two tokens and every option adds a pair, so an odd count
            // means that a value is missing.
            if (tk.size() < 2 || tk.size() % 2 != 0)
                return fail("structure TYPE [handle H] [length L]");
            Structure s;
            if (!number(tk[1], 255, &v))
                return false;
            s.type = (int)v;
            // Without a handle option the numbering continues from the structure before: after
            // 0x100 comes 0x101, and after 0xFFFF it wraps to 0. An explicit handle therefore also
            // moves those that follow.
            s.handle = d.structs.empty() ? 0 : (d.structs.back().handle + 1) & 0xFFFF;
            for (size_t k = 2; k + 1 < tk.size(); k += 2) {
                if (strcasecmp(tk[k].text.c_str(), "handle") == 0) {
                    if (!number(tk[k + 1], 0xFFFF, &v))
                        return false;
                    s.handle = (int)v;
                } else if (strcasecmp(tk[k].text.c_str(), "length") == 0) {
                    if (!number(tk[k + 1], 0xFF, &v))
                        return false;
                    s.length = (int)v;
                } else {
                    return fail("unknown structure option " + tk[k].text);
                }
            }
            // Added before its fields are known; the lines up to "end" write into the last element
            // of the list.
            d.structs.push_back(s);
            *open = true;
            return true;
        }
        if (tk.size() != 2)
            return fail(kw + " takes one value");
        if (is("version")) {
            size_t dot = tk[1].text.find('.');
            uint64_t mj = 0, mn = 0;
            // Single digits are required because both parts later share one byte of the entry
            // point, four bits each.
            if (dot == std::string::npos || !number(Token{tk[1].text.substr(0, dot), false}, 9, &mj) ||
                !number(Token{tk[1].text.substr(dot + 1), false}, 9, &mn))
                return fail("version takes M.N with single digits");
            d.major = (int)mj;
            d.minor = (int)mn;
            return true;
        }
        if (is("anchor-offset")) {
            if (!number(tk[1], 0xFFFF, &v))
                return false;
            d.anchor_offset = (long)v;
            return true;
        }
        if (is("eps-length")) {
            if (!number(tk[1], 0xFF, &v))
                return false;
            d.eps_length = (int)v;
            return true;
        }
        if (is("table-length")) {
            if (!number(tk[1], 0xFFFF, &v))
                return false;
            d.table_length = (long)v;
            return true;
        }
        if (is("table-address")) {
            if (!number(tk[1], 0xFFFFFFFFu, &v))
                return false;
            d.table_address = (uint32_t)v;
            return true;
        }
        if (is("image-size")) {
            if (!number(tk[1], 1u << 20, &v))
                return false;
            d.image_size = (long)v;
            return true;
        }
        if (is("end-marker")) {
            if (strcasecmp(tk[1].text.c_str(), "yes") == 0)
                d.end_marker = true;
            else if (strcasecmp(tk[1].text.c_str(), "no") == 0)
                d.end_marker = false;
            else
                return fail("end-marker takes yes or no");
            return true;
        }
        return fail("unknown statement " + kw);
    }

    bool parse(const std::string &text, Desc *d)
    {
        bool open = false;
        size_t pos = 0;
        line_ = 0;
        // The comparison includes the end of the text, and a last line without a newline sets pos
        // one past it to stop. After a final newline this yields one more line, which is empty and
        // skipped.
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
            line_++;
            std::vector<Token> tk;
            if (!tokenize(line, &tk))
                return false;
            if (tk.empty())
                continue;
            if (tk[0].quoted)
                return fail("a line starts with a name, not a text");
            if (open) {
                if (strcasecmp(tk[0].text.c_str(), "end") == 0) {
                    if (tk.size() != 1)
                        return fail("end takes no value");
                    open = false;
                    continue;
                }
                // Tested before the fields so that a forgotten "end" is named as such rather than
                // reported as an unknown field.
                if (strcasecmp(tk[0].text.c_str(), "structure") == 0)
                    return fail("structure inside a structure (missing end)");
                if (!structure_line(d->structs.back(), tk))
                    return false;
            } else {
                if (strcasecmp(tk[0].text.c_str(), "end") == 0)
                    return fail("end without structure");
                if (!top_line(*d, tk, &open))
                    return false;
            }
        }
        if (open)
            return fail("structure not closed with end");
        return true;
    }

private:
    int line_ = 0;
    std::string *error_;
};

// Appends header, formatted area and string set, in that order.
void append_structure(std::vector<uint8_t> &out, const Structure &s)
{
    int length = s.length;
    // The default is the full length of the type, or 4 if unknown, stretched to cover the last
    // byte written: a byte at 0x20 of type 1 raises 0x1B to 0x21. An explicit length is kept even
    // if it cuts fields off.
    if (length < 0) {
        const TypeDef *def = find_type(s.type);
        length = def ? def->length : 4;
        if (s.high > length)
            length = s.high;
    }
    out.push_back((uint8_t)s.type);
    out.push_back((uint8_t)length);
    out.push_back((uint8_t)(s.handle & 0xFF));
    out.push_back((uint8_t)(s.handle >> 8));
    for (int k = 4; k < length; k++)
        out.push_back(s.area[k]);
    // A string set ends in two zero bytes. Without strings this zero and the terminator form the
    // pair; the strings A and B come out as 41 00 42 00 and the terminator adds the last 00.
    if (s.strings.empty()) {
        out.push_back(0);
    } else {
        for (const std::string &str : s.strings) {
            out.insert(out.end(), str.begin(), str.end());
            out.push_back(0);
        }
    }
    if (s.terminator)
        out.push_back(0);
}

// Gives the byte that brings the sum of the range to 0 modulo 256: a sum of 0xF0 gives 0x10. The
// checksum's own place must still be zero when this runs.
uint8_t checksum(const uint8_t *p, size_t n)
{
    uint8_t sum = 0;
    for (size_t k = 0; k < n; k++)
        sum = (uint8_t)(sum + p[k]);
    return (uint8_t)(0x100 - sum);
}

} // namespace

// IMAGE is assigned only at the very end, so it keeps its old content when false is returned.
bool build_image(const std::string &desc, std::vector<uint8_t> *image, std::string *error)
{
    Parser parser(error);
    Desc d;
    if (!parser.parse(desc, &d))
        return false;
    // Only the last structure counts: one of type 127 placed there by the description is used as
    // it is, while one further up does not prevent the addition.
    if (d.end_marker && (d.structs.empty() || d.structs.back().type != 127)) {
        Structure end;
        end.type = 127;
        end.handle = 0xFEFF;
        d.structs.push_back(end);
    }

    std::vector<uint8_t> table;
    size_t max_struct = 0;
    for (const Structure &s : d.structs) {
        size_t before = table.size();
        append_structure(table, s);
        // Measured over the serialised bytes, so strings and their zeros count too, not just the
        // formatted area.
        max_struct = std::max(max_struct, table.size() - before);
    }
    // The entry point holds the table length in 16 bits. The real size is tested even when
    // table-length supplies another number.
    if (table.size() > 0xFFFF) {
        if (error)
            *error = "structure table exceeds 65535 bytes";
        return false;
    }

    uint8_t ep[0x1F] = {};
    memcpy(ep, "_SM_", 4);
    ep[0x05] = (uint8_t)d.eps_length;
    ep[0x06] = (uint8_t)d.major;
    ep[0x07] = (uint8_t)d.minor;
    ep[0x08] = (uint8_t)(max_struct & 0xFF);
    ep[0x09] = (uint8_t)(max_struct >> 8);
    memcpy(ep + 0x10, "_DMI_", 5);
    uint16_t stlen = (uint16_t)(d.table_length >= 0 ? d.table_length : (long)table.size());
    ep[0x16] = (uint8_t)(stlen & 0xFF);
    ep[0x17] = (uint8_t)(stlen >> 8);
    for (int k = 0; k < 4; k++)
        ep[0x18 + k] = (uint8_t)(d.table_address >> (8 * k));
    ep[0x1C] = (uint8_t)(d.structs.size() & 0xFF);
    ep[0x1D] = (uint8_t)(d.structs.size() >> 8);
    // Major and minor share one byte: version 2.8 gives 0x28.
    ep[0x1E] = (uint8_t)(d.major << 4 | d.minor);
    // This has to come before the other checksum, whose range normally includes byte 0x15. It
    // covers the 15 bytes from "_DMI_" to the end.
    ep[0x15] = checksum(ep + 0x10, 0x0F);
    // Covers the declared length but never more than the buffer. A longer entry point is filled up
    // with zeros, which leave the sum unchanged.
    ep[0x04] = checksum(ep, std::min<size_t>(d.eps_length, sizeof ep));

    std::vector<uint8_t> out((size_t)d.anchor_offset, 0);
    std::vector<uint8_t> eps(ep, ep + sizeof ep);
    // Cuts or extends the entry point to the declared length; the table follows directly behind
    // it. The table address is only recorded in its field and has no influence on this layout.
    eps.resize((size_t)d.eps_length, 0);
    out.insert(out.end(), eps.begin(), eps.end());
    out.insert(out.end(), table.begin(), table.end());
    // Fills up with zeros or cuts the end off, even if that removes part of the table.
    if (d.image_size >= 0)
        out.resize((size_t)d.image_size, 0);
    *image = std::move(out);
    return true;
}

// Creates the missing parent directories, then hands the bytes over to be written in one step.
// Directories made here remain if the write fails.
bool write_image(const std::vector<uint8_t> &image, const std::string &path, std::string *error)
{
    // The search starts at 1 so that the slash of an absolute path does not give an empty name.
    // For out/a/x.bin it creates out and then out/a; the last part is left to the file itself.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        // An existing entry is no error, so repeated runs into the same directory work.
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            if (error)
                *error = "cannot create " + dir + ": " + strerror(errno);
            return false;
        }
    }
    if (vesk_write_file_atomic(path.c_str(), image.data(), image.size(), 0644) != 0) {
        if (error)
            *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool build_image_file(const std::string &desc_path, const std::string &out_path,
                      std::string *error)
{
    std::string text;
    if (vesk_read_file(desc_path.c_str(), &text) != 0) {
        if (error)
            *error = "cannot read " + desc_path + ": " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> image;
    std::string why;
    if (!build_image(text, &image, &why)) {
        if (error)
            *error = desc_path + ": " + why;
        return false;
    }
    return write_image(image, out_path, error);
}

} // namespace vesk_smbiosgen
