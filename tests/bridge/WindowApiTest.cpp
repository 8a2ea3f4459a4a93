/*
 * Tests the window bridge by sending JSON messages through a RecordingHost to a TWindowApi (or a
 * TAppApi) and comparing the scripts sent back, each of which calls the function named by
 * callbackId. FakeWindow records every change it receives as a line of text in FChanges, so a test
 * can check both the reply and what the window was asked to do. The fixture's pause function only
 * stores each requested pause in FPauses, so the full-screen animation runs without waiting and
 * its pauses can be counted. The tests cover title, size, state, border and corner getters and
 * setters, refused input, an unreachable window, and the full-screen enter and exit cycle with its
 * growth arithmetic.
 */
#include "bridge/AppApi.h"
#include "bridge/WindowApi.h"

#include "support/FakePorts.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::FakeWindow;
using test::RecordingHost;
using Scripts = std::vector<std::string>;

class WindowApiTest : public testing::Test {
protected:
    // Hands the message to the host with FApi as receiver and returns the scripts produced; an
    // empty vector means nothing was answered.
    Scripts Send(std::string_view json) { return FHost.Send(FApi, json); }

    RecordingHost FHost;
    FakeWindow FWindow;
    std::vector<std::chrono::milliseconds> FPauses;
    // Members are built in declaration order, so FApi is declared last and gets a host, window and
    // pause list that already exist.
    TWindowApi FApi{FHost, FWindow, [this](std::chrono::milliseconds pause) { FPauses.push_back(pause); }};
};

TEST_F(WindowApiTest, TitleReachesThePageUnchanged) {
    // Quotes, a backslash and CR/LF must come back escaped inside a JavaScript string literal, not
    // raw.
    FWindow.FCaption = "Say \"hi\" C:\\new\r\nline";
    EXPECT_EQ(Send(R"({"type":"web.window.getTitle","callbackId":"cb"})"),
              Scripts{R"(window.cb("Say \"hi\" C:\\new\r\nline");)"});

    // Non-ASCII letters and quotes reach the caption exactly as decoded from the JSON.
    EXPECT_EQ(Send(R"({"type":"web.window.setTitle","callbackId":"cb","title":"Ünïcode \"x\""})"),
              Scripts{"window.cb(true);"});
    EXPECT_EQ(FWindow.FCaption, "Ünïcode \"x\"");
    // Absent or null: an empty caption.
    EXPECT_EQ(Send(R"({"type":"web.window.setTitle","callbackId":"cb","title":null})"), Scripts{"window.cb(true);"});
    EXPECT_EQ(FWindow.FCaption, "");
    // Not text: refused, nothing changes.
    FWindow.FChanges.clear();
    // An object is neither text nor null, so the reply is false and no change is recorded.
    EXPECT_EQ(Send(R"({"type":"web.window.setTitle","callbackId":"cb","title":{"a":1}})"),
              Scripts{"window.cb(false);"});
    EXPECT_TRUE(FWindow.FChanges.empty());
}

TEST_F(WindowApiTest, SizeIsAnObjectLiteralInTheFixedLayout) {
    // A negative top and a left beyond the first screen are reported as they are, in the member
    // order top, left, width, height.
    FWindow.FBounds = {.top = -8, .left = 1930, .width = 1024, .height = 768};
    EXPECT_EQ(Send(R"({"type":"web.window.getSize","callbackId":"cb"})"),
              Scripts{R"(window.cb({"top": -8, "left": 1930, "width": 1024, "height": 768});)"});
}

TEST_F(WindowApiTest, SetSizeKeepsAbsentMembersAndRefusesBadOnesBeforeChangingAnything) {
    // Each case starts from left 50, top 100, 640x480, and change lines read "bounds left,top
    // widthxheight". For example, width 900 alone gives "bounds 50,100 900x480". The string "-20"
    // and 5e2 are taken as numbers, and a null left keeps 50. A fraction, non-numeric text,
    // 4294967296 or true refuses the whole call, even when other members are valid.
    const struct {
        std::string members;
        std::string reply;
        std::vector<std::string> changes;
    } cases[] = {
        {R"("width":900)", "window.cb(true);", {"bounds 50,100 900x480"}},
        {R"("top":1,"left":2,"width":3,"height":4)", "window.cb(true);", {"bounds 2,1 3x4"}},
        {R"("top":"-20","height":5e2,"left":null)", "window.cb(true);", {"bounds 50,-20 640x500"}},
        {R"("top":1,"left":2,"width":10.5)", "window.cb(false);", {}},
        {R"("width":800,"height":"tall")", "window.cb(false);", {}},
        {R"("width":4294967296)", "window.cb(false);", {}},
        {R"("left":true)", "window.cb(false);", {}},
    };
    for (const auto& c : cases) {
        // The bounds are reset for every case so that no case depends on one that ran before it.
        FWindow.FBounds = {.top = 100, .left = 50, .width = 640, .height = 480};
        FWindow.FChanges.clear();
        EXPECT_EQ(Send(R"({"type":"web.window.setSize","callbackId":"cb",)" + c.members + "}"), Scripts{c.reply})
            << c.members;
        EXPECT_EQ(FWindow.FChanges, c.changes) << c.members;
    }
}

