// Small element makers: the pane's localized text and the status colours' names.

#include <gtest/gtest.h>

#include "ui/Elements.h"

using namespace pane::ui;

// Checks that localizedText builds a text node equal in text to the one from Text, marked as
// localized and carrying its key and comment, and that colorName spells two colours as their
// enumerators are spelled.
TEST(Elements, ALocalizedTextIsTheTextOfItsKeyWithItsComment) {
    auto made = localizedText("Mersign", "Section title.");
    auto text = Text("Mersign", "Section title.");
    EXPECT_EQ(made.node().role, Role::text);
    EXPECT_TRUE(made.node().localizedText);
    EXPECT_EQ(made.node().text, text.node().text);
    EXPECT_EQ(made.node().key, "Mersign");
    EXPECT_EQ(made.node().comment, "Section title.");
}

TEST(Elements, TheStatusColoursHaveTheirNames) {
    EXPECT_STREQ(colorName(Color::yellow), "yellow");
    EXPECT_STREQ(colorName(Color::quaternaryLabel), "quaternaryLabel");
}
