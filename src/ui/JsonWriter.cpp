/*
 * Appends JSON text straight to the caller's string, one token at a time. Names and values pass
 * through separate(), which uses a stack of flags, one per open object or array, to decide whether
 * a comma is due. Strings go through appendJsonString(), which escapes them and replaces bytes
 * that are not valid UTF-8. Callers must keep the order right: a value after a key, and one
 * matching end call per begin.
 */
#include "ui/JsonWriter.h"

#include <cmath>

#include <fmt/format.h>

namespace pane::ui {

namespace {

// The length of the UTF-8 sequence at `text[i]`, or 0 when it is not one.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned minimum = 0;
    // C0, C1 and F5 to FF never occur in valid UTF-8, so they fall through to the 0 result.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    // Keeps the lead byte's payload bits; E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    unsigned code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // Rejects overlong forms (E0 80 80 would decode to 0), values past U+10FFFF, and surrogates,
    // which UTF-8 may not encode.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const auto length = sequenceLength(text, i)) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                // Only one byte is skipped, so a valid character right after a bad byte is still
                // read.
                out += "\xEF\xBF\xBD";
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
                out += fmt::format("\\u{:04x}", c);
            else
                out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

void JsonWriter::separate() {
    // key() has already placed this member's comma, so its value adds none.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}
JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    first_.pop_back();
    return *this;
}
JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}
JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    first_.pop_back();
    return *this;
}
JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    appendJsonString(out_, name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}
JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    appendJsonString(out_, text);
    return *this;
}
JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}
JsonWriter& JsonWriter::value(double number) {
    separate();
    // JSON has no NaN or infinity, so both are written as null.
    if (std::isfinite(number))
        out_ += fmt::format("{}", number);
    else
        out_ += "null";
    return *this;
}
JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    out_ += fmt::format("{}", number);
    return *this;
}
JsonWriter& JsonWriter::value(std::uint64_t number) {
    separate();
    out_ += fmt::format("{}", number);
    return *this;
}
JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}
JsonWriter& JsonWriter::raw(std::string_view json, bool members) {
    if (members) {
        // Empty members must not reach separate(): it would leave a stray comma or clear the flag
        // for the first member.
        if (json.empty())
            return *this;
        separate();
    } else {
        separate();
    }
    out_.append(json);
    return *this;
}

} // namespace pane::ui