TEST_F(WindowApiTest, NamesAreComparedExactlyAndUnknownOnesChangeNothing) {
    // Names are matched with their exact case. A wrong-case, empty or unknown name still answers
    // true, but the window records no change.
    const struct {
        std::string function, member, name, change;
    } cases[] = {
        {"setState", "state", "maximized", "state maximized"},
        {"setState", "state", "minimized", "state minimized"},
        {"setState", "state", "normal", "state normal"},
        {"setState", "state", "Maximized", ""},
        {"setState", "state", "", ""},
        {"setBorder", "border", "none", "border none"},
        {"setBorder", "border", "single", "border single"},
        {"setBorder", "border", "dialog", "border dialog"},
        {"setBorder", "border", "toolwindow", "border toolwindow"},
        {"setBorder", "border", "sizetoolwindow", "border sizetoolwindow"},
        {"setBorder", "border", "sizeable", "border sizeable"},
        {"setBorder", "border", "Sizeable", ""},
        {"setRoundedCorners", "corners", "off", "corners off"},
        {"setRoundedCorners", "corners", "on", "corners on"},
        {"setRoundedCorners", "corners", "small", "corners small"},
        {"setRoundedCorners", "corners", "default", "corners default"},
        {"setRoundedCorners", "corners", "round", ""},
    };
    for (const auto& c : cases) {
        FWindow.FChanges.clear();
        EXPECT_EQ(Send(R"({"type":"web.window.)" + c.function + R"(","callbackId":"cb",")" + c.member + R"(":")" +
                       c.name + R"("})"),
                  Scripts{"window.cb(true);"})
            << c.function << " " << c.name;
        // An empty expected change means that FChanges must stay empty.
        EXPECT_EQ(FWindow.FChanges, c.change.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.change})
            << c.function << " " << c.name;
    }
    // What was set reads back by its name.
    EXPECT_EQ(Send(R"({"type":"web.window.getState","callbackId":"cb"})"), Scripts{R"(window.cb("normal");)"});
    EXPECT_EQ(Send(R"({"type":"web.window.getBorder","callbackId":"cb"})"), Scripts{R"(window.cb("sizeable");)"});
    EXPECT_EQ(Send(R"({"type":"web.window.getRoundedCorners","callbackId":"cb"})"),
              Scripts{R"(window.cb("default");)"});
    // Setting the fake's fields directly shows that the getters read the window rather than a
    // value the bridge remembered.
    FWindow.FState = TWindowState::Minimized;
    FWindow.FBorder = TBorderStyle::SizeToolWindow;
    FWindow.FCorners = TCornerPreference::Small;
    EXPECT_EQ(Send(R"({"type":"web.window.getState","callbackId":"cb"})"), Scripts{R"(window.cb("minimized");)"});
    EXPECT_EQ(Send(R"({"type":"web.window.getBorder","callbackId":"cb"})"), Scripts{R"(window.cb("sizetoolwindow");)"});
    EXPECT_EQ(Send(R"({"type":"web.window.getRoundedCorners","callbackId":"cb"})"), Scripts{R"(window.cb("small");)"});
}

TEST_F(WindowApiTest, WithoutCallbackIdNothingIsDoneOrAnswered) {
    // A missing or empty callbackId stops window and application functions alike, before any reply
    // or change.
    for (const char* json :
         {R"({"type":"web.window.setTitle","title":"x"})",
          R"({"type":"web.window.setState","callbackId":"","state":"maximized"})",
          R"({"type":"web.app.enterFullScreen"})", R"({"type":"web.app.windowMinimize","callbackId":""})"}) {
        EXPECT_TRUE(Send(json).empty()) << json;
    }
    EXPECT_TRUE(FWindow.FChanges.empty());
}

