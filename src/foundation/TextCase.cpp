#include "foundation/TextCase.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace pane {

std::string lowercased(std::string_view text) {
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale: the mapping must not change with the person's language.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace pane
