/*
 * Turns bytes into padded base64 text and back, three bytes to four characters through a 24-bit
 * chunk. Decoding checks each character as it goes and gives none at the first bad one; the count
 * of padding signs then decides how many bytes the last group yields. Empty input gives empty
 * output both ways.
 */
#include "foundation/Base64.h"

#include <string_view>

namespace pane::base64 {

namespace {
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of one character of a four-character group; none for a bad one.
// Padding may only end the last group, in its last two places.
std::optional<std::uint32_t> sextet(const std::string& text, std::size_t at, int& padding) {
    const char c = text[at];
    // decode() has already made the length a multiple of four, so these tests accept "=" just in
    // the last two characters of the text.
    if (c == '=' && at + 4 >= text.size() && at % 4 >= 2) {
        ++padding;
        return 0;
    }
    // Nothing but padding may follow padding: "QQ=A" fails here.
    if (padding > 0)
        return std::nullopt;
    const auto found = alphabet.find(c);
    if (found == std::string_view::npos)
        return std::nullopt;
    return static_cast<std::uint32_t>(found);
}
} // namespace

std::string encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes count as zero bits: the single byte 77 gives the values 19 and 16, hence
        // "TQ==".
        const std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) |
                                    (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0);
        out += alphabet[(chunk >> 18) & 63];
        out += alphabet[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode(const std::string& text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    int padding = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t chunk = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const auto value = sextet(text, i + j, padding);
            if (!value)
                return std::nullopt;
            chunk = (chunk << 6) | *value;
        }
        // The low bits under the padding are dropped, so "TQ==" and "TR==" both give the byte 77.
        out.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2)
            out.push_back(static_cast<std::uint8_t>(chunk >> 8));
        if (padding < 1)
            out.push_back(static_cast<std::uint8_t>(chunk));
    }
    return out;
}

} // namespace pane::base64
