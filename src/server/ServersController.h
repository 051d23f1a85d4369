#pragma once
// The directory-servers controller; so far its single instance and the start of
// its updating, which the root view asks for each time the login options show.

#include "foundation/SharedInstance.h"

namespace pane {

class ServersController : public SharedInstance<ServersController> {
public:
    ServersController(const ServersController&) = delete;
    ServersController& operator=(const ServersController&) = delete;

    // Stops any earlier updating and starts anew (main queue).
    void startUpdating();
    // How often updating was started.
    int updateStarts() const { return updateStarts_; }

private:
    friend SharedInstance<ServersController>;
    ServersController() = default;
    int updateStarts_ = 0;
};

} // namespace pane