// A window that cannot be reached answers each function's fixed value, never a message.
TEST_F(WindowApiTest, FailuresAnswerTheFixedValueWithoutAMessage) {
    // FBroken makes every call on the fake fail. Getters then answer a fixed default (empty title,
    // null size, normal, sizeable, default) and every setter or action answers false.
    FWindow.FBroken = true;
    const struct {
        std::string function, reply;
    } cases[] = {
        {"web.window.getTitle", R"(window.cb("");)"},
        {"web.window.setTitle", "window.cb(false);"},
        {"web.window.getSize", "window.cb(null);"},
        {"web.window.setSize", "window.cb(false);"},
        {"web.window.getState", R"(window.cb("normal");)"},
        {"web.window.setState", "window.cb(false);"},
        {"web.window.getBorder", R"(window.cb("sizeable");)"},
        {"web.window.setBorder", "window.cb(false);"},
        {"web.window.getRoundedCorners", R"(window.cb("default");)"},
        {"web.window.setRoundedCorners", "window.cb(false);"},
        {"web.app.windowMaximize", "window.cb(false);"},
        {"web.app.windowMinimize", "window.cb(false);"},
        {"web.app.windowRestore", "window.cb(false);"},
        {"web.app.enterFullScreen", "window.cb(false);"},
        {"web.app.exitFullScreen", "window.cb(false);"},
        {"web.app.isFullScreen", "window.cb(false);"},
    };
    // One message carries valid members for every function, so a false reply can only come from
    // the broken window.
    for (const auto& c : cases)
        EXPECT_EQ(Send(R"({"type":")" + c.function +
                       R"(","callbackId":"cb","state":"maximized","border":"none",)"
                       R"("corners":"on","title":"t","width":1})"),
                  Scripts{c.reply})
            << c.function;
}

TEST_F(WindowApiTest, MaximiseRestoreAndTheApplicationsMinimise) {
    EXPECT_EQ(Send(R"({"type":"web.app.windowMaximize","callbackId":"cb"})"), Scripts{"window.cb(true);"});
    EXPECT_EQ(Send(R"({"type":"web.app.windowRestore","callbackId":"cb"})"), Scripts{"window.cb(true);"});
    // Not the window's state: the application's minimise, so the tray rules apply.
    EXPECT_EQ(Send(R"({"type":"web.app.windowMinimize","callbackId":"cb"})"), Scripts{"window.cb(true);"});
    // Maximise and restore change the window state, while minimise is passed to the application
    // instead.
    EXPECT_EQ(FWindow.FChanges, (std::vector<std::string>{"state maximized", "state normal", "minimize application"}));
}

TEST_F(WindowApiTest, FullScreenGrowsInFiveStepsToThePrimaryScreenAndExitRestoresExactly) {
    // The fake's primary screen is 1920x1080. At step k of 5, t = k/5; at k = 1, left 40, top 80,
    // width 640+256 = 896 and height 480+120 = 600.
    FWindow.FBounds = {.top = 100, .left = 50, .width = 640, .height = 480};
    FWindow.FBorder = TBorderStyle::Dialog;
    EXPECT_EQ(Send(R"({"type":"web.app.enterFullScreen","callbackId":"cb"})"), Scripts{"window.cb(true);"});
    // left 50*(1-t), top 100*(1-t), width 640+1280t, height 480+600t.
    EXPECT_EQ(FWindow.FChanges, (std::vector<std::string>{
                                    "border none",
                                    "bounds 40,80 896x600",
                                    "bounds 30,60 1152x720",
                                    "bounds 20,40 1408x840",
                                    "bounds 10,20 1664x960",
                                    "bounds 0,0 1920x1080",
                                    "state maximized",
                                    "front",
                                }));
    // Pauses between the steps, not after the last.
    EXPECT_EQ(FPauses, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(10)));
    EXPECT_EQ(Send(R"({"type":"web.app.isFullScreen","callbackId":"cb"})"), Scripts{"window.cb(true);"});

    FWindow.FChanges.clear();
    // Exit restores the state, then the Dialog border, then the bounds recorded before entering.
    EXPECT_EQ(Send(R"({"type":"web.app.exitFullScreen","callbackId":"cb"})"), Scripts{"window.cb(true);"});
    EXPECT_EQ(FWindow.FChanges, (std::vector<std::string>{"state normal", "border dialog", "bounds 50,100 640x480"}));
    EXPECT_EQ(Send(R"({"type":"web.app.isFullScreen","callbackId":"cb"})"), Scripts{"window.cb(false);"});

    // The record was used up: a second exit falls back to a sizeable, normal window.
    FWindow.FChanges.clear();
    // With no record left, exit sets normal and sizeable and does not touch the bounds.
    EXPECT_EQ(Send(R"({"type":"web.app.exitFullScreen","callbackId":"cb"})"), Scripts{"window.cb(true);"});
    EXPECT_EQ(FWindow.FChanges, (std::vector<std::string>{"state normal", "border sizeable"}));
}

