/*
 * Decides, from plain pointer and screen values, whether a window hidden in the tray should pop
 * out at its screen edge or go back to the tray, and where it is placed. CheckPopOut relies on
 * PointerAtEdge, which widens the edge by PopOutMargin. The mouseInForm flag it returns becomes
 * true on a pop-out and false on a return to the tray; otherwise it is passed through unchanged.
 */
#include "config/PopOut.h"

#include <algorithm>

namespace tessaloom {

namespace {

// Right and bottom are exclusive, as in the work area.
bool Inside(const TPoint& point, const TRect& rect) {
    return point.x >= rect.left && point.x < rect.Right() && point.y >= rect.top && point.y < rect.Bottom();
}

} // namespace

int PopOutMargin(int monitorCount) { return monitorCount > 1 ? 10 : 0; }

bool PointerAtEdge(const TPopOutInput& input) {
    const int m = PopOutMargin(input.monitorCount);
    const TRect& area = input.workArea;
    const TPoint& p = input.pointer;
    switch (input.edge) {
        case TEdgePosition::epLeft:
            return p.x <= area.left + m;
        case TEdgePosition::epTop:
            return p.y <= area.top + m;
        case TEdgePosition::epRight:
            // With one monitor, this covers the last two columns; with more monitors, the band is
            // 12 columns wide.
            return p.x >= area.Right() - m - 2;
        case TEdgePosition::epBottom:
            // The bottom is exclusive: alone, "y >= bottom" is never reached by
            // a pointer when the work area ends where the screen does.
            return p.y >= area.Bottom() - std::max(m, 1);
    }
    return false;
}

TPopOutResult CheckPopOut(const TPopOutInput& input) {
    const bool atEdge = PointerAtEdge(input);
    // While the flag is set, there is no repeated pop-out, even with the pointer still at the
    // edge.
    if (atEdge && !input.mouseInForm) {
        return {TPopOutAction::BringUp, true,
                input.edge == TEdgePosition::epRight ? std::string_view("Triggering right edge popup")
                                                     : std::string_view()};
    }
    if (input.mouseInForm && !atEdge && !Inside(input.pointer, input.window)) {
        return {TPopOutAction::MinimizeToTray, false, {}};
    }
    return {TPopOutAction::None, input.mouseInForm, {}};
}

TPoint PopOutPosition(TEdgePosition edge, const TRect& workArea, int windowWidth, int windowHeight) {
    switch (edge) {
        case TEdgePosition::epLeft:
            return {workArea.left, workArea.top};
        case TEdgePosition::epTop:
            // For a work area at 0 with width 1920 and a 900-wide window, x = 960 - 450 = 510.
            return {workArea.left + workArea.width / 2 - windowWidth / 2, workArea.top};
        case TEdgePosition::epRight:
            return {workArea.Right() - windowWidth, workArea.top};
        case TEdgePosition::epBottom:
            return {workArea.left, workArea.Bottom() - windowHeight};
    }
    return {workArea.left, workArea.top};
}

} // namespace tessaloom
