/*
 * Adapts one top-level QWidget to the `IWindowPort` interface, mapping captions, outer bounds,
 * window state and border styles onto Qt calls. The window is held through a QPointer, and every
 * access goes through `Window()`, which throws once it is destroyed. Border styles become Qt
 * window flags; fixed styles pin the widget to its size through `HoldSize`. That function keeps
 * the earlier size limits so a sizeable style can restore them, and `SetBounds` respects the pin.
 */
#include "shell/MainWindowPort.h"

#include "common/HostError.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace tessaloom {

namespace {

// Every flag any border style sets; `SetBorderStyle` clears these before adding the new style's
// flags, including the window type bits.
constexpr Qt::WindowFlags kFrameFlags = Qt::WindowType_Mask | Qt::FramelessWindowHint | Qt::CustomizeWindowHint |
                                        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                        Qt::WindowCloseButtonHint;

Qt::WindowFlags FrameFlags(TBorderStyle style) {
    constexpr Qt::WindowFlags titled =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    switch (style) {
        case TBorderStyle::None:
            return Qt::Window | Qt::FramelessWindowHint;
        case TBorderStyle::Single:
            return Qt::Window | titled | Qt::WindowMinMaxButtonsHint;
        case TBorderStyle::Sizeable:
            // Sizeable is the plain window type with the desktop's usual decorated, resizable
            // frame.
            return Qt::Window;
        case TBorderStyle::Dialog:
            return Qt::Dialog | titled;
        case TBorderStyle::ToolWindow:
        case TBorderStyle::SizeToolWindow:
            return Qt::Tool | titled;
    }
    // Reached only for a value outside the enumeration.
    return Qt::Window;
}

// Frames the user cannot drag to another size.
bool IsFixedSize(TBorderStyle style) {
    return style == TBorderStyle::Single || style == TBorderStyle::Dialog || style == TBorderStyle::ToolWindow;
}

} // namespace

TMainWindowPort::TMainWindowPort(QWidget& window, std::function<void()> minimizeApplication)
    : FWindow(&window), FMinimizeApplication(std::move(minimizeApplication)) {
    // A window created frameless starts as None; otherwise the Sizeable default stands.
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint)) FBorder = TBorderStyle::None;
}

QWidget& TMainWindowPort::Window() const {
    // QPointer turns null when the widget is destroyed, so later calls throw instead of touching
    // freed memory.
    if (FWindow.isNull()) throw THostError("The main window is gone");
    return *FWindow;
}

std::string TMainWindowPort::Caption() const { return Window().windowTitle().toStdString(); }

void TMainWindowPort::SetCaption(const std::string& caption) {
    Window().setWindowTitle(QString::fromStdString(caption));
}

TWindowBounds TMainWindowPort::Bounds() const {
    // The frame geometry includes the title bar and borders, matching what `SetBounds` takes.
    const QRect outer = Window().frameGeometry();
    return {.top = outer.top(), .left = outer.left(), .width = outer.width(), .height = outer.height()};
}

void TMainWindowPort::SetBounds(const TWindowBounds& bounds) {
    QWidget& window = Window();
    // move() places the frame; resize() sizes what is inside it.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize inner(std::max(0, bounds.width - frame.width()), std::max(0, bounds.height - frame.height()));
    // A held window has equal minimum and maximum sizes, so those limits must move before resize()
    // can take effect.
    if (FSizeHeld) window.setFixedSize(inner);
    window.move(bounds.left, bounds.top);
    window.resize(inner);
}

TWindowState TMainWindowPort::State() const {
    const Qt::WindowStates state = Window().windowState();
    if (state.testFlag(Qt::WindowMinimized)) return TWindowState::Minimized;
    if (state.testFlag(Qt::WindowMaximized) || state.testFlag(Qt::WindowFullScreen)) return TWindowState::Maximized;
    return TWindowState::Normal;
}

void TMainWindowPort::SetState(TWindowState state) {
    QWidget& window = Window();
    // Clears only the three size states; others, such as active, are kept, and Normal adds
    // nothing.
    Qt::WindowStates states =
        window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == TWindowState::Minimized) states |= Qt::WindowMinimized;
    if (state == TWindowState::Maximized) states |= Qt::WindowMaximized;
    // Only the state: a window hidden in the tray stays hidden.
    window.setWindowState(states);
}

TBorderStyle TMainWindowPort::BorderStyle() const {
    // Others (the frameless configuration, the drag mode) may have changed the flag.
    const bool frameless = Window().windowFlags().testFlag(Qt::FramelessWindowHint);
    if (frameless) return TBorderStyle::None;
    // The style remembered as None, with the frameless flag removed by others, reports as
    // Sizeable.
    return FBorder == TBorderStyle::None ? TBorderStyle::Sizeable : FBorder;
}

void TMainWindowPort::SetBorderStyle(TBorderStyle style) {
    QWidget& window = Window();
    // Captured first: setWindowFlags hides the window and can lose its geometry and state.
    const bool visible = window.isVisible();
    const QRect geometry = window.geometry();
    const Qt::WindowStates states = window.windowState();
    // Keeps what is not the frame (staying on top, for one).
    window.setWindowFlags((window.windowFlags() & ~kFrameFlags) | FrameFlags(style));
    FBorder = style;
    HoldSize(IsFixedSize(style));
    // New flags make a new native window, hidden and placed anew.
    window.setGeometry(geometry);
    window.setWindowState(states);
    if (visible) window.show();
}

void TMainWindowPort::HoldSize(bool fixed) {
    QWidget& window = Window();
    if (fixed) {
        // The limits are saved only on the first hold, so moving between two fixed styles still
        // restores the original limits.
        if (!FSizeHeld) {
            FMinimumSize = window.minimumSize();
            FMaximumSize = window.maximumSize();
            FSizeHeld = true;
        }
        window.setFixedSize(window.size());
    } else if (FSizeHeld) {
        window.setMinimumSize(FMinimumSize);
        window.setMaximumSize(FMaximumSize);
        FSizeHeld = false;
    }
}

void TMainWindowPort::MinimizeApplication() {
    if (FMinimizeApplication) {
        FMinimizeApplication();
        return;
    }
    // Used only without a shell callback; hidden windows stay as they are.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

TScreenSize TMainWindowPort::PrimaryScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) throw THostError("There is no screen");
    // The full screen geometry, not the part free of panels and task bars.
    const QSize size = screen->geometry().size();
    return {.width = size.width(), .height = size.height()};
}

void TMainWindowPort::BringToFront() {
    QWidget& window = Window();
    // Raised first, then given keyboard focus; the desktop may still refuse activation.
    window.raise();
    window.activateWindow();
}

} // namespace tessaloom
