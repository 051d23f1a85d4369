#pragma once
// The picture of an account as the views show it: a platform image plus how it
// is resized. Two view images are equal when they show the same platform image
// object in the same way.

#include <cstdint>
#include <memory>

#include "platform/PlatformImage.h"

namespace pane {

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

class ViewImage {
public:
    enum class ResizingMode : std::uint8_t { stretch, tile };

    explicit ViewImage(PlatformImageRef source) : source_(std::move(source)) {}

    ViewImage resizable(EdgeInsets capInsets = {}, ResizingMode mode = ResizingMode::stretch) const {
        ViewImage made = *this;
        made.resizable_ = true;
        made.capInsets_ = capInsets;
        made.resizingMode_ = mode;
        return made;
    }

    const PlatformImageRef& source() const { return source_; }
    bool isResizable() const { return resizable_; }
    const EdgeInsets& capInsets() const { return capInsets_; }
    ResizingMode resizingMode() const { return resizingMode_; }

    friend bool operator==(const ViewImage&, const ViewImage&) = default;

private:
    PlatformImageRef source_;
    bool resizable_ = false;
    EdgeInsets capInsets_;
    ResizingMode resizingMode_ = ResizingMode::stretch;
};

} // namespace pane
