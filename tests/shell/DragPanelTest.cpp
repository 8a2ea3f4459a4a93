// The drag overlay of a frameless window: its look and place over the
// window, the keys that show, move and hide it, and dragging with the mouse.

#include "shell/DragPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

namespace tessaloom {
namespace {

// A widget of the window that counts the keys reaching it.
class KeyCounter : public QWidget {
public:
    using QWidget::QWidget;
    // Counts the key presses that reached this widget, meaning the panel did not swallow them.
    int presses = 0;

protected:
    // Accepting the event stops it from propagating further up to the window.
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        event->accept();
    }
};

// FWindow is a frameless window at (100, 80) and 640×480 with FFocus as a child. Members are
// destroyed in reverse order, so FPanel and FFocus go before the window that parents FFocus.
class DragPanelTest : public testing::Test {
protected:
    void SetUp() override {
        FWindow.setWindowFlag(Qt::FramelessWindowHint);
        FWindow.setGeometry(100, 80, 640, 480);
        FFocus.setGeometry(0, 0, 10, 10);
        // The window is shown so that isVisible reports the panel's own state and keys can reach
        // it.
        FWindow.show();
    }

    QWidget FWindow;
    KeyCounter FFocus{&FWindow};
    TDragPanel FPanel{FWindow};
};

// The inner panel is 400×100 at y = 50, centred horizontally. (640 − 400) / 2 = 120, and for 901
// wide (901 − 400) / 2 = 250.5, which truncates to 250. The overlay follows the resize.
TEST_F(DragPanelTest, CoversTheWindowWithTheInnerPanelCentredNearTheTop) {
    EXPECT_FALSE(FPanel.isVisible());
    EXPECT_EQ(FPanel.geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(FPanel.InnerPanel().geometry(), QRect(120, 50, 400, 100));
    FWindow.resize(901, 600);
    EXPECT_EQ(FPanel.geometry(), QRect(0, 0, 901, 600));
    EXPECT_EQ(FPanel.InnerPanel().geometry(), QRect(250, 50, 400, 100));

    EXPECT_EQ(FPanel.palette().color(QPalette::Window), QColor(32, 32, 32));
    EXPECT_TRUE(FPanel.autoFillBackground());
    EXPECT_EQ(FPanel.InnerPanel().palette().color(QPalette::Window), QColor(16, 16, 16));
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(FPanel.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // The opacity is 128/255, about 0.502, checked in 0–255 units.
    EXPECT_NEAR(effect->opacity() * 255, 128, 0.01);
    EXPECT_EQ(FPanel.cursor().shape(), Qt::SizeAllCursor);
    // Only the ClickFocus bit is tested, so a wider focus policy that includes it also passes.
    EXPECT_NE(FPanel.focusPolicy() & Qt::ClickFocus, 0);

    const QLabel& label = FPanel.Label();
    EXPECT_EQ(label.text(), QString::fromUtf8("\xF0\x9F\x96\xB1\xEF\xB8\x8F Drag Mode Active\n"
                                              "\n"
                                              "Hold left mouse button to drag window\n"
                                              "        \xE2\x80\xA2 Release to place \xE2\x80\xA2         "));
    EXPECT_EQ(label.alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label.wordWrap());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(label.font().family(), "Segoe UI");
    EXPECT_EQ(label.font().pointSize(), 12);
    EXPECT_EQ(label.geometry(), FPanel.InnerPanel().rect());
}

// In each step, modifiers lists the keys already held when the event arrives. Ctrl pressed alone
// does not show the panel, but Ctrl pressed while Alt is held does. Ctrl+Alt+arrow moves the
// window 5 px, for example from 100 to 95, and releasing either modifier hides the panel.
TEST_F(DragPanelTest, KeysShowMoveAndHideIt) {
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    enum Kind { Press, Release };
    const struct {
        Kind kind;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool visibleAfter;
        QPoint windowAfter;
        bool passedOn;
        const char* step;
    } steps[] = {
        {Press, Qt::Key_Control, Qt::NoModifier, false, {100, 80}, true, "Ctrl alone"},
        {Press, Qt::Key_Left, Qt::ControlModifier, false, {100, 80}, true, "Ctrl+Left while hidden"},
        {Press, Qt::Key_Control, Qt::AltModifier, true, {100, 80}, false, "Ctrl while Alt is held"},
        {Press, Qt::Key_Left, both, true, {95, 80}, false, "Ctrl+Alt+Left"},
        {Press, Qt::Key_Up, both, true, {95, 75}, false, "Ctrl+Alt+Up"},
        {Press, Qt::Key_Right, both, true, {100, 75}, false, "Ctrl+Alt+Right"},
        {Press, Qt::Key_Down, both, true, {100, 80}, false, "Ctrl+Alt+Down"},
        {Press, Qt::Key_Down, both, true, {100, 85}, false, "Ctrl+Alt+Down again"},
        {Press, Qt::Key_A, both, true, {100, 85}, false, "Ctrl+Alt+A is swallowed"},
        {Press, Qt::Key_A, Qt::NoModifier, true, {100, 85}, true, "a plain key passes on"},
        {Press, Qt::Key_Escape, Qt::NoModifier, false, {100, 85}, false, "Esc hides it"},
        {Press, Qt::Key_Escape, Qt::NoModifier, false, {100, 85}, true, "Esc when hidden passes on"},
        {Press, Qt::Key_Alt, Qt::ControlModifier, true, {100, 85}, false, "Alt while Ctrl is held"},
        {Release, Qt::Key_Alt, Qt::ControlModifier, false, {100, 85}, false, "releasing Alt hides it"},
        {Press, Qt::Key_Control, Qt::AltModifier, true, {100, 85}, false, "shown again"},
        {Release, Qt::Key_Control, Qt::AltModifier, false, {100, 85}, false, "releasing Ctrl hides it"},
    };
    for (const auto& s : steps) {
        // The count before the event, so the step can tell whether this one press reached FFocus.
        const int before = FFocus.presses;
        // One event each, with the modifiers held before it (QTest would press them first).
        QKeyEvent event(s.kind == Press ? QEvent::KeyPress : QEvent::KeyRelease, s.key, s.modifiers);
        // sendEvent delivers synchronously, so the panel's state is already final on the next
        // line.
        QApplication::sendEvent(&FFocus, &event);
        EXPECT_EQ(FPanel.isVisible(), s.visibleAfter) << s.step;
        EXPECT_EQ(FWindow.pos(), s.windowAfter) << s.step;
        // Only presses are counted, because KeyCounter overrides only keyPressEvent.
        if (s.kind == Press) {
            EXPECT_EQ(FFocus.presses > before, s.passedOn) << s.step;
        }
    }
}

TEST_F(DragPanelTest, CtrlAltArrowPressedInTurnShowsItAndMovesTheWindow) {
    // Ctrl, then Alt with Ctrl held, then the arrow: the order a keyboard sends them in.
    QTest::keyPress(&FFocus, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(FPanel.isVisible());
    EXPECT_EQ(FWindow.pos(), QPoint(95, 80));
    // keyRelease releases the modifiers after the arrow key, and the release of Ctrl or Alt hides
    // the panel.
    QTest::keyRelease(&FFocus, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(FPanel.isVisible());
}

TEST_F(DragPanelTest, ShownItTakesTheFocusAndTheKeysSentToIt) {
    // Activate shows the panel and gives it the window's focus, so the keys below go straight to
    // it.
    FPanel.Activate();
    EXPECT_TRUE(FPanel.isVisible());
    EXPECT_EQ(FWindow.focusWidget(), &FPanel);
    QTest::keyPress(&FPanel, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl+Alt+Right moves the window 5 px right, from 100 to 105.
    EXPECT_EQ(FWindow.pos(), QPoint(105, 80));
    QTest::keyPress(&FPanel, Qt::Key_Escape);
    EXPECT_FALSE(FPanel.isVisible());
}

// other is a separate top-level window. Ctrl with Alt held there shows nothing, and presses == 1
// shows the key was not swallowed.
TEST_F(DragPanelTest, KeysOfAnotherWindowAreNotItsBusiness) {
    KeyCounter other;
    other.show();
    QKeyEvent chord(QEvent::KeyPress, Qt::Key_Control, Qt::AltModifier);
    QApplication::sendEvent(&other, &chord);
    EXPECT_FALSE(FPanel.isVisible());
    EXPECT_EQ(other.presses, 1);
}

// Only a left-button drag moves the window, by the pointer's movement within the panel. Pressing
// at (10, 10) and moving to (30, 25) shifts the window by (20, 15), from (100, 80) to (120, 95).
TEST_F(DragPanelTest, DraggingWithTheLeftButtonMovesTheWindow) {
    FPanel.Activate();
    // Another button does not drag.
    QTest::mousePress(&FPanel, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseMove(&FPanel, QPoint(50, 50));
    QTest::mouseRelease(&FPanel, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(FWindow.pos(), QPoint(100, 80));

    QTest::mousePress(&FPanel, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&FPanel, QPoint(30, 25));
    EXPECT_EQ(FWindow.pos(), QPoint(120, 95));
    // The window followed, so the pointer is back where it was taken within the panel.
    QTest::mouseMove(&FPanel, QPoint(10, 10));
    EXPECT_EQ(FWindow.pos(), QPoint(120, 95));
    // Moving from the grab point (10, 10) to (5, 12) is a delta of (−5, 2), which takes the window
    // from (120, 95) to (115, 97).
    QTest::mouseMove(&FPanel, QPoint(5, 12));
    EXPECT_EQ(FWindow.pos(), QPoint(115, 97));
    QTest::mouseRelease(&FPanel, Qt::LeftButton, {}, QPoint(5, 12));
    // After the release, pointer movement no longer drags the window.
    QTest::mouseMove(&FPanel, QPoint(200, 200));
    EXPECT_EQ(FWindow.pos(), QPoint(115, 97));
}

} // namespace
} // namespace tessaloom
