#pragma once
// The system beep's stand-in: counted, and told to whoever listens (the
// window flashes).

#include <functional>

namespace pane {

struct SystemSound {
    static void beep();
    static int beepCount();
    static void setBeepListener(std::function<void()> listener);
};

} // namespace pane
