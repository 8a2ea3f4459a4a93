#pragma once
// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that a
// host asked to end by the system (log-out, `kill`, Ctrl+C in a terminal)
// closes its window the way the user's Exit does: settings saved, folders
// cleaned up, the browser engine shut down.

#include <QObject>

class QSocketNotifier;

namespace tessaloom {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

signals:
    void terminationRequested();

private:
    void OnReadable();

    int FPipe[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace tessaloom
