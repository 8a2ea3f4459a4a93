#pragma once
// The page's own full-screen mode of the main window: the window loses its
// frame and grows to the primary screen in a few steps, and the placement it
// had is kept so that leaving the mode puts it back exactly.

#include "bridge/WindowPort.h"

#include <chrono>
#include <functional>

namespace tessaloom {

// The placement kept while the window is in full screen. The values are
// what a window gets when nothing was kept.
struct TF11WindowRecord {
    TWindowState state = TWindowState::Normal;
    TBorderStyle border = TBorderStyle::Sizeable;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 800;
    std::int32_t height = 600;
    bool saved = false;

    bool Valid() const { return saved && width > 0 && height > 0; }
};

class TFullScreenMode {
public:
    // Waits between the steps of the growth; a test passes one that does not sleep.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    static constexpr int kGrowthSteps = 5;
    static constexpr std::chrono::milliseconds kStepPause{10};

    explicit TFullScreenMode(IWindowPort& window, Pause pause = SleepFor);

    // Keeps the placement (a second call keeps the full-screen one), takes the
    // frame away, grows the window to the primary screen and maximises it.
    void Enter();
    // Puts back what Enter kept, or, with nothing kept, a sizeable normal window.
    void Exit();
    // Frameless and maximised, however the window got there.
    bool IsActive() const;

    const TF11WindowRecord& Record() const { return FRecord; }

    // The bounds of growth step `step` (1..kGrowthSteps) from `start` to the
    // screen's size at the origin; halves round to the even whole number.
    static TWindowBounds GrowthStep(const TWindowBounds& start, TScreenSize screen, int step);

    static void SleepFor(std::chrono::milliseconds duration);

private:
    IWindowPort& FWindow;
    Pause FPause;
    TF11WindowRecord FRecord;
};

} // namespace tessaloom
