// The key state the window reports with each action.

#include <gtest/gtest.h>

#include "platform/KeyState.h"

namespace pane {
namespace {

TEST(KeyState, TheLeftOptionKeyIsToldApartFromTheRight) {
    struct Case {
        std::vector<std::string> held;
        bool left;
        bool right;
    };
    const Case cases[] = {{{}, false, false},
                          {{"AltLeft"}, true, false},
                          {{"AltRight"}, false, true},
                          {{"AltLeft", "AltRight", "ShiftLeft"}, true, true}};
    for (const auto& c : cases) {
        // A name that keyCodeNamed doesn't know adds no code, so a row expecting true would then
        // fail.
        std::vector<std::uint16_t> codes;
        for (const auto& name : c.held)
            if (const auto code = key_state::keyCodeNamed(name))
                codes.push_back(*code);
        // Each call must replace the held set, not add to it: row three expects the left key up
        // right after row two held it.
        key_state::setHeldKeys(codes);
        EXPECT_EQ(key_state::isKeyDown(0x3A), c.left);
        EXPECT_EQ(key_state::isKeyDown(key_state::rightOption), c.right);
    }
    // The held keys outlive this test, so release them.
    key_state::setHeldKeys({});
}

} // namespace
} // namespace pane
