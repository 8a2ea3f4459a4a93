/*
 * Lets a starting program defer to one already running for the same instance class name, over a
 * local socket in the user's runtime folder. The new instance connects, checks that the peer is
 * the same user, sends 'R', then, if it has arguments, sends 'D' with the arguments block and
 * reads a 4-byte answer; only an accepted answer leads to 'U' and a "don't run" result. The
 * running instance's TInstanceServer accepts only same-user connections and hands each to a
 * TInstanceConnection. That connection buffers bytes, parses requests, answers 'D' with zeros and
 * calls bringUp on 'R' or 'U'.
 */
#include "platform/SingleInstance.h"

#include "common/DebugOutput.h"
#include "common/Text.h"
#include "platform/PrivateFolder.h"

#include <QDataStream>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace tessaloom {
namespace {

// Bounds every connect, write and read wait, so a stalled instance delays a start by at most this
// long per wait instead of hanging it.
constexpr int kWaitMs = 2000;

// The user at the other end of a connected local socket, as the kernel
// recorded it when that end connected or started listening.
bool PeerIsThisUser(const QLocalSocket& socket) {
    // If getsockopt fails or returns a short record, the result is false, so an unknown peer
    // counts as another user.
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

// Skips arguments[0], the program itself. For {"app","a"}, 'a' becomes one UTF-16 unit, followed
// by a 0 unit and then the final 0 unit: 6 bytes.
QByteArray ArgumentsBlock(const std::vector<std::string>& arguments) {
    QByteArray block;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        block += QByteArray::fromStdString(Utf8ToUtf16Le(arguments[i]));
        block += QByteArray(2, '\0');
    }
    block += QByteArray(2, '\0');
    return block;
}

// Callers treat false as "start anyway".
bool Send(QLocalSocket& socket, const QByteArray& bytes) {
    socket.write(bytes);
    return socket.waitForBytesWritten(kWaitMs);
}

} // namespace

QString InstanceSocketPath(const QString& className) {
    const std::string folder = UserRuntimeFolder();
    return folder.empty() ? QString() : QString::fromStdString(folder) + className;
}

bool InstanceCheckSaysRun(const QString& className, const std::vector<std::string>& arguments) {
    const QString path = InstanceSocketPath(className);
    if (path.isEmpty()) return true;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kWaitMs)) return true; // no running instance
    if (!PeerIsThisUser(socket)) {
        DebugOutput::Write("Instance socket " + path.toStdString() + " is held by another user; starting anyway");
        return true;
    }
    // From here on, any failed send lets this instance start.
    if (!Send(socket, QByteArray(1, kRestoreRequest))) return true;

    bool accepted = true; // without arguments there is nothing to hand over
    if (arguments.size() > 1) {
        const QByteArray block = ArgumentsBlock(arguments);
        QByteArray request(1, kArgumentsRequest);
        QDataStream out(&request, QIODevice::Append);
        out.setByteOrder(QDataStream::LittleEndian);
        // QDataStream in Append mode adds the tag and count after the 'D' as little-endian 32-bit
        // numbers, making the 9-byte header OnReadyRead expects.
        out << kArgumentsTag << static_cast<quint32>(block.size());
        request += block;
        if (!Send(socket, request)) return true;
        // Loops until four bytes are buffered or a wait passes with nothing new.
        while (socket.bytesAvailable() < 4 && socket.waitForReadyRead(kWaitMs)) {
        }
        const QByteArray answer = socket.read(4);
        // Only a little-endian 32-bit 1 counts as accepted.
        accepted = answer.size() == 4 && answer == QByteArray("\x01\x00\x00\x00", 4);
    }
    if (!accepted) return true;
    // The send result is ignored because the takeover is already decided.
    Send(socket, QByteArray(1, kComeToFrontRequest));
    socket.disconnectFromServer();
    return false;
}

TInstanceServer::TInstanceServer(const QString& className, std::function<void()> bringUp, QObject* parent)
    : QObject(parent), FBringUp(std::move(bringUp)) {
    const QString path = InstanceSocketPath(className);
    if (path.isEmpty()) {
        DebugOutput::Write("No runtime folder for the instance socket; other starts will not find this instance");
        return;
    }
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer.listen(path)) {
        // A socket left behind by an instance that did not end cleanly, or one
        // whose listener the check above refused: the folder is the user's
        // own, so whatever holds the name there may go.
        QLocalServer::removeServer(path);
        // The result of this second try is not checked here; Listening() reports it.
        FServer.listen(path);
    }
    connect(&FServer, &QLocalServer::newConnection, this, &TInstanceServer::OnConnection);
}

void TInstanceServer::OnConnection() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        // TInstanceConnection takes the socket as its QObject parent, so deleting the socket also
        // deletes the connection.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only this user's own starts may bring the window up.
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new TInstanceConnection(socket, FBringUp);
    }
}

TInstanceConnection::TInstanceConnection(QLocalSocket* socket, std::function<void()> bringUp)
    : QObject(socket), FSocket(socket), FBringUp(std::move(bringUp)) {
    connect(socket, &QLocalSocket::readyRead, this, &TInstanceConnection::OnReadyRead);
}

void TInstanceConnection::OnReadyRead() {
    // An announced block larger than 1 MiB aborts the connection instead of being buffered.
    constexpr quint32 kMaxBlock = 1 << 20;
    FPending += FSocket->readAll();
    while (!FPending.isEmpty()) {
        const char kind = FPending.front();
        if (kind == kArgumentsRequest) {
            // Needs the kind byte, tag and count (9 bytes); otherwise it returns and keeps
            // FPending until more data arrives.
            if (FPending.size() < 9) return;
            QDataStream in(FPending.mid(1, 8));
            in.setByteOrder(QDataStream::LittleEndian);
            quint32 tag = 0, size = 0;
            in >> tag >> size;
            if (size > kMaxBlock) return FSocket->abort();
            // For example, a count of 6 waits for 15 buffered bytes.
            if (FPending.size() < 9 + static_cast<qint64>(size)) return;
            FPending.remove(0, 9 + size);
            FSocket->write(QByteArray(4, '\0')); // the command line is never taken over
            continue;
        }
        // Unknown request bytes are dropped one at a time.
        FPending.remove(0, 1);
        if (kind == kRestoreRequest || kind == kComeToFrontRequest) FBringUp();
    }
}

} // namespace tessaloom
