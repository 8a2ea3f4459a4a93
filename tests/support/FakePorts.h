/*
 * Fakes for the desktop launcher, the main window and its browser. NoLauncher fails every request
 * as a missing file. FakeWindow and FakeBrowser keep their state in public fields that tests set
 * and read directly, and add one line of text per setter or command to FChanges or FCalls. When
 * FBroken is set, every getter and every recording call throws THostError before anything is
 * stored, so a broken fake changes no field and records nothing.
 */
#pragma once
// Stand-ins for the main window, its browser and the desktop's launcher, so
// that the page functions acting on them run without a display.

#include "bridge/BrowserPort.h"
#include "bridge/DesktopLauncher.h"
#include "bridge/WindowApi.h"
#include "bridge/WindowPort.h"
#include "common/HostError.h"

#include <string>
#include <vector>

namespace tessaloom::test {

// A launcher that opens nothing: every start fails as a missing file.
class NoLauncher : public IDesktopLauncher {
public:
    TLaunchCode OpenUrl(const std::string&) override { return TLaunchCode::FileNotFound; }
    TLaunchCode OpenPath(const std::string&) override { return TLaunchCode::FileNotFound; }
    TLaunchCode StartProgram(const std::string&, const std::string&, const std::string&) override {
        return TLaunchCode::FileNotFound;
    }
    TLaunchCode ShowItem(const std::string&) override { return TLaunchCode::FileNotFound; }
    TLaunchCode ShowFolder(const std::string&) override { return TLaunchCode::FileNotFound; }
    TLaunchCode OpenTerminal(const std::vector<std::string>&, const std::string&) override {
        return TLaunchCode::FileNotFound;
    }
};

// A window that keeps what it is told and writes down every change, in order.
class FakeWindow : public IWindowPort {
public:
    // Getters pass through Checked as well, so FBroken also fails reads.
    std::string Caption() const override { return Checked(FCaption); }
    void SetCaption(const std::string& caption) override {
        // Record runs before the assignment, so a throw leaves FCaption as it was.
        Record("caption " + caption);
        FCaption = caption;
    }
    TWindowBounds Bounds() const override { return Checked(FBounds); }
    void SetBounds(const TWindowBounds& b) override {
        // The default bounds give "bounds 50,100 640x480", left before top.
        Record("bounds " + std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) + "x" +
               std::to_string(b.height));
        FBounds = b;
    }
    TWindowState State() const override { return Checked(FState); }
    void SetState(TWindowState state) override {
        Record("state " + std::string(NameOf(state)));
        FState = state;
    }
    TBorderStyle BorderStyle() const override { return Checked(FBorder); }
    void SetBorderStyle(TBorderStyle style) override {
        Record("border " + std::string(NameOf(style)));
        FBorder = style;
    }
    TCornerPreference CornerPreference() const override { return Checked(FCorners); }
    void SetCornerPreference(TCornerPreference corners) override {
        Record("corners " + std::string(NameOf(corners)));
        FCorners = corners;
    }
    void MinimizeApplication() override { Record("minimize application"); }
    TScreenSize PrimaryScreenSize() const override { return Checked(FScreen); }
    void BringToFront() override { Record("front"); }

    std::string FCaption = "Main";
    TWindowBounds FBounds{.top = 100, .left = 50, .width = 640, .height = 480};
    TWindowState FState = TWindowState::Normal;
    TBorderStyle FBorder = TBorderStyle::Sizeable;
    TCornerPreference FCorners = TCornerPreference::Default;
    TScreenSize FScreen{.width = 1920, .height = 1080};
    std::vector<std::string> FChanges;
    bool FBroken = false; // every call raises, as a window that is gone would

private:
    template <typename Value>
    const Value& Checked(const Value& value) const {
        // Returns the same reference, and the getter then copies the field into its result.
        if (FBroken) throw THostError("no window");
        return value;
    }
    void Record(std::string change) {
        // Called only for its throw. The returned reference is ignored.
        Checked(change);
        FChanges.push_back(std::move(change));
    }
};

// A browser that writes down what it was asked to do and answers from its fields.
class FakeBrowser : public IBrowserPort {
public:
    void Navigate(const std::string& address) override { Record("navigate " + address); }
    void Back() override { Record("back"); }
    void Forward() override { Record("forward"); }
    bool Home() override {
        // Records first, then answers with FAcceptsHome. A broken browser throws before either
        // happens.
        Record("home");
        return FAcceptsHome;
    }
    void Reload() override { Record("reload"); }
    void ReloadBypassingCache() override { Record("reload bypassing cache"); }
    void Stop() override { Record("stop"); }
    std::string CurrentAddress() const override { return Checked(FAddress); }
    std::string PageTitle() const override { return Checked(FTitle); }
    bool CanGoBack() const override { return Checked(FCanGoBack); }
    bool CanGoForward() const override { return Checked(FCanGoForward); }
    std::string UserAgent() const override { return Checked(FUserAgent); }
    void SetUserAgent(const std::string& userAgent) override {
        Record("user agent " + userAgent);
        FUserAgent = userAgent;
    }
    double ZoomFactor() const override { return Checked(FZoom); }
    void SetZoomFactor(double factor) override {
        // The factor is not recorded. Tests read it from FZoom.
        Record("zoom");
        FZoom = factor;
    }

    bool FAcceptsHome = true;
    std::string FAddress = "file:///index.html";
    std::string FTitle = "Start";
    bool FCanGoBack = false;
    bool FCanGoForward = true;
    std::string FUserAgent = "Agent/1.0";
    double FZoom = 1.0;
    std::vector<std::string> FCalls;
    bool FBroken = false; // every call raises, as a browser that is not up yet does

private:
    template <typename Value>
    const Value& Checked(const Value& value) const {
        // This message differs from the window's, so a test can tell which fake raised.
        if (FBroken) throw THostError("The browser is not ready");
        return value;
    }
    void Record(std::string call) {
        Checked(call);
        FCalls.push_back(std::move(call));
    }
};

} // namespace tessaloom::test