// The window starts maximised and enters twice. Exit then restores maximised, borderless and 0,0
// 1920x1080, the placement the second enter found.
TEST_F(WindowApiTest, ASecondEnterKeepsTheFullScreenPlacement) {
    FWindow.FState = TWindowState::Maximized;
    Send(R"({"type":"web.app.enterFullScreen","callbackId":"cb"})");
    Send(R"({"type":"web.app.enterFullScreen","callbackId":"cb"})");
    FWindow.FChanges.clear();
    Send(R"({"type":"web.app.exitFullScreen","callbackId":"cb"})");
    EXPECT_EQ(FWindow.FChanges, (std::vector<std::string>{"state maximized", "border none", "bounds 0,0 1920x1080"}));
}

// isFullScreen looks only at the border and state, so setting none and maximised by hand is
// enough.
TEST_F(WindowApiTest, AnyFramelessMaximisedWindowCountsAsFullScreen) {
    Send(R"({"type":"web.window.setBorder","callbackId":"cb","border":"none"})");
    EXPECT_EQ(Send(R"({"type":"web.app.isFullScreen","callbackId":"cb"})"), Scripts{"window.cb(false);"});
    Send(R"({"type":"web.window.setState","callbackId":"cb","state":"maximized"})");
    EXPECT_EQ(Send(R"({"type":"web.app.isFullScreen","callbackId":"cb"})"), Scripts{"window.cb(true);"});
}

// The growth step is GrowthStep(start, screen, k) over 5 steps. At k = 1, top 3*0.8 = 2.4 → 2,
// left 7*0.8 = 5.6 → 6, width 101+3*0.2 = 101.6 → 102 and height 99.2 → 99. At k = 3, left 2.8 → 3
// and height 99.6 → 100.
TEST(FullScreenGrowthTest, StepsRoundToTheNearestWholeNumber) {
    const TWindowBounds start{.top = 3, .left = 7, .width = 101, .height = 99};
    const TScreenSize screen{.width = 104, .height = 100};
    EXPECT_EQ(TFullScreenMode::GrowthStep(start, screen, 1),
              (TWindowBounds{.top = 2, .left = 6, .width = 102, .height = 99}));
    EXPECT_EQ(TFullScreenMode::GrowthStep(start, screen, 3),
              (TWindowBounds{.top = 1, .left = 3, .width = 103, .height = 100}));
    EXPECT_EQ(TFullScreenMode::GrowthStep(start, screen, 5),
              (TWindowBounds{.top = 0, .left = 0, .width = 104, .height = 100}));
}

// The About box is modal: the answer follows once it has closed.
TEST(AppApiAboutTest, AnswersAfterTheAboutBoxHasClosed) {
    class AboutHost : public RecordingHost {
    public:
        // Records how many scripts had been sent when the box was shown; 0 means the reply came
        // only after ShowAbout returned.
        void ShowAbout() override { FScriptsWhenShown.push_back(FScripts.size()); }
        std::vector<std::size_t> FScriptsWhenShown;
    } host;
    TAppApi app(host, {"/opt/app/app"});
    EXPECT_EQ(host.Send(app, R"({"type":"web.app.showAbout","callbackId":"cb"})"), Scripts{"window.cb(true);"});
    EXPECT_EQ(host.FScriptsWhenShown, std::vector<std::size_t>{0});
    // Without a callbackId the box is not shown and no reply is sent.
    EXPECT_TRUE(host.Send(app, R"({"type":"web.app.showAbout"})").empty());
    EXPECT_EQ(host.FScriptsWhenShown.size(), 1u);
}

} // namespace
} // namespace tessaloom
