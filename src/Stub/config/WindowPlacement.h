#pragma once
// Where the main window first appears and how large it is, from the
// configuration and the bounds stored at the last close. Plain values in and
// out, so the window layer only applies the result.

#include "config/UserSettings.h"

#include <vector>

namespace tessaloom {

struct TRect {
    int left = 0, top = 0, width = 0, height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const TRect&) const = default;
};

// The configuration fields placement reads, as their text.
struct TPlacementConfig {
    std::string fullScreen{};     // "true": only centred
    std::string resizable{};      // "true" with saveUserWinPos "true": the stored size is used
    std::string saveUserWinPos{}; // "true": stored bounds used; "false": the window manager places it
    std::string centerWin{};      // "true": always centred
    std::string width = "900";    // client width without the margins
    std::string height = "500";   // client height without the margins
    std::string appMargin = "30";
};

enum class TPlacementMode {
    Centred,       // centred on the primary screen's work area
    WindowManager, // the window manager chooses the position
    Stored,        // at `bounds`' left and top
};

struct TPlacement {
    // Outer bounds; in the WindowManager mode left and top are the current
    // ones and only a hint.
    TRect bounds;
    TPlacementMode mode = TPlacementMode::Centred;
};

struct TPlacementInput {
    TPlacementConfig config;
    TStoredBounds stored;
    // The window's outer bounds before placement.
    TRect current;
    // What the frame adds to the client area: outer minus client size.
    int frameWidth = 0;
    int frameHeight = 0;
    // The work areas of the screens; the first is the primary one.
    std::vector<TRect> screens;
};

// The window's size: the client area from `width` and `height` (900 and 500
// when they do not parse) plus twice `appMargin` (30), plus the frame; when
// the window is resizable and saveUserWinPos is "true", the stored width and
// height instead. Its position: centred when fullScreen or centerWin is
// "true"; left to the window manager when saveUserWinPos is "false"; the
// stored left and top when saveUserWinPos is "true" and they put the window's
// top edge on a screen; centred otherwise. All comparisons ignore case.
TPlacement PlaceWindow(const TPlacementInput& input);

} // namespace tessaloom
