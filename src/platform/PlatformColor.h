#pragma once
// The platform's named colours, as colour objects the views convert.

namespace pane {

enum class PlatformColor { clear, systemGray, systemRed, systemYellow, systemGreen, text };

} // namespace pane
