#pragma once
// The device-location service's sheet for a user about to be removed: it asks
// to release the user's devices, over the window the service names. Installs
// itself as the device-location presenter while it lives.

#include "platform/DeviceLocation.h"

namespace pane {

class DeviceLocationSheet final : public DeviceLocationPresenter {
public:
    DeviceLocationSheet();
    ~DeviceLocationSheet() override;

    void present(int windowNumber, const std::string& userName, std::function<void(bool)> answer) override;
};

} // namespace pane
