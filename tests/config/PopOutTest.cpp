// The pop-out check and placement as plain values: the margins at each edge,
// one and two monitors, and the bookkeeping of the pointer being in the window.

#include "config/PopOut.h"

#include <gtest/gtest.h>

namespace tessaloom {
namespace {

constexpr TRect kWorkArea{.left = 0, .top = 0, .width = 1920, .height = 1040};
// A work area that does not start at the screen's corner (panels at the top and left).
constexpr TRect kInsetArea{.left = 48, .top = 27, .width = 1872, .height = 1053};
// The window popped out at the right edge.
constexpr TRect kWindow{.left = 1520, .top = 0, .width = 400, .height = 300};

TEST(PopOutTest, EachEdgeTriggersExactlyAtItsMargin) {
    using enum TEdgePosition;
    const struct {
        TEdgePosition edge;
        TRect area;
        int monitors;
        TPoint atEdge;  // the innermost point that counts as at the edge
        TPoint justOff; // one pixel further in
    } cases[] = {
        {epRight, kWorkArea, 2, {1908, 500}, {1907, 500}}, // 12 pixels in from the right edge
        {epRight, kWorkArea, 1, {1918, 500}, {1917, 500}}, // 2 pixels
        {epLeft, kWorkArea, 1, {0, 500}, {1, 500}},
        {epLeft, kWorkArea, 2, {10, 500}, {11, 500}},
        {epLeft, kInsetArea, 1, {48, 500}, {49, 500}},
        {epTop, kWorkArea, 1, {900, 0}, {900, 1}},
        {epTop, kWorkArea, 3, {900, 10}, {900, 11}},
        {epTop, kInsetArea, 1, {900, 27}, {900, 28}},
        {epBottom, kWorkArea, 2, {900, 1030}, {900, 1029}},
        // Alone, the last pixel row: the pointer cannot go below the screen.
        {epBottom, kWorkArea, 1, {900, 1039}, {900, 1038}},
        {epBottom, kInsetArea, 1, {900, 1079}, {900, 1078}},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(EdgeName(c.edge)) + " monitors " + std::to_string(c.monitors) + " x " +
                                  std::to_string(c.atEdge.x) + " y " + std::to_string(c.atEdge.y);
        const TPopOutInput in{.pointer = c.atEdge,
                              .workArea = c.area,
                              .monitorCount = c.monitors,
                              .edge = c.edge,
                              .window = kWindow,
                              .mouseInForm = false};
        const TPopOutResult up = CheckPopOut(in);
        EXPECT_EQ(up.action, TPopOutAction::BringUp) << label;
        EXPECT_TRUE(up.mouseInForm) << label;
        EXPECT_EQ(up.debugLine, c.edge == epRight ? "Triggering right edge popup" : "") << label;

        TPopOutInput off = in;
        off.pointer = c.justOff;
        off.window = {.left = 0, .top = 0, .width = 0, .height = 0};
        EXPECT_EQ(CheckPopOut(off), (TPopOutResult{TPopOutAction::None, false, {}})) << label;
    }
}

TEST(PopOutTest, TheWindowGoesBackOnlyWhenThePointerLeftTheEdgeAndTheWindow) {
    const TPopOutInput base{.pointer = {},
                            .workArea = kWorkArea,
                            .monitorCount = 1,
                            .edge = TEdgePosition::epRight,
                            .window = kWindow,
                            .mouseInForm = true};
    const struct {
        TPoint pointer;
        TPopOutResult expected;
    } cases[] = {
        // Still at the edge: the window was brought up already, nothing again.
        {{1919, 900}, {TPopOutAction::None, true, {}}},
        // In the window, away from the edge.
        {{1600, 100}, {TPopOutAction::None, true, {}}},
        {{1520, 0}, {TPopOutAction::None, true, {}}},
        // Just outside its bounds (right and bottom are exclusive).
        {{1519, 100}, {TPopOutAction::MinimizeToTray, false, {}}},
        {{1600, 300}, {TPopOutAction::MinimizeToTray, false, {}}},
        {{200, 700}, {TPopOutAction::MinimizeToTray, false, {}}},
    };
    for (const auto& c : cases) {
        TPopOutInput in = base;
        in.pointer = c.pointer;
        EXPECT_EQ(CheckPopOut(in), c.expected) << c.pointer.x << "," << c.pointer.y;
    }
}

TEST(PopOutTest, ThePoppedOutWindowLiesAgainstItsEdgeOfTheWorkArea) {
    using enum TEdgePosition;
    const struct {
        TEdgePosition edge;
        TRect area;
        TPoint expected;
    } cases[] = {
        {epLeft, kWorkArea, {0, 0}},
        {epTop, kWorkArea, {760, 0}},
        {epRight, kWorkArea, {1519, 0}},
        {epBottom, kWorkArea, {0, 740}},
        // Each half divided on its own: 1921 / 2 - 401 / 2 = 960 - 200.
        {epTop, {.left = 0, .top = 0, .width = 1921, .height = 1040}, {760, 0}},
        {epLeft, kInsetArea, {48, 27}},
        {epTop, kInsetArea, {48 + 936 - 200, 27}},
        {epRight, kInsetArea, {1920 - 401, 27}},
        {epBottom, kInsetArea, {48, 1080 - 300}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopOutPosition(c.edge, c.area, 401, 300), c.expected)
            << EdgeName(c.edge) << " " << c.area.left << "," << c.area.top << " " << c.area.width;
    }
}

} // namespace
} // namespace tessaloom
