/*
 * Takes a script through make, compile and execute, where execute refuses until compile has
 * succeeded. Process-wide state behind one mutex holds the host's restart handler and the failures
 * set for tests. Each step reads those failures anew, so a change also affects scripts already
 * made.
 */
#include "platform/Scripting.h"

#include <mutex>

#include "foundation/SharedInstance.h"

namespace pane {

namespace {
constexpr const char* restartApplication = "Cueflow";

std::mutex scriptingMutex;
struct ScriptingState {
    std::function<void(const RestartRequest&)> handler;
    Script::Failures failures;
};
ScriptingState& state() {
    static ScriptingState value;
    return value;
}
// Puts back the failures only; an installed restart handler stays.
const SharedStateReset failuresReset{[] { Script::setFailuresForTesting({}); }};

Script::Failures currentFailures() {
    std::lock_guard lock(scriptingMutex);
    return state().failures;
}
} // namespace

std::string Script::restartSource() {
    return std::string("tell application \"") + restartApplication + "\"\n    restart\nend tell";
}

std::unique_ptr<Script> Script::make(std::string source) {
    if (currentFailures().creation)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Script>(new Script(std::move(source)));
}

bool Script::compile(ScriptErrorInfo& error) {
    if (currentFailures().compilation) {
        error = "The script component is not available.";
        return false;
    }
    if (source_ != restartSource()) {
        error = "Only the restart request can be compiled.";
        return false;
    }
    compiled_ = true;
    return true;
}

bool Script::execute(ScriptErrorInfo& error) {
    if (!compiled_ || currentFailures().execution) {
        error = compiled_ ? "The application did not answer." : "The script is not compiled.";
        return false;
    }
    // The handler is copied under the lock and called once the lock is released. The mutex is not
    // recursive, so a handler that called setRestartHandler while it was held would deadlock.
    std::function<void(const RestartRequest&)> handler;
    {
        std::lock_guard lock(scriptingMutex);
        handler = state().handler;
    }
    if (!handler) {
        error = "No application receives the request.";
        return false;
    }
    handler(RestartRequest{restartApplication});
    return true;
}

void Script::setRestartHandler(std::function<void(const RestartRequest&)> handler) {
    std::lock_guard lock(scriptingMutex);
    state().handler = std::move(handler);
}

void Script::setFailuresForTesting(Failures failures) {
    std::lock_guard lock(scriptingMutex);
    state().failures = failures;
}

} // namespace pane
