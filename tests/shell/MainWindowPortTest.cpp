// The window port over a real QWidget, on Qt's offscreen platform: frames as
// window flags, the fixed frames holding the size, placement and state.

#include "browser/BrowserPort.h"
#include "common/HostError.h"
#include "shell/MainWindowPort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>

namespace tessaloom {
namespace {

class MainWindowPortTest : public testing::Test {
protected:
    void SetUp() override {
        FWindow.setWindowFlag(Qt::WindowStaysOnTopHint);
        FWindow.setMinimumSize(200, 150);
        FWindow.setGeometry(100, 80, 640, 480);
        FWindow.show();
    }

    QWidget FWindow;
    TMainWindowPort FPort{FWindow};
};

TEST_F(MainWindowPortTest, EveryFrameReadsBackAndKeepsTheWindowAsItWas) {
    const struct {
        TBorderStyle style;
        Qt::WindowType type;
        bool frameless;
    } cases[] = {
        {TBorderStyle::None, Qt::Window, true},          {TBorderStyle::Single, Qt::Window, false},
        {TBorderStyle::Dialog, Qt::Dialog, false},       {TBorderStyle::ToolWindow, Qt::Tool, false},
        {TBorderStyle::SizeToolWindow, Qt::Tool, false}, {TBorderStyle::Sizeable, Qt::Window, false},
    };
    for (const auto& c : cases) {
        const int style = static_cast<int>(c.style);
        FPort.SetBorderStyle(c.style);
        EXPECT_EQ(FPort.BorderStyle(), c.style) << style;
        EXPECT_EQ(FWindow.windowType(), c.type) << style;
        EXPECT_EQ(FWindow.windowFlags().testFlag(Qt::FramelessWindowHint), c.frameless) << style;
        // What is not the frame stays.
        EXPECT_TRUE(FWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << style;
        EXPECT_TRUE(FWindow.isVisible()) << style;
        EXPECT_EQ(FWindow.geometry(), QRect(100, 80, 640, 480)) << style;
    }
}

TEST_F(MainWindowPortTest, FixedFramesHoldTheSizeAndSizeableReleasesIt) {
    FPort.SetBorderStyle(TBorderStyle::Dialog);
    EXPECT_EQ(FWindow.minimumSize(), QSize(640, 480));
    EXPECT_EQ(FWindow.maximumSize(), QSize(640, 480));
    // The page may still size it; the bounds are the outer frame's.
    FPort.SetBounds({.top = 10, .left = 20, .width = 300, .height = 200});
    EXPECT_EQ(FPort.Bounds(), (TWindowBounds{.top = 10, .left = 20, .width = 300, .height = 200}));
    EXPECT_EQ(FWindow.maximumSize(), FWindow.size());
    FPort.SetBorderStyle(TBorderStyle::Single);
    FPort.SetBorderStyle(TBorderStyle::SizeToolWindow);
    EXPECT_EQ(FWindow.minimumSize(), QSize(200, 150));
    EXPECT_EQ(FWindow.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(MainWindowPortTest, BoundsStateAndAFramelessFlagSetElsewhere) {
    FPort.SetBounds({.top = -5, .left = 30, .width = 900, .height = 700});
    EXPECT_EQ(FPort.Bounds(), (TWindowBounds{.top = -5, .left = 30, .width = 900, .height = 700}));

    for (const TWindowState state : {TWindowState::Maximized, TWindowState::Minimized, TWindowState::Normal}) {
        FPort.SetState(state);
        EXPECT_EQ(FPort.State(), state) << static_cast<int>(state);
    }
    // A window hidden (in the tray) is not shown by a change of state.
    FWindow.hide();
    FPort.SetState(TWindowState::Maximized);
    EXPECT_FALSE(FWindow.isVisible());

    FWindow.setWindowFlag(Qt::FramelessWindowHint);
    EXPECT_EQ(FPort.BorderStyle(), TBorderStyle::None);
    FWindow.setWindowFlag(Qt::FramelessWindowHint, false);
    EXPECT_EQ(FPort.BorderStyle(), TBorderStyle::Sizeable);

    FPort.SetCaption("Ü \"title\"");
    EXPECT_EQ(FPort.Caption(), "Ü \"title\"");
}

TEST(BrowserPortTest, WithoutAViewEveryCallFails) {
    TBrowserPort port([] { return nullptr; }, [] { return QString("file:///index.html"); });
    EXPECT_THROW(port.Home(), THostError);
    EXPECT_THROW(port.CurrentAddress(), THostError);
    EXPECT_THROW(port.SetZoomFactor(2), THostError);
}

} // namespace
} // namespace tessaloom

int main(int argc, char** argv) {
    // Widgets without a display: the frame logic is Qt's own, not the window manager's.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
