#pragma once
// A streaming JSON writer: appends to one string as it goes, so the window's
// payloads are written without building a document first.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pane::ui {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}
    // Writes an object's members only (no braces), to be placed in an object later.
    struct Members {};
    JsonWriter(std::string& out, Members) : out_(out), first_{true} {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // An object member's name; the value follows.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(double number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& null();
    // Text that is already JSON (one value, or an object's members when `members`).
    JsonWriter& raw(std::string_view json, bool members = false);

    template <typename T> JsonWriter& member(std::string_view name, const T& v) { return key(name).value(v); }

private:
    void separate();

    std::string& out_;
    std::vector<bool> first_; // per open object or array: nothing written in it yet
    bool afterKey_ = false;
};

// `text` as a JSON string (quoted); bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

} // namespace pane::ui
