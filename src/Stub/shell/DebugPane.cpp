/*
 * Sets the log pane up read-only, unwrapped and hidden at start; a double-click is consumed and
 * hides the pane instead of selecting text.
 */
#include "shell/DebugPane.h"

#include <QMouseEvent>

namespace tessaloom {

TDebugPane::TDebugPane(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("debugMessagesMem"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFixedHeight(65);
    hide();
}

void TDebugPane::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    hide();
}

} // namespace tessaloom
