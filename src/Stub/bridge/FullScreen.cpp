#include "bridge/FullScreen.h"

#include <cmath>
#include <thread>
#include <utility>

namespace tessaloom {

namespace {

// Nearest whole number, halves to the even one (the default rounding mode).
std::int32_t Nearest(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

} // namespace

TFullScreenMode::TFullScreenMode(IWindowPort& window, Pause pause) : FWindow(window), FPause(std::move(pause)) {}

void TFullScreenMode::SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

TWindowBounds TFullScreenMode::GrowthStep(const TWindowBounds& start, TScreenSize screen, int step) {
    const double t = static_cast<double>(step) / kGrowthSteps;
    return {
        .top = Nearest(start.top * (1.0 - t)),
        .left = Nearest(start.left * (1.0 - t)),
        .width = Nearest(start.width + (static_cast<double>(screen.width) - start.width) * t),
        .height = Nearest(start.height + (static_cast<double>(screen.height) - start.height) * t),
    };
}

void TFullScreenMode::Enter() {
    const TWindowBounds placement = FWindow.Bounds();
    FRecord = {.state = FWindow.State(),
               .border = FWindow.BorderStyle(),
               .left = placement.left,
               .top = placement.top,
               .width = placement.width,
               .height = placement.height,
               .saved = true};

    FWindow.SetBorderStyle(TBorderStyle::None);
    // Taken after the frame has gone: losing it can move and resize the window.
    const TScreenSize screen = FWindow.PrimaryScreenSize();
    const TWindowBounds start = FWindow.Bounds();
    for (int step = 1; step <= kGrowthSteps; ++step) {
        FWindow.SetBounds(GrowthStep(start, screen, step));
        if (step < kGrowthSteps && FPause) FPause(kStepPause);
    }
    FWindow.SetState(TWindowState::Maximized);
    FWindow.BringToFront();
}

void TFullScreenMode::Exit() {
    // The state goes before the frame: a new frame makes a new native window,
    // which takes the state it has then, and a maximised one would come back
    // maximised from the window system after the state was set.
    if (FRecord.Valid()) {
        FWindow.SetState(FRecord.state);
        FWindow.SetBorderStyle(FRecord.border);
        FWindow.SetBounds({.top = FRecord.top, .left = FRecord.left, .width = FRecord.width, .height = FRecord.height});
        FRecord = {};
        return;
    }
    FWindow.SetState(TWindowState::Normal);
    FWindow.SetBorderStyle(TBorderStyle::Sizeable);
}

bool TFullScreenMode::IsActive() const {
    return FWindow.BorderStyle() == TBorderStyle::None && FWindow.State() == TWindowState::Maximized;
}

} // namespace tessaloom
