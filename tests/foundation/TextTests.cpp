/*
 * Checks the text helpers: collation and its sort keys, byte counts, UUID text, localized strings
 * with one argument, and log records. One table of pairs drives two collation tests, so the direct
 * comparison and the byte order of the sort keys must both give the same expected result. The
 * other tests stand alone and compare results for fixed inputs, apart from the random UUIDs.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/ByteCount.h"
#include "foundation/Collation.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/UUID.h"

using namespace pane;

// `expected` is the place of `a` relative to `b`: orderedAscending means that `a` sorts first.
struct CollationCase {
    const char* a;
    const char* b;
    ComparisonResult expected;
};

class CollationTest : public ::testing::TestWithParam<CollationCase> {};

TEST_P(CollationTest, OrdersLikeTheStandardComparison) {
    const auto& c = GetParam();
    EXPECT_EQ(localizedStandardCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_P(CollationTest, SortKeysCompareAsTheTextsDo) {
    const auto& c = GetParam();
    // Only the sign of compare() has a meaning, so it is turned into a ComparisonResult before the
    // check.
    const int bytes = localizedSortKey(c.a).compare(localizedSortKey(c.b));
    const auto result = bytes < 0   ? ComparisonResult::orderedAscending
                        : bytes > 0 ? ComparisonResult::orderedDescending
                                    : ComparisonResult::orderedSame;
    EXPECT_EQ(result, c.expected) << c.a << " vs " << c.b;
}

// Digit runs compare as numbers: user2 comes before user10 because 2 < 10, although the character
// 1 sorts before 2. Case does not count, so Ana equals ana. An accent only breaks a tie: emile <
// Émile, yet Émile < emilf, because the last letter weighs more. The tests are named by index
// because the texts hold characters a test name may not contain.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CollationTest,
    ::testing::Values(CollationCase{"user2", "user10", ComparisonResult::orderedAscending},
                      CollationCase{"user10", "user2", ComparisonResult::orderedDescending},
                      CollationCase{"Ana", "ana", ComparisonResult::orderedSame},
                      CollationCase{"ana", "Ben", ComparisonResult::orderedAscending},
                      CollationCase{"emile", "Émile", ComparisonResult::orderedAscending},
                      CollationCase{"Émile", "emilf", ComparisonResult::orderedAscending},
                      CollationCase{"Sam Lee", "Sam Lee", ComparisonResult::orderedSame},
                      CollationCase{"", "a", ComparisonResult::orderedAscending},
                      CollationCase{"zoë", "Zoe", ComparisonResult::orderedDescending},
                      CollationCase{"Marie-Françoise Élisabeth de la Fontaine-Ødegaard 2",
                                    "marie-françoise élisabeth de la fontaine-ødegaard 10",
                                    ComparisonResult::orderedAscending}),
    [](const auto& test) { return "pair" + std::to_string(test.index); });

// Many keys side by side in one buffer, each where it was written, and ordered
// as their texts are.
TEST(SortKeys, KeysWrittenIntoOneBufferKeepTheirPlaceAndOrder) {
    const std::vector<std::string> texts{"user10", "", "Émile", "user2",
                                         "Marie-Françoise Élisabeth de la Fontaine-Ødegaard 2"};
    // Starts with four bytes already in it, so the first key begins at offset 4 and an append that
    // overwrote the buffer would show.
    std::string buffer = "kept";
    // Offset and length of each key. Pointers into the buffer would break when it grows and moves
    // its bytes.
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const auto& text : texts) {
        const auto start = buffer.size();
        // The start is read before the call, which returns the number of bytes it appended; the
        // next line checks that against the buffer's new size.
        places.emplace_back(start, appendLocalizedSortKey(text, buffer));
        EXPECT_EQ(buffer.size(), start + places.back().second) << text;
    }
    EXPECT_TRUE(buffer.starts_with("kept"));
    const auto key = [&](std::size_t i) { return buffer.substr(places[i].first, places[i].second); };
    EXPECT_LT(key(3), key(0)) << "user2 before user10";
    EXPECT_LT(key(1), key(2)) << "the empty text first";
    // A key written after others is byte for byte the key made alone.
    EXPECT_EQ(key(4), localizedSortKey(texts[4]));
}

TEST(ByteCount, FileStyleDecimalUnits) {
    EXPECT_EQ(formatByteCount(0), "Zero KB");
    EXPECT_EQ(formatByteCount(1), "1 byte");
    EXPECT_EQ(formatByteCount(999), "999 bytes");
    // Kilobytes are shown without decimals, so 1.5 rounds up to 2.
    EXPECT_EQ(formatByteCount(1500), "2 KB");
    EXPECT_EQ(formatByteCount(999'499), "999 KB");
    // 999.6 KB would round to 1000 KB, so the count moves up to the next unit; 999'499 above still
    // rounds down to 999 KB.
    EXPECT_EQ(formatByteCount(999'600), "1 MB");
    EXPECT_EQ(formatByteCount(1'500'000), "1.5 MB");
    EXPECT_EQ(formatByteCount(1'500'000'000), "1.5 GB");
    // Gigabytes keep up to two decimals, so 1.234 becomes 1.23, while 1.5 above gets no trailing
    // zero.
    EXPECT_EQ(formatByteCount(1'234'000'000), "1.23 GB");
    EXPECT_EQ(formatByteCount(2'000'000'000'000), "2 TB");
}

TEST(UUIDText, ParsesEitherCaseAndPrintsUpperCase) {
    auto uuid = UUID::parse("a240b7a0-3e87-46e9-aae9-a04ca7fff7ad");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->string(), "A240B7A0-3E87-46E9-AAE9-A04CA7FFF7AD");
    EXPECT_EQ(UUID::parse(uuid->string()), uuid);
    // After the empty and the plain wrong text, each differs from a good UUID in one place: a
    // digit short at the end, an X for the first hyphen, and a G, which is no hexadecimal digit.
    for (const char* bad : {"", "not-a-uuid", "A240B7A0-3E87-46E9-AAE9-A04CA7FFF7A",
                            "A240B7A0X3E87-46E9-AAE9-A04CA7FFF7AD", "G240B7A0-3E87-46E9-AAE9-A04CA7FFF7AD"})
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    EXPECT_NE(UUID::random(), UUID::random());
}

TEST(Localized, FallsBackToTheKeyAndFormatsOneArgument) {
    EXPECT_EQ(localized("Add User…", "Button label."), "Add User…");
    EXPECT_EQ(localizedFormat("editing user name to %@", "Undo action name.", "Ana"),
              "editing user name to Ana");
    // The argument is text even where the format says %d; a format without a placeholder comes
    // back unchanged and the argument is dropped.
    EXPECT_EQ(formatOne("%d users", "3"), "3 users");
    EXPECT_EQ(formatOne("no argument", "x"), "no argument");
}

TEST(Log, RecordsCarryTheCallersPlace) {
    CapturingLogSink sink;
    // The expected line is worked out as one less than the line below, so nothing may be put
    // between the two.
    logError("Could not find the current user.");
    const int line = __LINE__ - 1;
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message, "Could not find the current user.");
    EXPECT_EQ(records[0].line, static_cast<unsigned>(line));
    EXPECT_NE(records[0].file.find("TextTests.cpp"), std::string::npos);
    // GoogleTest compiles the body of a TEST into a method named TestBody, which is the function
    // that made the call.
    EXPECT_NE(records[0].function.find("TestBody"), std::string::npos);
    EXPECT_TRUE(sink.contains(LogLevel::error, "current user"));
    EXPECT_FALSE(sink.contains(LogLevel::debug, "current user"));
}
