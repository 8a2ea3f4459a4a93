#include "platform/SingleInstance.h"

#include "common/Text.h"

#include <QDataStream>
#include <QLocalSocket>

namespace tessaloom {
namespace {

constexpr int kWaitMs = 2000;

QByteArray ArgumentsBlock(const std::vector<std::string>& arguments) {
    QByteArray block;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        block += QByteArray::fromStdString(Utf8ToUtf16Le(arguments[i]));
        block += QByteArray(2, '\0');
    }
    block += QByteArray(2, '\0');
    return block;
}

bool Send(QLocalSocket& socket, const QByteArray& bytes) {
    socket.write(bytes);
    return socket.waitForBytesWritten(kWaitMs);
}

} // namespace

bool InstanceCheckSaysRun(const QString& className, const std::vector<std::string>& arguments) {
    QLocalSocket socket;
    socket.connectToServer(className);
    if (!socket.waitForConnected(kWaitMs)) return true;  // no running instance
    if (!Send(socket, QByteArray(1, kRestoreRequest))) return true;

    bool accepted = true;  // without arguments there is nothing to hand over
    if (arguments.size() > 1) {
        const QByteArray block = ArgumentsBlock(arguments);
        QByteArray request(1, kArgumentsRequest);
        QDataStream out(&request, QIODevice::Append);
        out.setByteOrder(QDataStream::LittleEndian);
        out << kArgumentsTag << static_cast<quint32>(block.size());
        request += block;
        if (!Send(socket, request)) return true;
        while (socket.bytesAvailable() < 4 && socket.waitForReadyRead(kWaitMs)) {}
        const QByteArray answer = socket.read(4);
        accepted = answer.size() == 4 && answer == QByteArray("\x01\x00\x00\x00", 4);
    }
    if (!accepted) return true;
    Send(socket, QByteArray(1, kComeToFrontRequest));
    socket.disconnectFromServer();
    return false;
}

TInstanceServer::TInstanceServer(const QString& className, std::function<void()> bringUp, QObject* parent)
    : QObject(parent), FBringUp(std::move(bringUp)) {
    if (!FServer.listen(className)) {
        // A socket left behind by an instance that did not end cleanly.
        QLocalServer::removeServer(className);
        FServer.listen(className);
    }
    connect(&FServer, &QLocalServer::newConnection, this, &TInstanceServer::OnConnection);
}

void TInstanceServer::OnConnection() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        new TInstanceConnection(socket, FBringUp);
    }
}

TInstanceConnection::TInstanceConnection(QLocalSocket* socket, std::function<void()> bringUp)
    : QObject(socket), FSocket(socket), FBringUp(std::move(bringUp)) {
    connect(socket, &QLocalSocket::readyRead, this, &TInstanceConnection::OnReadyRead);
}

void TInstanceConnection::OnReadyRead() {
    constexpr quint32 kMaxBlock = 1 << 20;
    FPending += FSocket->readAll();
    while (!FPending.isEmpty()) {
        const char kind = FPending.front();
        if (kind == kArgumentsRequest) {
            if (FPending.size() < 9) return;
            QDataStream in(FPending.mid(1, 8));
            in.setByteOrder(QDataStream::LittleEndian);
            quint32 tag = 0, size = 0;
            in >> tag >> size;
            if (size > kMaxBlock) return FSocket->abort();
            if (FPending.size() < 9 + static_cast<qint64>(size)) return;
            FPending.remove(0, 9 + size);
            FSocket->write(QByteArray(4, '\0'));  // the command line is never taken over
            continue;
        }
        FPending.remove(0, 1);
        if (kind == kRestoreRequest || kind == kComeToFrontRequest) FBringUp();
    }
}

} // namespace tessaloom
