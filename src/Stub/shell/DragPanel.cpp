/*
 * Implements the drag overlay: the constructor builds a dim, half-transparent panel with a centred
 * inner label, keeps it sized to the area and installs itself as an event filter on the whole
 * application. Key presses and releases in the area's window reach KeyPressed and KeyReleased
 * through eventFilter. Completing the Ctrl+Alt chord shows the overlay, arrows with the chord move
 * the top-level window by kStep, Escape hides it, and releasing Ctrl or Alt ends any drag and
 * hides it. A left press hands the drag to the platform through startSystemMove where it can, or
 * else moves the window by the pointer's offset from FDragStart.
 */
#include "shell/DragPanel.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

namespace tessaloom {

namespace {

// Size of the inner panel and its distance from the overlay's top, in pixels.
constexpr int kInnerWidth = 400;
constexpr int kInnerHeight = 100;
constexpr int kInnerTop = 50;

// Without setAutoFillBackground a child widget does not paint its Window colour, so the fill would
// not show.
void Fill(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// True only when both Ctrl and Alt are held in the event's modifier state.
bool CtrlAndAlt(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier);
}

} // namespace

QString TDragPanel::Text() {
    return QString::fromUtf8("\U0001F5B1\uFE0F Drag Mode Active\n\nHold left mouse button to drag window\n") +
           QString(8, ' ') + QString::fromUtf8("\u2022 Release to place \u2022") + QString(9, ' ');
}

TDragPanel::TDragPanel(QWidget& area) : QWidget(&area), FArea(area) {
    Fill(*this, QColor(32, 32, 32));
    // The whole overlay, inner panel and text included, is half transparent.
    auto* opacity = new QGraphicsOpacityEffect(this);
    // 128 of 255, about half opacity.
    opacity->setOpacity(128.0 / 255.0);
    setGraphicsEffect(opacity);
    setCursor(Qt::SizeAllCursor);
    // StrongFocus is needed for the setFocus calls in Activate and mousePressEvent to take effect.
    setFocusPolicy(Qt::StrongFocus);

    FInner = new QWidget(this);
    Fill(*FInner, QColor(16, 16, 16));
    FInner->resize(kInnerWidth, kInnerHeight);
    FLabel = new QLabel(Text(), FInner);
    // The inner panel keeps a fixed size, so the label is sized to it once here.
    FLabel->setGeometry(FInner->rect());
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    // The label draws no background of its own, so the inner panel's darker fill shows through.
    FLabel->setAttribute(Qt::WA_TranslucentBackground);
    FLabel->setAutoFillBackground(false);
    QPalette text = FLabel->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    FLabel->setPalette(text);
    QFont font("Segoe UI");
    font.setPointSize(12);
    FLabel->setFont(font);

    FollowArea();
    hide();
    // Installed on the application rather than on the area, so key events of every widget pass
    // through eventFilter before their receivers get them; InOurWindow narrows them to this
    // window, and the area's resizes arrive the same way.
    qApp->installEventFilter(this);
}

void TDragPanel::Activate() {
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void TDragPanel::Deactivate() {
    lower();
    hide();
}

// A receiver that is not a widget never counts.
bool TDragPanel::InOurWindow(QObject* receiver) const {
    const auto* widget = qobject_cast<QWidget*>(receiver);
    return widget && widget->window() == FArea.window();
}

// Returning true swallows the event for its receiver; resizes are only observed, never consumed.
bool TDragPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
            if (watched == &FArea) FollowArea();
            break;
        case QEvent::KeyPress:
            if (InOurWindow(watched)) return KeyPressed(static_cast<const QKeyEvent&>(*event));
            break;
        case QEvent::KeyRelease:
            if (InOurWindow(watched)) return KeyReleased(static_cast<const QKeyEvent&>(*event));
            break;
        default:
            break;
    }
    return false;
}

bool TDragPanel::KeyPressed(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Ctrl pressed while Alt is held, or the other way round: both are down now.
    const bool completesChord = (key == Qt::Key_Control && modifiers.testFlag(Qt::AltModifier)) ||
                                (key == Qt::Key_Alt && modifiers.testFlag(Qt::ControlModifier));
    // While hidden, only the key that completes the chord is taken; every other key goes on to its
    // widget.
    if (!isVisible()) {
        if (!completesChord) return false;
        Activate();
        return true;
    }
    // While shown with the chord held, every key is swallowed; only the arrows act, e.g. Left
    // moves the window 5 pixels left.
    if (CtrlAndAlt(modifiers) || completesChord) {
        raise();
        switch (key) {
            case Qt::Key_Left:
                MoveWindowBy({-kStep, 0});
                break;
            case Qt::Key_Right:
                MoveWindowBy({kStep, 0});
                break;
            case Qt::Key_Up:
                MoveWindowBy({0, -kStep});
                break;
            case Qt::Key_Down:
                MoveWindowBy({0, kStep});
                break;
            default:
                break;
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        Deactivate();
        return true;
    }
    return false;
}

bool TDragPanel::KeyReleased(const QKeyEvent& event) {
    // Auto-repeated releases come while the key is still held, so they must not end the mode.
    if (event.isAutoRepeat()) return false;
    // Releasing either chord key ends drag mode and any mouse drag in progress; the release itself
    // is never consumed.
    if (event.key() == Qt::Key_Control || event.key() == Qt::Key_Alt) {
        FDragging = false;
        Deactivate();
    }
    return false;
}

void TDragPanel::MoveWindowBy(QPoint offset) {
    // The top-level window moves, not the area, which may be a child inside it.
    QWidget* window = FArea.window();
    window->move(window->pos() + offset);
}

// Done here rather than on a resize event, which a hidden widget gets only
// when it is shown.
void TDragPanel::FollowArea() {
    // The area's rect starts at 0,0, so the overlay, being its child, covers it exactly.
    setGeometry(FArea.rect());
    // Anchored to the top, centred across.
    FInner->move((width() - kInnerWidth) / 2, kInnerTop);
}

void TDragPanel::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // Other buttons go to the default handling.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Where the platform moves windows itself (Wayland allows nothing
    // else), it gets the drag; elsewhere the window follows the pointer,
    // which Qt holds for this widget until the button is released.
    if (QWindow* handle = FArea.window()->windowHandle(); handle && handle->startSystemMove()) return;
    // FDragStart stays fixed: since the window follows the pointer, each move event shifts the
    // window only by how far the pointer has strayed from that spot.
    FDragging = true;
    FDragStart = event->position().toPoint();
}

void TDragPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging) return QWidget::mouseMoveEvent(event);
    // Pressed at (100, 40) and moved to (103, 42), the window moves by (3, 2).
    MoveWindowBy(event->position().toPoint() - FDragStart);
}

void TDragPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button's release ends the drag.
    if (event->button() == Qt::LeftButton) FDragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace tessaloom
