// A child window's caption and placement, apart from the engine.

#include "browser/ChildForm.h"

#include <gtest/gtest.h>

namespace tessaloom {
namespace {

TEST(ChildFormTest, CaptionFollowsTitleTypeExactly) {
    TBrowserEventRules rules;
    rules.appTitle = "App";
    rules.windowTitle = "Window";
    const struct {
        const char* titleType;
        const char* caption;
    } cases[] = {{"0", "App"}, {"1", "Page"}, {"2", "Window : Page"}, {"", "Current"}, {" 1", "Current"}};
    for (const auto& c : cases) {
        rules.titleType = c.titleType;
        EXPECT_EQ(ChildCaption(rules, "Current", "Page"), c.caption) << "titleType \"" << c.titleType << "\"";
    }
}

TEST(ChildFormTest, PlacementTakesTheRequestOrEightyPercentCentredOnTheOwner) {
    // 80 % of 801x601 is 640.8x480.8, which rounds to 641x481. The margins are (801-641)/2 = 80
    // and (601-481)/2 = 60, giving 180,110.
    const QRect owner(100, 50, 801, 601);
    const struct {
        const char* name;
        QRect requested;
        QRect geometry;
        // fromRequest needs both a width and a height. moved is false only when a size came with
        // position 0,0.
        bool fromRequest, moved;
    } cases[] = {
        // 80 % rounded, the margins split with integer division.
        {"no features", QRect(), QRect(100 + 80, 50 + 60, 641, 481), false, true},
        {"a size only", QRect(0, 0, 300, 200), QRect(0, 0, 300, 200), true, false},
        {"size and position", QRect(20, 30, 300, 200), QRect(20, 30, 300, 200), true, true},
        {"a width alone is no size", QRect(0, 0, 300, 0), QRect(180, 110, 641, 481), false, true},
    };
    for (const auto& c : cases) {
        const TChildPlacement placement = ChildPlacement(c.requested, owner);
        EXPECT_EQ(placement.geometry, c.geometry) << c.name;
        EXPECT_EQ(placement.fromRequest, c.fromRequest) << c.name;
        EXPECT_EQ(placement.moved, c.moved) << c.name;
    }
}

} // namespace
} // namespace tessaloom
