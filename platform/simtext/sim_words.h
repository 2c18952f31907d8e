// The line syntax of the stand-ins' data files: words separated by blanks,
// "..." keeps blanks (\" and \\ escape), '#' outside quotes starts a comment.
#ifndef SIM_WORDS_H
#define SIM_WORDS_H

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace simtext {

// Splits LINE into words; false on an unterminated quote.
inline bool split_words(const std::string &line, std::vector<std::string> *out)
{
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        if (i >= n || line[i] == '#')
            break;
        std::string w;
        if (line[i] == '"') {
            i++;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '\\' && i < n) {
                    w += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    w += c;
                }
            }
            if (!closed)
                return false;
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w += line[i++];
        }
        out->push_back(w);
    }
    return true;
}

// A whole number (decimal, 0x hex or 0 octal) within LO..HI.
inline bool parse_num(const std::string &s, long long lo, long long hi, long long *v)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    long long x = strtoll(s.c_str(), &end, 0);
    if (errno || *end || x < lo || x > hi)
        return false;
    *v = x;
    return true;
}

} // namespace simtext

#endif
