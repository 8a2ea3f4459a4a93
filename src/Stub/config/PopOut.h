#pragma once
// The pop-out edge: a window hidden in the tray comes back when the pointer
// touches one edge of the primary screen, and goes back to the tray once the
// pointer has left both the edge and the window. Plain values in and out, so
// the window layer only reads the pointer and the screens and applies the
// answer on its timer tick.

#include "config/UserSettings.h"
#include "config/WindowPlacement.h"

#include <string_view>

namespace tessaloom {

struct TPoint {
    int x = 0, y = 0;
    bool operator==(const TPoint&) const = default;
};

enum class TPopOutAction {
    None,
    BringUp,        // show and raise the window (it may already be visible)
    MinimizeToTray, // the window shell's minimise-to-tray step
};

struct TPopOutInput {
    TPoint pointer;
    TRect workArea; // the primary screen's; right and bottom are exclusive
    int monitorCount = 1;
    TEdgePosition edge = TEdgePosition::epTop;
    TRect window; // the window's outer bounds
    bool mouseInForm = false;
};

struct TPopOutResult {
    TPopOutAction action = TPopOutAction::None;
    bool mouseInForm = false;
    // The debug line to send before acting; empty when there is none.
    std::string_view debugLine;
    bool operator==(const TPopOutResult&) const = default;
};

// How far from the edge the pointer counts as at it: with more than one
// monitor the edge is shared with a neighbour and the pointer passes over
// it, so it gets a band of 10 pixels; alone it is the outermost pixels.
int PopOutMargin(int monitorCount);

// True when the pointer is at the edge, by the margins above. The right
// edge has two extra pixels; the bottom edge counts at least the last pixel
// row, which a pointer on a screen without a bottom panel can reach.
bool PointerAtEdge(const TPopOutInput& input);

// One timer tick of the pop-out check.
TPopOutResult CheckPopOut(const TPopOutInput& input);

// Where a window popping out is put: its top-left corner against its edge of
// the primary screen's work area (centred along the top edge).
TPoint PopOutPosition(TEdgePosition edge, const TRect& workArea, int windowWidth, int windowHeight);

} // namespace tessaloom
