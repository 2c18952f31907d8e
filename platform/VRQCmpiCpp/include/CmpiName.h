// CmpiName: a CIM name (class, property, key, method, provider) compared
// without regard to ASCII case.
#ifndef CMPICPP_CMPINAME_H
#define CMPICPP_CMPINAME_H

#include <string>

namespace CmpiCpp {

class CmpiName {
public:
    CmpiName() = default;
    CmpiName(const char *name) : _name(name ? name : "") {}
    CmpiName(const std::string &name) : _name(name) {}

    const std::string &str() const { return _name; }
    const char *c_str() const { return _name.c_str(); }
    bool empty() const { return _name.empty(); }
    operator std::string() const { return _name; }

    // Case-insensitive comparison (ASCII).
    bool equals(const CmpiName &other) const;
    // Orders names case-insensitively, for maps keyed by CIM names.
    bool lessThan(const CmpiName &other) const;

    bool operator==(const CmpiName &o) const { return equals(o); }
    bool operator!=(const CmpiName &o) const { return !equals(o); }
    bool operator<(const CmpiName &o) const { return lessThan(o); }

private:
    std::string _name;
};

// Comparisons against plain texts without building a name first.
inline bool operator==(const char *a, const CmpiName &b) { return CmpiName(a) == b; }
inline bool operator!=(const char *a, const CmpiName &b) { return CmpiName(a) != b; }
inline bool operator==(const std::string &a, const CmpiName &b) { return CmpiName(a) == b; }
inline bool operator!=(const std::string &a, const CmpiName &b) { return CmpiName(a) != b; }

} // namespace CmpiCpp

#endif
