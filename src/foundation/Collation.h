#pragma once
// The localized standard comparison: locale-aware, case ignored, digit runs
// compared by value ("user2" before "user10").

#include <string>
#include <string_view>

namespace pane {

enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

ComparisonResult localizedStandardCompare(std::string_view a, std::string_view b);

// Bytes that compare (as unsigned bytes) the way the localized standard
// comparison compares the texts: for sorting many texts, each made once.
std::string localizedSortKey(std::string_view text);
// The same key written at the end of `keys` (many keys in one buffer); its length.
std::size_t appendLocalizedSortKey(std::string_view text, std::string& keys);

inline bool localizedStandardLess(std::string_view a, std::string_view b) {
    return localizedStandardCompare(a, b) == ComparisonResult::orderedAscending;
}

} // namespace pane
