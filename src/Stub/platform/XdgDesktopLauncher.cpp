#include "platform/XdgDesktopLauncher.h"

#include "common/DebugOutput.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <utility>

namespace tessaloom {

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

} // namespace

QStringList SplitArguments(const std::string& arguments) { return QProcess::splitCommand(ToQString(arguments)); }

TXdgDesktopLauncher::TXdgDesktopLauncher(std::optional<QDBusConnection> bus, UrlOpener openUrl, std::chrono::milliseconds callTimeout)
    : FBus(std::move(bus)),
      FOpenUrl(openUrl ? std::move(openUrl)
                       : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })),
      FCallTimeout(callTimeout) {}

TLaunchCode TXdgDesktopLauncher::OpenUrl(const std::string& url) {
    const QUrl address(ToQString(url), QUrl::StrictMode);
    if (!address.isValid()) return TLaunchCode::FileNotFound;
    return FOpenUrl(address) ? TLaunchCode::Launched : TLaunchCode::NoAssociation;
}

TLaunchCode TXdgDesktopLauncher::OpenPath(const std::string& path) {
    return FOpenUrl(QUrl::fromLocalFile(ToQString(path))) ? TLaunchCode::Launched : TLaunchCode::NoAssociation;
}

TLaunchCode TXdgDesktopLauncher::StartProgram(const std::string& program, const std::string& arguments,
                                              const std::string& workingDir) {
    // The caller has seen an executable file, so a start that fails is one
    // the system could not load.
    return QProcess::startDetached(ToQString(program), SplitArguments(arguments), ToQString(workingDir))
               ? TLaunchCode::Launched
               : TLaunchCode::BadFormat;
}

bool TXdgDesktopLauncher::CallFileManager(const QString& method, const std::string& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    // URIs in their encoded form: a file manager reads "a b.txt" written
    // out plainly as an address with a blank in it.
    call << QStringList{QUrl::fromLocalFile(ToQString(path)).toString(QUrl::FullyEncoded)} << QString();
    if (!FBus) FBus = QDBusConnection::sessionBus();
    const QDBusMessage reply = FBus->call(call, QDBus::Block, static_cast<int>(FCallTimeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    DebugOutput::Write("File manager did not answer " + method.toStdString() + ": " +
                       reply.errorMessage().toStdString());
    return false;
}

TLaunchCode TXdgDesktopLauncher::OpenFolder(const std::string& folder) {
    return OpenPath(folder) == TLaunchCode::Launched ? TLaunchCode::Launched : TLaunchCode::FileNotFound;
}

TLaunchCode TXdgDesktopLauncher::ShowItem(const std::string& path) {
    if (CallFileManager(QStringLiteral("ShowItems"), path)) return TLaunchCode::Launched;
    // Without a file manager service the folder still opens, only without
    // the file selected.
    return OpenFolder(std::filesystem::path(path).parent_path().string());
}

TLaunchCode TXdgDesktopLauncher::ShowFolder(const std::string& path) {
    if (CallFileManager(QStringLiteral("ShowFolders"), path)) return TLaunchCode::Launched;
    return OpenFolder(path);
}

TLaunchCode TXdgDesktopLauncher::OpenTerminal(const std::vector<std::string>& argv, const std::string& workingDir) {
    // Debian's alternative for the user's terminal; every terminal it may
    // name takes "-e" followed by the program and its arguments.
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty()) return TLaunchCode::FileNotFound;
    QStringList arguments{QStringLiteral("-e")};
    for (const std::string& word : argv) arguments << ToQString(word);
    return QProcess::startDetached(terminal, arguments, ToQString(workingDir)) ? TLaunchCode::Launched
                                                                               : TLaunchCode::BadFormat;
}

} // namespace tessaloom
