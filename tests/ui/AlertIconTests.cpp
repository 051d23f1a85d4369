// An alert's icon: drawn by the window beside the title, after the message and
// buttons in the tree so that their places do not move.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/JsonRenderer.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

#include <nlohmann/json.hpp>

using namespace pane;
using namespace pane::ui;

namespace {

// The pixel size is stated beside the data, not read from it. The tests look at the name and at
// the data URL in the JSON.
ImageContent picture() {
    ImageContent image;
    image.name = "Picture";
    image.data = std::make_shared<const std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    image.width = image.height = 64;
    return image;
}

// Declares two alerts on one form, each bound to its own state. The icon call sits between them,
// because it applies to the alert declared just before it; moving it below the second would give
// the icon to "Unrelated".
class Confirming final : public View {
public:
    explicit Confirming(bool withIcon) : withIcon_(withIcon) {}
    Element body() override {
        auto form = Form({Button(Verbatim("Ask"), [this] { asking = true; })});
        std::vector<AlertButton> buttons;
        buttons.emplace_back(Verbatim("Go"));
        buttons.emplace_back(Verbatim("Cancel"), ButtonRole::cancel);
        form.alert("Sure?", bind(asking), std::move(buttons), std::string("It cannot be undone."));
        if (withIcon_)
            form.alertIcon(picture());
        return form.alert("Unrelated", bind(other));
    }
    // Public so that a test can present an alert directly, without a button for it.
    State<bool> asking{false};
    State<bool> other{false};

private:
    bool withIcon_;
};

// Copies the paths as strings, so they remain usable after the host that produced the tree is
// gone.
std::vector<std::string> childPaths(const Found& alert) {
    std::vector<std::string> paths;
    for (const auto& child : alert.node().children)
        paths.push_back(child->path);
    return paths;
}

TEST(AlertIcon, TheIconComesAfterTheMessageAndButtonsWhichKeepTheirPlaces) {
    TestScheduler scheduler;
    std::vector<std::string> plain, withIcon;
    // Runs without the icon first and then with it, each time in a new host, so the two trees
    // differ by the icon alone.
    for (const bool icon : {false, true}) {
        ViewHost host(std::make_shared<Confirming>(icon));
        TestDriver ui(host, scheduler);
        ASSERT_TRUE(ui.tap("Ask"));
        ASSERT_TRUE(ui.alertShown());
        EXPECT_EQ(ui.alert().message(), "It cannot be undone.");
        EXPECT_EQ(ui.alert().buttons(), (std::vector<std::string>{"Go", "Cancel"}));
        (icon ? withIcon : plain) = childPaths(ui.alert());
        if (icon) {
            // The search starts at the alert's own node, so an image elsewhere in the window
            // cannot satisfy it.
            const auto shown = Scope({ui.alert().ref()}).identified("alert-icon");
            ASSERT_TRUE(shown.node().image);
            EXPECT_EQ(shown.node().image->name, "Picture");
            EXPECT_NE(toJson(*ui.alert().ref()).dump().find("data:image/png;base64,"), std::string::npos);
        } else {
            EXPECT_FALSE(Scope({ui.alert().ref()}).findIfAny(Role::image, "alert-icon"));
        }
    }
    // Must stop the test on failure: it guarantees at least one path, without which end() - 1
    // below would be invalid. With n paths in the plain alert, the first n of n + 1 have to match,
    // which puts the icon last.
    ASSERT_EQ(withIcon.size(), plain.size() + 1);
    EXPECT_EQ(std::vector<std::string>(withIcon.begin(), withIcon.end() - 1), plain);
}

TEST(AlertIcon, TheIconGoesToTheAlertDeclaredBeforeIt) {
    TestScheduler scheduler;
    auto view = std::make_shared<Confirming>(true);
    ViewHost host(view);
    TestDriver ui(host, scheduler);
    // Set from outside the interface, with no tap to process it, so settle() has to run before the
    // alert is looked up.
    view->other = true;
    ui.settle();
    ASSERT_TRUE(ui.alertShown());
    EXPECT_EQ(ui.alert().title(), "Unrelated");
    EXPECT_FALSE(Scope({ui.alert().ref()}).findIfAny(Role::image, "alert-icon"));
}

} // namespace
