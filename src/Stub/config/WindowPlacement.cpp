#include "config/WindowPlacement.h"

#include "common/Text.h"
#include "config/StartUpValues.h"

#include <algorithm>

namespace tessaloom {

namespace {

int IntegerOr(std::string_view text, int fallback) { return ParseInteger(text).value_or(fallback); }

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
    if (IsTrue(config.fullScreen)) return {Centred(window, input.screens), TPlacementMode::Centred};

    const int margin = IntegerOr(config.appMargin, 30);
    window.width = IntegerOr(config.width, 900) + 2 * margin + input.frameWidth;
    window.height = IntegerOr(config.height, 500) + 2 * margin + input.frameHeight;
    const bool saveBounds = IsTrue(config.saveUserWinPos);
    if (saveBounds && IsTrue(config.resizable)) {
        // A size that cannot be a window's (a damaged value) is not taken.
        if (input.stored.width.value_or(0) > 0) window.width = *input.stored.width;
        if (input.stored.height.value_or(0) > 0) window.height = *input.stored.height;
    }

    if (IsTrue(config.centerWin)) return {Centred(window, input.screens), TPlacementMode::Centred};
    if (IsFalse(config.saveUserWinPos)) return {window, TPlacementMode::WindowManager};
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
