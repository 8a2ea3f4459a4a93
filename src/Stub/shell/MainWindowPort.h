#pragma once
// The main window behind the page's window functions: caption, placement,
// state and frame of a top-level QWidget. Frame styles are Qt window flags;
// the ones that are not sizeable hold the window at its size.

#include "bridge/WindowPort.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

namespace tessaloom {

class TMainWindowPort : public IWindowPort {
public:
    // `minimizeApplication`: the window shell's minimise of the whole program
    // (its tray rules); when empty, every visible top-level window is minimised.
    explicit TMainWindowPort(QWidget& window, std::function<void()> minimizeApplication = {});

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

    TWindowBounds Bounds() const override;
    void SetBounds(const TWindowBounds& bounds) override;

    TWindowState State() const override;
    void SetState(TWindowState state) override;

    TBorderStyle BorderStyle() const override;
    void SetBorderStyle(TBorderStyle style) override;

    TCornerPreference CornerPreference() const override { return FCorners; }
    // Stored only: the desktop decides about the corners of its frames.
    void SetCornerPreference(TCornerPreference preference) override { FCorners = preference; }

    void MinimizeApplication() override;

    TScreenSize PrimaryScreenSize() const override;

    void BringToFront() override;

private:
    QWidget& Window() const;
    void HoldSize(bool fixed);

    QPointer<QWidget> FWindow;
    std::function<void()> FMinimizeApplication;
    TBorderStyle FBorder = TBorderStyle::Sizeable;
    TCornerPreference FCorners = TCornerPreference::Default;
    // The size limits the window had before a fixed frame held it at its size.
    bool FSizeHeld = false;
    QSize FMinimumSize;
    QSize FMaximumSize;
};

} // namespace tessaloom
