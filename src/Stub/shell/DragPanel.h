#pragma once
// The drag mode of a frameless window: without a title bar the user has
// nothing to grab, so holding Ctrl and Alt lays a dim overlay over the
// window by which it can be dragged with the mouse or moved with the arrow
// keys. It exists only for frameless windows.

#include <QPoint>
#include <QWidget>

class QKeyEvent;
class QLabel;

namespace tessaloom {

class TDragPanel : public QWidget {
public:
    // A child of `area`, covering all of it and following its size; the
    // window moved is `area`'s top-level window. Created hidden. Watches the
    // keys of every widget of that window (the window's key preview) for as
    // long as it lives.
    explicit TDragPanel(QWidget& area);

    // Shows the overlay in front of everything and gives it the focus.
    void Activate();
    // Sends it to the back and hides it.
    void Deactivate();

    // The inner panel holding the label, and the label.
    QWidget& InnerPanel() const { return *FInner; }
    QLabel& Label() const { return *FLabel; }

    // The label's text.
    static QString Text();
    static constexpr int kStep = 5; // pixels an arrow key moves the window

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // True when the key was consumed.
    bool KeyPressed(const QKeyEvent& event);
    bool KeyReleased(const QKeyEvent& event);
    bool InOurWindow(QObject* receiver) const;
    void MoveWindowBy(QPoint offset);
    void FollowArea();

    QWidget& FArea;
    QWidget* FInner = nullptr; // child widgets, owned through Qt's parent
    QLabel* FLabel = nullptr;
    bool FDragging = false;
    QPoint FDragStart; // the pointer within the panel when the drag began
};

} // namespace tessaloom
