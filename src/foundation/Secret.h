#pragma once
// A secret text (a password): its buffer is overwritten when the value is dropped
// or replaced, and it has no stream or format support, so it cannot end up in a
// log line by accident. Read it with reveal() only where a service needs it.

#include <string>
#include <string_view>

namespace pane {

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string_view text) : text_(text) {}
    Secret(const Secret& other) : text_(other.text_) {}
    // Moves copy, then wipe the source, so no stray copy stays in its buffer.
    Secret(Secret&& other) noexcept : text_(other.text_) { other.wipe(); }
    Secret& operator=(const Secret& other) {
        if (this != &other) {
            wipe();
            text_ = other.text_;
        }
        return *this;
    }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            wipe();
            text_ = other.text_;
            other.wipe();
        }
        return *this;
    }
    ~Secret() { wipe(); }

    const std::string& reveal() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }
    friend bool operator==(const Secret& a, const Secret& b);

    // Overwrites and empties the buffer.
    void wipe() noexcept;

private:
    std::string text_;
};

} // namespace pane
