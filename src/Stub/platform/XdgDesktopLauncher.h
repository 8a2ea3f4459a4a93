#pragma once
// The desktop launcher of a freedesktop.org desktop: files and addresses go
// to the handlers the user chose (QDesktopServices, which asks xdg-open or
// the desktop portal), programs are started detached with their arguments
// split into words but never handed to a shell, the file manager is asked
// over D-Bus to show an item (org.freedesktop.FileManager1), and a terminal
// window is the system's x-terminal-emulator.

#include "bridge/DesktopLauncher.h"

#include <QDBusConnection>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaloom {

// `arguments` as words: blanks separate them, double quotes group them, and
// a double quote inside a quoted group is written as three. Backslashes are
// ordinary characters, so Windows-style paths pass unharmed.
QStringList SplitArguments(const std::string& arguments);

class TXdgDesktopLauncher : public IDesktopLauncher {
public:
    // Hands an address to the desktop's handler for it; false when there is none.
    using UrlOpener = std::function<bool(const QUrl& url)>;

    // How long the file manager may take to answer. The call is made on the
    // UI thread; a file manager the bus has to start first still answers
    // well within it.
    static constexpr std::chrono::milliseconds kDefaultCallTimeout{5000};

    // `bus`: in tests a private one; by default the session bus, reached
    // when the file manager is first needed (connecting costs the window's
    // start milliseconds). `openUrl`: by default QDesktopServices::openUrl;
    // tests record instead.
    explicit TXdgDesktopLauncher(std::optional<QDBusConnection> bus = std::nullopt, UrlOpener openUrl = {},
                                 std::chrono::milliseconds callTimeout = kDefaultCallTimeout);

    TLaunchCode OpenUrl(const std::string& url) override;
    TLaunchCode OpenPath(const std::string& path) override;
    TLaunchCode StartProgram(const std::string& program, const std::string& arguments,
                             const std::string& workingDir) override;
    TLaunchCode ShowItem(const std::string& path) override;
    TLaunchCode ShowFolder(const std::string& path) override;
    TLaunchCode OpenTerminal(const std::vector<std::string>& argv, const std::string& workingDir) override;

private:
    // Calls a method of the file manager service with one file address;
    // false when no file manager answered.
    bool CallFileManager(const QString& method, const std::string& path);
    // The folder in the file manager's stead: opened in its default handler.
    TLaunchCode OpenFolder(const std::string& folder);

    std::optional<QDBusConnection> FBus;
    UrlOpener FOpenUrl;
    const std::chrono::milliseconds FCallTimeout;
};

} // namespace tessaloom
