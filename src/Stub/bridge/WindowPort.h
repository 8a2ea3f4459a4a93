#pragma once
// The main window as the page's window functions see it. The handlers talk to
// this and not to a toolkit, so that they run without a display (in tests, a
// recording fake); the Qt layer implements it over the real window.

#include <cstdint>
#include <string>

namespace tessaloom {

enum class TWindowState { Normal, Minimized, Maximized };

// In the order of their numeric values, 0 to 5.
enum class TBorderStyle { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWindow };

enum class TCornerPreference { Default, Off, On, Small };

// The outer window (frame included) in screen pixels.
struct TWindowBounds {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const TWindowBounds&, const TWindowBounds&) = default;
};

struct TScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class IWindowPort {
public:
    virtual ~IWindowPort() = default;

    // UTF-8.
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;

    virtual TWindowBounds Bounds() const = 0;
    virtual void SetBounds(const TWindowBounds& bounds) = 0;

    virtual TWindowState State() const = 0;
    virtual void SetState(TWindowState state) = 0;

    virtual TBorderStyle BorderStyle() const = 0;
    virtual void SetBorderStyle(TBorderStyle style) = 0;

    // Kept with the window; where the desktop cannot round corners it is
    // only stored and read back.
    virtual TCornerPreference CornerPreference() const = 0;
    virtual void SetCornerPreference(TCornerPreference preference) = 0;

    // Minimises the application as a whole, as the desktop's minimise does,
    // so that the window shell's rules for minimising (the tray) apply.
    virtual void MinimizeApplication() = 0;

    virtual TScreenSize PrimaryScreenSize() const = 0;

    // Raises the window above its siblings and gives it the input focus.
    virtual void BringToFront() = 0;
};

} // namespace tessaloom
