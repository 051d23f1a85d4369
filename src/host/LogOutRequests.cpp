/*
 * Sets a handler for sent events while the object lives and replaces it with an empty one at the
 * end. The handler only logs: aevt/rlgo as a log-out request, other events by class and ID.
 */
#include "host/LogOutRequests.h"

#include "foundation/Log.h"
#include "platform/InterApplicationEvents.h"

namespace pane {

LogOutRequests::LogOutRequests() {
    inter_application_events::setSentHandler([](const inter_application_events::SentEvent& event) {
        if (event.eventClass == "aevt" && event.eventID == "rlgo")
            logNotice("A log-out of the logged-in user was requested; the stand-in host logs nobody out.");
        else
            logNotice("The event " + event.eventClass + "/" + event.eventID +
                      " was sent; nothing receives it.");
    });
}

LogOutRequests::~LogOutRequests() {
    inter_application_events::setSentHandler({});
}

} // namespace pane
