/*
 * Routes each log record to the current sink, or to a standard error sink when none is set. The
 * sink pointer is not owned, so a sink must outlive the calls that reach it. The capturing sink
 * installs itself on construction, remembers the sink it replaced and puts it back on destruction,
 * so nested ones must be destroyed in reverse order.
 */
#include "foundation/Log.h"

#include <atomic>
#include <cstdio>

#include <fmt/format.h>

namespace pane {

namespace {
// Built on first use, so a log call made while other files' statics are being set up finds a ready
// sink.
StderrLogSink& defaultSink() {
    static StderrLogSink sink;
    return sink;
}
std::atomic<LogSink*> currentSink{nullptr};
} // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::notice:
        return "notice";
    case LogLevel::warning:
        return "warning";
    case LogLevel::error:
        return "error";
    }
    return "unknown";
}

void setLogSink(LogSink* sink) {
    currentSink = sink;
}

LogSink* logSink() {
    auto* sink = currentSink.load();
    return sink ? sink : &defaultSink();
}

void log(LogLevel level, std::string_view message, const std::source_location& where) {
    logSink()->write(
        LogRecord{level, std::string(message), where.function_name(), where.file_name(), where.line()});
}

void StderrLogSink::write(const LogRecord& record) {
    // Relies on the enum's order from debug up to error; at the default minimum, info, debug
    // records are dropped.
    if (record.level < minimum_)
        return;
    // Formatted before the lock, so that threads wait for the write alone.
    const std::string line = logLine(record);
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), stderr);
}

std::string logLine(const LogRecord& record) {
    const std::string_view path = record.file;
    const auto slash = path.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (record.level == LogLevel::debug)
        return fmt::format("debug {}:{} {}: {}\n", file, record.line, record.function, record.message);
    return fmt::format("{} {}:{} {}\n", logLevelName(record.level), file, record.line, record.message);
}

// Reads the raw pointer rather than logSink(), so that a null, meaning the default sink, is
// restored as null.
CapturingLogSink::CapturingLogSink() : previous_(currentSink.load()) {
    setLogSink(this);
}

CapturingLogSink::~CapturingLogSink() {
    setLogSink(previous_);
}

void CapturingLogSink::write(const LogRecord& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

// Gives a copy, which the caller can walk while other threads go on writing.
std::vector<LogRecord> CapturingLogSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

bool CapturingLogSink::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_) {
        if (record.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

bool CapturingLogSink::contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_) {
        if (record.level == level && record.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::string CapturingLogSink::joined() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& record : records_)
        all += fmt::format("{} {}\n", logLevelName(record.level), record.message);
    return all;
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

} // namespace pane
