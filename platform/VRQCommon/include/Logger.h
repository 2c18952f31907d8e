// Logger: one line per call at info, warn or error level under a source text.
// Formats come only from code: any text taken from data is passed as an
// argument of "%s", never as the format itself.
#ifndef VRQ_LOGGER_H
#define VRQ_LOGGER_H

#include <cstdarg>
#include <string>

class Logger {
public:
    Logger();
    explicit Logger(const std::string &source);
    Logger(const Logger &other);
    Logger &operator=(const Logger &other);
    ~Logger();

    // Appends TEXT to the source (callers add ":" and their class name).
    void appendLogSource(const std::string &text);
    const std::string &getLogSource() const { return _source; }

    void info(const char *fmt, ...) const __attribute__((format(printf, 2, 3)));
    void warn(const char *fmt, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char *fmt, ...) const __attribute__((format(printf, 2, 3)));

    enum Level { LevelInfo = 0, LevelWarn = 1, LevelError = 2 };

private:
    void emit(Level level, const char *fmt, va_list ap) const __attribute__((format(printf, 3, 0)));
    std::string _source;
};

namespace VRQ {
using ::Logger;
}

#endif
