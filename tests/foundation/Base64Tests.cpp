/*
 * Checks that base64 encoding and decoding undo each other on a table of byte strings, and that
 * malformed text is refused, not repaired.
 */
#include <gtest/gtest.h>

#include "foundation/Base64.h"

using namespace pane;

namespace {

struct Encoded {
    std::vector<std::uint8_t> bytes;
    std::string text;
};

class Base64Pairs : public ::testing::TestWithParam<Encoded> {};

TEST_P(Base64Pairs, EncodeAndDecodeAreInverses) {
    EXPECT_EQ(base64::encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(base64::decode(GetParam().text), GetParam().bytes);
}

// One, two and three bytes need two, one and no padding signs; FB FF yields both "+" and "/".
INSTANTIATE_TEST_SUITE_P(Table, Base64Pairs,
                         ::testing::Values(Encoded{{}, ""}, Encoded{{'f'}, "Zg=="},
                                           Encoded{{'f', 'o'}, "Zm8="}, Encoded{{'f', 'o', 'o'}, "Zm9v"},
                                           Encoded{{0x89, 'P', 'N', 'G', 0, 0xFF}, "iVBORwD/"},
                                           Encoded{{0xFB, 0xFF}, "+/8="}));

// Covers wrong or misplaced padding, foreign characters, a space and the URL alphabet's "-".
TEST(Base64, RefusesTextThatIsNotPaddedStandardBase64) {
    for (const std::string text : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm=v", "Zm9v!", "Zm9-", "Zm 9"})
        EXPECT_FALSE(base64::decode(text)) << text;
}

} // namespace
