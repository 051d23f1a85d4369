#pragma once
// A window that platform sheets and prompts attach to; the toolkit's windows
// are these.

namespace pane {

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual int windowNumber() const = 0;
};

} // namespace pane
