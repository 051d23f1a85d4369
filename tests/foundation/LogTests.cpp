// The program's log lines: short at info and above, the whole signature at debug.

#include <gtest/gtest.h>

#include "foundation/Log.h"

using namespace pane;

// Builds one record per level, identical but for the level, and compares the whole line including
// its newline.
TEST(LogLineTest, NamesTheFileAndLineAndOnlyDebugNamesTheFunction) {
    const std::string function = "void pane::Authentication::perform(const Options&, bool)";
    struct Case {
        LogLevel level;
        std::string line;
    };
    // The folder part of the path is dropped: "/src/shared/Authentication.cpp" and 71 give
    // "Authentication.cpp:71". At debug the signature stands between that and the message.
    const std::vector<Case> cases{
        {LogLevel::info, "info Authentication.cpp:71 Perform authentication\n"},
        {LogLevel::notice, "notice Authentication.cpp:71 Perform authentication\n"},
        {LogLevel::warning, "warning Authentication.cpp:71 Perform authentication\n"},
        {LogLevel::error, "error Authentication.cpp:71 Perform authentication\n"},
        {LogLevel::debug, "debug Authentication.cpp:71 " + function + ": Perform authentication\n"},
    };
    for (const auto& c : cases) {
        const LogRecord record{c.level, "Perform authentication", function, "/src/shared/Authentication.cpp",
                               71};
        // A mismatch prints both lines, which name the level.
        EXPECT_EQ(logLine(record), c.line);
    }
}
