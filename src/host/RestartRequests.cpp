/*
 * Turns each restart request that scripts make into a journal entry and a log line. One
 * process-wide handler does this, set on construction and cleared on destruction.
 */
#include "host/RestartRequests.h"

#include "foundation/Log.h"
#include "platform/Machine.h"
#include "platform/Scripting.h"

namespace pane {

RestartRequests::RestartRequests(std::shared_ptr<Machine> machine) {
    // Weak, so the handler does not keep the machine alive; once it is gone, a request is still
    // logged but not journalled.
    Script::setRestartHandler([weak = std::weak_ptr<Machine>(machine)](const RestartRequest& request) {
        if (auto held = weak.lock())
            held->journal().append({"pane", "restartRequest", request.application, std::nullopt});
        logNotice("A restart of the computer was requested through " + request.application +
                  "; the stand-in host restarts nothing.");
    });
}

RestartRequests::~RestartRequests() {
    Script::setRestartHandler({});
}

} // namespace pane
