#include "config/WindowPlacement.h"

#include "common/Text.h"

#include <algorithm>
#include <charconv>

namespace tessaloom {

namespace {

int IntegerOr(std::string_view text, int fallback) {
    text = Trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return text.empty() || error != std::errc() || end != text.data() + text.size() ? fallback : value;
}

bool Is(std::string_view text, std::string_view word) { return SameText(text, word); }

// Enough of the window's top edge lies on a screen to grab and move it.
bool TopEdgeVisible(const TRect& window, const std::vector<TRect>& screens) {
    constexpr int kGrabWidth = 32;
    constexpr int kGrabHeight = 8;
    return std::any_of(screens.begin(), screens.end(), [&](const TRect& screen) {
        const int width = std::min(window.Right(), screen.Right()) - std::max(window.left, screen.left);
        const int height = std::min(window.top + kGrabHeight, screen.Bottom()) - std::max(window.top, screen.top);
        return width >= kGrabWidth && height >= kGrabHeight;
    });
}

TRect Centred(TRect window, const std::vector<TRect>& screens) {
    if (screens.empty()) return window;
    const TRect& screen = screens.front();
    window.left = screen.left + (screen.width - window.width) / 2;
    window.top = screen.top + (screen.height - window.height) / 2;
    return window;
}

} // namespace

TPlacement PlaceWindow(const TPlacementInput& input) {
    const TPlacementConfig& config = input.config;
    TRect window = input.current;
    if (Is(config.fullScreen, "true")) return {Centred(window, input.screens), TPlacementMode::Centred};

    const int margin = IntegerOr(config.appMargin, 30);
    window.width = IntegerOr(config.width, 900) + 2 * margin + input.frameWidth;
    window.height = IntegerOr(config.height, 500) + 2 * margin + input.frameHeight;
    const bool saveBounds = Is(config.saveUserWinPos, "true");
    if (saveBounds && Is(config.resizable, "true")) {
        // A size that cannot be a window's (a damaged value) is not taken.
        if (input.stored.width.value_or(0) > 0) window.width = *input.stored.width;
        if (input.stored.height.value_or(0) > 0) window.height = *input.stored.height;
    }

    if (Is(config.centerWin, "true")) return {Centred(window, input.screens), TPlacementMode::Centred};
    if (Is(config.saveUserWinPos, "false")) return {window, TPlacementMode::WindowManager};
    if (saveBounds && input.stored.left && input.stored.top) {
        TRect stored = window;
        stored.left = *input.stored.left;
        stored.top = *input.stored.top;
        // A screen unplugged since the last close must not leave the window
        // where no one can reach it.
        if (TopEdgeVisible(stored, input.screens)) return {stored, TPlacementMode::Stored};
    }
    return {Centred(window, input.screens), TPlacementMode::Centred};
}

} // namespace tessaloom
