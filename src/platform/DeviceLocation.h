#pragma once
// The device-location service's release of a user about to be removed: a user
// the machine marks must be released in the service's sheet over a window; any
// other passes at once. The answer comes on a global queue, never on the main one.

#include <functional>
#include <optional>
#include <string>

#include "platform/PlatformError.h"
#include "platform/PlatformWindow.h"

namespace pane {

namespace device_location_status {
inline constexpr int canceled = 5301;
inline constexpr int noSheet = 5302;
} // namespace device_location_status

// Shows the release sheet; the platform-sheets library installs the program's.
class DeviceLocationPresenter {
public:
    virtual ~DeviceLocationPresenter() = default;
    // `answer(true)`: released; false: cancelled.
    virtual void present(int windowNumber, const std::string& userName, std::function<void(bool)> answer) = 0;

    static DeviceLocationPresenter* current();
    static void install(DeviceLocationPresenter* presenter);
};

namespace device_location {
bool isMarked(const std::string& guid);
void releaseRemovedUser(const std::string& guid, const PlatformWindow& window,
                        std::function<void(std::optional<PlatformError>)> callback);
} // namespace device_location

} // namespace pane
