#pragma once
// Logging through the host's logger: every record carries the calling function's
// signature, the source file and the line. Secrets are never passed here.

#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace pane {

enum class LogLevel { debug, info, notice, warning, error };

std::string_view logLevelName(LogLevel level);

struct LogRecord {
    LogLevel level;
    std::string message;
    std::string function;
    std::string file;
    unsigned line;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

// One line of the program's log: "info Authentication.cpp:71 Perform …" (the
// file's name, not its path); debug lines also name the whole function signature.
std::string logLine(const LogRecord& record);

// Writes logLine() lines to standard error.
class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(LogLevel minimum = LogLevel::info) : minimum_(minimum) {}
    void write(const LogRecord& record) override;

private:
    LogLevel minimum_;
    std::mutex mutex_;
};

// Keeps every record, for tests. Installs itself while it lives.
class CapturingLogSink final : public LogSink {
public:
    CapturingLogSink();
    ~CapturingLogSink() override;
    void write(const LogRecord& record) override;
    std::vector<LogRecord> records() const;
    bool contains(std::string_view text) const;
    bool contains(LogLevel level, std::string_view text) const;
    // Every message, one a line, with level names: for searching for leaks.
    std::string joined() const;
    void clear();

private:
    LogSink* previous_;
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

// The sink every log call goes to (stderr at info when none is set).
void setLogSink(LogSink* sink);
LogSink* logSink();

void log(LogLevel level, std::string_view message, const std::source_location& where);

inline void logDebug(std::string_view message, std::source_location where = std::source_location::current()) {
    log(LogLevel::debug, message, where);
}
inline void logInfo(std::string_view message, std::source_location where = std::source_location::current()) {
    log(LogLevel::info, message, where);
}
inline void logNotice(std::string_view message,
                      std::source_location where = std::source_location::current()) {
    log(LogLevel::notice, message, where);
}
inline void logWarning(std::string_view message,
                       std::source_location where = std::source_location::current()) {
    log(LogLevel::warning, message, where);
}
inline void logError(std::string_view message, std::source_location where = std::source_location::current()) {
    log(LogLevel::error, message, where);
}

} // namespace pane
