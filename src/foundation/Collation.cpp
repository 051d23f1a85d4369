#include "foundation/Collation.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace pane {

namespace {
// Collators are not safe to share between threads; each thread keeps its own.
icu::Collator* threadCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale maps to a POSIX tailoring that orders by code point; the
        // root order is the sensible one there.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX" ||
            std::string_view(locale.getLanguage()).empty())
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made) {
            status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (made) {
            made->setStrength(icu::Collator::SECONDARY);
            made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
        return made;
    }();
    return collator.get();
}
} // namespace

ComparisonResult localizedStandardCompare(std::string_view a, std::string_view b) {
    auto* collator = threadCollator();
    if (!collator) {
        const int plain = a.compare(b);
        return plain < 0 ? ComparisonResult::orderedAscending
                         : (plain > 0 ? ComparisonResult::orderedDescending : ComparisonResult::orderedSame);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    switch (result) {
    case UCOL_LESS:
        return ComparisonResult::orderedAscending;
    case UCOL_GREATER:
        return ComparisonResult::orderedDescending;
    default:
        return ComparisonResult::orderedSame;
    }
}

std::string localizedSortKey(std::string_view text) {
    std::string key;
    appendLocalizedSortKey(text, key);
    return key;
}

std::size_t appendLocalizedSortKey(std::string_view text, std::string& keys) {
    const auto start = keys.size();
    auto* collator = threadCollator();
    if (!collator) {
        keys += text; // the plain comparison above is by bytes too
        return text.size();
    }
    const auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    auto room = std::max<std::size_t>(64, 4 * text.size());
    keys.resize(start + room);
    // The size it gives counts a closing zero byte, and is what it needs when the room is short.
    auto size = collator->getSortKey(unicode, reinterpret_cast<std::uint8_t*>(keys.data() + start),
                                     static_cast<int32_t>(room));
    if (static_cast<std::size_t>(size) > room) {
        room = static_cast<std::size_t>(size);
        keys.resize(start + room);
        size = collator->getSortKey(unicode, reinterpret_cast<std::uint8_t*>(keys.data() + start),
                                    static_cast<int32_t>(room));
    }
    const auto length = size > 0 ? static_cast<std::size_t>(size) - 1 : 0;
    keys.resize(start + length);
    return length;
}

} // namespace pane
