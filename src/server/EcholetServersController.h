#pragma once
// The search for directory servers on the local network. A least form: the
// search finds nothing yet.

#include "foundation/SharedInstance.h"

namespace pane {

class EcholetServersController : public SharedInstance<EcholetServersController> {
public:
    EcholetServersController(const EcholetServersController&) = delete;
    EcholetServersController& operator=(const EcholetServersController&) = delete;

    void startBrowsing() {}
    void stopBrowsing() {}

private:
    friend SharedInstance<EcholetServersController>;
    EcholetServersController() = default;
};

} // namespace pane
