// Button styles, hover and the enabled state a view reads from its environment.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {

// Draws a ring while the pointer is over the button or it is held down, and
// only while it is enabled.
class RingButton final : public View {
public:
    explicit RingButton(ButtonStyleConfiguration styleConfiguration)
        : configuration(std::move(styleConfiguration)) {}
    Element body() override {
        // Pressed wins over hover, as a held button usually has the pointer over it too. At rest
        // the ring is still in the tree but clear, which lets the tests tell an idle button from a
        // disabled one that has no ring.
        const Color ring = configuration.isPressed ? Color::secondaryLabel
                           : isHovered.get()       ? Color::tertiaryLabel
                                                   : Color::clear;
        Element label = configuration.labelToStyle();
        if (environment().isEnabled)
            label.overlay(SystemImage("circle").foregroundColor(ring).identifier("ring"));
        // Hover is recorded even while the button is disabled; only the drawing depends on the
        // enabled state.
        return label.onHover([this](bool inside) { isHovered.set(inside); });
    }
    ButtonStyleConfiguration configuration;
    State<bool> isHovered{false};
};

class RingStyle final : public ButtonStyle {
public:
    // The first function makes the view, the second hands a new configuration to the one already
    // there. Replacing only the configuration keeps isHovered across renders. Both capture a copy,
    // since the reference need not outlive this call.
    Element makeBody(const ButtonStyleConfiguration& configuration) override {
        return Child<RingButton>(
            [configuration] { return std::make_shared<RingButton>(configuration); },
            [configuration](RingButton& button) { button.configuration = configuration; });
    }
};

// Disables the stack, not the button, so the ring can vanish only if the state passes down through
// the environment.
class PictureView final : public View {
public:
    Element body() override {
        return VStack({Button(Verbatim("Picture"), [this] { ++taps; })
                           .buttonStyle(std::make_shared<RingStyle>())
                           .identifier("picture")})
            .disabled(locked.get());
    }
    State<bool> locked{false};
    int taps = 0;
};

// Members are built in the order declared: the host needs the view, and the driver needs both the
// host and the scheduler. Keep that order when adding members.
struct ButtonStyleTest : ::testing::Test {
    TestScheduler scheduler;
    std::shared_ptr<PictureView> view = std::make_shared<PictureView>();
    ViewHost host{view};
    TestDriver ui{host, scheduler};

    // Clear means an enabled button at rest; no value means that no ring was found, or one without
    // a colour.
    std::optional<Color> ring() const {
        auto found = ui.screen().findIfAny(Role::image, "ring");
        return found ? found->color() : std::nullopt;
    }
};

} // namespace

// Traces clear, hover, pressed and back to hover, as the pointer never leaves. The final count of
// one belongs to the tap: holding down and letting go are not expected to run the action.
TEST_F(ButtonStyleTest, TheRingFollowsHoverAndPressWhileEnabled) {
    const auto picture = ui.identified("picture");
    EXPECT_EQ(ring(), Color::clear);
    ASSERT_TRUE(ui.hover(picture, true));
    EXPECT_EQ(ring(), Color::tertiaryLabel) << "the hover state survived the re-render";
    ASSERT_TRUE(ui.holdDown(picture));
    EXPECT_EQ(ring(), Color::secondaryLabel);
    ASSERT_TRUE(ui.letGo(picture));
    EXPECT_EQ(ring(), Color::tertiaryLabel);
    ASSERT_TRUE(ui.tap(picture));
    EXPECT_EQ(view->taps, 1);
}

// The button is still found while locked, so the refused tap comes from its disabled state and not
// from a failed lookup.
TEST_F(ButtonStyleTest, ADisabledButtonHasNoRingAndDoesNotAct) {
    view->locked.set(true);
    ui.settle();
    EXPECT_EQ(ring(), std::nullopt);
    EXPECT_FALSE(ui.tap(ui.identified("picture")));
    EXPECT_EQ(view->taps, 0);
}
