// Hex text of byte buffers, for golden-byte comparisons.
#ifndef SNMPLIB_TEST_HEXBYTES_H
#define SNMPLIB_TEST_HEXBYTES_H

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

// "30 82 00 05" style text of N bytes.
inline std::string hex(const unsigned char *p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// Bytes of a hex text; blanks are ignored.
inline std::vector<unsigned char> unhex(const std::string &text)
{
    std::vector<unsigned char> out;
    std::string digits;
    for (char c : text)
        if (isxdigit((unsigned char)c))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back((unsigned char)std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

// Normalised hex text (upper case, single blanks).
inline std::string norm(const std::string &text)
{
    std::vector<unsigned char> b = unhex(text);
    return hex(b.data(), b.size());
}

#endif
