#pragma once
// The scripting component's stand-in. It runs no scripts: the only source it
// compiles is the request to restart the computer, and running that hands a
// typed RestartRequest to the host, which decides what to do with it. Any
// other source fails to compile. Creating, compiling and running can be made
// to fail for tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pane {

struct RestartRequest {
    std::string application; // the application asked to restart the computer
};

// What a failed step tells; none stands for no information.
using ScriptErrorInfo = std::optional<std::string>;

class Script {
public:
    // The one source compiled: three lines asking the application for a restart.
    static std::string restartSource();

    // None when the component cannot make a script.
    static std::unique_ptr<Script> make(std::string source);
    bool compile(ScriptErrorInfo& error);
    // False when it returned no result.
    bool execute(ScriptErrorInfo& error);

    // The host's receiver of restart requests; without one a run fails.
    static void setRestartHandler(std::function<void(const RestartRequest&)> handler);

    struct Failures {
        bool creation = false;
        bool compilation = false;
        bool execution = false;
    };
    static void setFailuresForTesting(Failures failures);

private:
    explicit Script(std::string source) : source_(std::move(source)) {}
    std::string source_;
    bool compiled_ = false;
};

} // namespace pane
