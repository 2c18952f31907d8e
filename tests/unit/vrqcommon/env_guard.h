// Sets an environment variable for the life of the guard; the framework's
// seams (log file, data store, journals) read their place from it.
#ifndef VRQCOMMON_TEST_ENV_GUARD_H
#define VRQCOMMON_TEST_ENV_GUARD_H

#include <cstdlib>
#include <string>

struct EnvGuard {
    std::string name;
    explicit EnvGuard(const std::string &n, const std::string &v) : name(n) { setenv(n.c_str(), v.c_str(), 1); }
    ~EnvGuard() { unsetenv(name.c_str()); }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;
};

#endif
