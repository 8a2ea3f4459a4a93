#pragma once
// The developer log's pane: plain-text lines at the bottom of the main
// window, 65 pixels high, scrolled vertically, never wrapped. A double-click
// puts it away for the rest of the run.

#include <QPlainTextEdit>

namespace tessaloom {

class TDebugPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDebugPane(QWidget* parent = nullptr);

    void AppendLine(const QString& line) { appendPlainText(line); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace tessaloom
