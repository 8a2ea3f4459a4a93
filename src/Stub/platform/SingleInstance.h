#pragma once
// One running instance per executable: the first instance listens on a local
// socket named by its instance class name; a later one asks it to come to the
// front and hands over its command line, which the first never accepts.

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace tessaloom {

// Requests of the socket protocol, one byte each; 'D' is followed by a
// 32-bit tag (0xDE1F1DAB), a 32-bit byte count and the arguments block
// (each argument as UTF-16 text and a 0 unit, then one more 0 unit), and is
// answered with a 32-bit 0: not accepted.
inline constexpr char kRestoreRequest = 'R';
inline constexpr char kArgumentsRequest = 'D';
inline constexpr char kComeToFrontRequest = 'U';
inline constexpr quint32 kArgumentsTag = 0xDE1F1DAB;

// Where the socket of `className` lives: in the user's runtime folder, where
// no other user can take the name first. Empty without such a folder; there
// is then no single-instance check.
QString InstanceSocketPath(const QString& className);

// The new instance's check: false when another instance took the start over
// (it was found and the arguments, if any, were accepted). A listener of
// another user is no instance of ours: it is told nothing, and the check says
// run.
bool InstanceCheckSaysRun(const QString& className, const std::vector<std::string>& arguments);

// The running instance's side: answers requests and calls `bringUp` to show,
// restore and raise the main window.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    TInstanceServer(const QString& className, std::function<void()> bringUp, QObject* parent);

    bool Listening() const { return FServer.isListening(); }

private:
    void OnConnection();

    QLocalServer FServer;
    std::function<void()> FBringUp;
};

// One connected new instance: collects its requests as they arrive.
class TInstanceConnection : public QObject {
    Q_OBJECT
public:
    TInstanceConnection(QLocalSocket* socket, std::function<void()> bringUp);

private:
    void OnReadyRead();

    QLocalSocket* FSocket;
    std::function<void()> FBringUp;
    QByteArray FPending;
};

} // namespace tessaloom
