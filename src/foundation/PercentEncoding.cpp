/*
 * Decodes percent escapes in one pass, checking the finished bytes as a whole because one
 * character may span several escapes, as in "%C3%A9".
 */
#include "foundation/PercentEncoding.h"

#include "foundation/HexDigit.h"
#include "foundation/UTF8.h"

namespace pane {

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4", i is 1 and 3 >= 3, so the result is
        // none.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isValidUTF8(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size())))
        return std::nullopt;
    return out;
}

} // namespace pane
