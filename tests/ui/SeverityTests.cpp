// Critical alerts, determinate rings, transparent nodes and borderless buttons,
// as the tree, the driver and the page's payload carry them.

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/JsonRenderer.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {

// Both alerts hang on the same form, and the severity follows the second one. The position in the
// chain matters: the tests expect it on the critical alert and nothing on the plain one, so moving
// the call changes which alert gets it.
class TwoAlerts final : public View {
public:
    Element body() override {
        return Form({Button(Verbatim("Plain"), [this] { plain.set(true); }),
                     Button(Verbatim("Critical"), [this] { critical.set(true); }),
                     CircularProgressView(0.35).identifier("ring"),
                     ProgressView().opacity(0).identifier("spinner"),
                     Button(Verbatim("Stop"), [] {}).buttonStyleBorderless().identifier("stop")})
            .alert("Plain question.", bind(plain))
            .alert("Critical question.", bind(critical))
            .dialogSeverity(AlertSeverity::critical);
    }
    State<bool> plain{false};
    State<bool> critical{false};
};

class SeverityTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_shared<TwoAlerts>();
        host = std::make_unique<ViewHost>(view);
        ui = std::make_unique<TestDriver>(*host, scheduler);
    }
    // Declared first and so destroyed last: the driver, which is given the scheduler, goes before
    // it, and so do the host and the view.
    TestScheduler scheduler;
    std::shared_ptr<TwoAlerts> view;
    std::unique_ptr<ViewHost> host;
    std::unique_ptr<TestDriver> ui;
};

TEST_F(SeverityTest, OnlyTheAlertGivenTheSeverityIsCritical) {
    ui->tap("Plain");
    EXPECT_EQ(ui->alert().layout("severity"), "");
    // The first alert is dismissed before the second is raised, so that alert() below can mean
    // just the critical one.
    ui->pressAlertButton("OK");
    ui->tap("Critical");
    ASSERT_EQ(ui->alert().title(), "Critical question.");
    EXPECT_EQ(ui->alert().layout("severity"), "critical");
    EXPECT_EQ(toJson(*host->frontmost())["layout"]["severity"], "critical");
}

TEST_F(SeverityTest, ARingCarriesItsFractionAndATransparentNodeStaysInTheTree) {
    const auto ring = ui->identified("ring");
    EXPECT_EQ(ring.node().style, "circular");
    // Exact comparison of doubles is fine here, since 0.35 is expected to be carried through
    // without any arithmetic.
    EXPECT_EQ(ring.node().progressValue, 0.35);
    EXPECT_EQ(toJson(ring.node())["progress"], 0.35);
    const auto spinner = ui->identified("spinner");
    EXPECT_EQ(spinner.layout("opacity"), "0");
    // A progress view made without a fraction has no value at all, which keeps it distinct from a
    // ring standing at 0.
    EXPECT_FALSE(spinner.node().progressValue.has_value());
    EXPECT_EQ(ui->identified("stop").layout("buttonStyle"), "borderless");
    EXPECT_TRUE(ui->tap(ui->identified("stop"))) << "a borderless button still acts";
}

TEST(Severity, ASeverityWithoutAPresentationChangesNothing) {
    // A severity belongs to a presentation such as an alert. This text has none, so there is
    // nothing to mark, and the call must not create one.
    Element text = Verbatim("alone").dialogSeverity(AlertSeverity::critical);
    EXPECT_TRUE(text.node().presentations.empty());
}

} // namespace
