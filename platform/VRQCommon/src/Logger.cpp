/*
 * Formats printf-style messages and sends them to the file named by the LogFile setting or, if
 * that is empty, to the system log. info, warn and error just gather their arguments and pass them
 * to emit, which looks up the settings for each message. The source text put before a message can
 * be extended with appendLogSource.
 */
#include "Logger.h"

#include "VRQSettings.h"
#include "vesk_util.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace {

const char *levelName(Logger::Level level)
{
    switch (level) {
    case Logger::LevelWarn:
        return "WARN";
    case Logger::LevelError:
        return "ERROR";
    default:
        return "INFO";
    }
}

// An unknown setting falls through to info, so a typo gives more output, not less.
Logger::Level lowestLevel()
{
    std::string v = VRQ::VRQSettings::get("LogLevel", "info");
    if (v == "warn")
        return Logger::LevelWarn;
    if (v == "error")
        return Logger::LevelError;
    return Logger::LevelInfo;
}

} // namespace

Logger::Logger() = default;
Logger::Logger(const std::string &source) : _source(source) {}
Logger::Logger(const Logger &other) : _source(other._source) {}
Logger &Logger::operator=(const Logger &other)
{
    if (this != &other)
        _source = other._source;
    return *this;
}
Logger::~Logger() = default;

void Logger::appendLogSource(const std::string &text)
{
    _source += text;
}

void Logger::emit(Level level, const char *fmt, va_list ap) const
{
    // The comparison needs Level values that rise from info through warn to error.
    if (!fmt || level < lowestLevel())
        return;
    char msg[2048];
    // Longer text is cut to 2047 characters plus the terminating null.
    vsnprintf(msg, sizeof msg, fmt, ap);

    std::string file = VRQ::VRQSettings::get("LogFile");
    if (!file.empty()) {
        std::string line = std::string(levelName(level)) + " " + _source + ": " + msg + "\n";
        // O_APPEND puts each write at the end of the file, and O_NOFOLLOW makes open fail if the
        // path ends in a symbolic link.
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write per line keeps lines of concurrent writers whole.
            ssize_t n = write(fd, line.data(), line.size());
            (void)n;
            close(fd);
        }
        return;
    }
    int pri = level == LevelError ? LOG_ERR : level == LevelWarn ? LOG_WARNING : LOG_INFO;
    std::string line = _source + ": " + msg;
    vesk_log_record("VRQProvider", LOG_PID, LOG_DAEMON, pri, line.c_str());
}

void Logger::info(const char *fmt, ...) const
{
    va_list ap;
    va_start(ap, fmt);
    emit(LevelInfo, fmt, ap);
    va_end(ap);
}

void Logger::warn(const char *fmt, ...) const
{
    va_list ap;
    va_start(ap, fmt);
    emit(LevelWarn, fmt, ap);
    va_end(ap);
}

void Logger::error(const char *fmt, ...) const
{
    va_list ap;
    va_start(ap, fmt);
    emit(LevelError, fmt, ap);
    va_end(ap);
}
