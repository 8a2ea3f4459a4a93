// The desktop launcher without starting real desktop programs: the file
// manager is a small service on a private session bus that the test starts
// itself, the desktop's address handler is a recording function, and the
// programs and the terminal are shell scripts that write down how they were
// started.

#include "platform/XdgDesktopLauncher.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves both as the bus name the fake file manager claims and as the interface name its handler
// checks, so a call on any other interface is left unhandled.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// A dbus-daemon of the test's own, with no activatable services, so that no
// file manager on the machine can answer.
class PrivateBus {
public:
    // Writes a bus configuration that listens in the test's own folder and allows any sending,
    // owning and receiving, then starts dbus-daemon in the foreground and reads the address it
    // prints.
    PrivateBus() {
        const fs::path config = FFolder / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << FFolder.Path().string()
                              << "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow own=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        FDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + QString::fromStdString(config),
                                                      QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        // Reads until a whole line has arrived or ten seconds pass without output; if the daemon
        // prints nothing, FAddress stays empty, Running() is false and SetUp fails the test.
        while (!FAddress.endsWith('\n') && FDaemon.waitForReadyRead(10000))
            FAddress += QString::fromUtf8(FDaemon.readAll());
        FAddress = FAddress.trimmed();
    }
    // Named connections are dropped before the daemon is stopped.
    ~PrivateBus() {
        for (const QString& name : FNames) QDBusConnection::disconnectFromBus(name);
        FDaemon.terminate();
        FDaemon.waitForFinished(10000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Running() const { return !FAddress.isEmpty(); }
    // Each name is remembered because Qt keeps a named connection until disconnectFromBus is
    // called with that name, which the destructor does.
    QDBusConnection Connect(const QString& name) {
        FNames.push_back(name);
        return QDBusConnection::connectToBus(FAddress, name);
    }

private:
    test::TempDir FFolder;
    QProcess FDaemon;
    QString FAddress;
    std::vector<QString> FNames;
};

// Records each call as "<method> <first address>". On a thread of its own,
// because the launcher waits for the answer on the test's thread.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Takes only messages on the service interface with exactly two arguments and records the
    // first entry of the first argument's string list (empty if the list is empty); any other
    // message returns false and gets no reply from here. The reply carries no arguments.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kService || message.arguments().size() != 2) return false;
        {
            const std::lock_guard lock(FMutex);
            FCalls.push_back(message.member().toStdString() + " " +
                             message.arguments()[0].toStringList().value(0).toStdString());
        }
        connection.send(message.createReply());
        return true;
    }
    // Returns a copy under the lock, because the handler appends on the service thread while the
    // test thread reads.
    std::vector<std::string> Calls() {
        const std::lock_guard lock(FMutex);
        return FCalls;
    }

private:
    std::mutex FMutex;
    std::vector<std::string> FCalls;
};

// Until the file exists and holds a complete last line; false after a minute.
bool WaitForFile(const fs::path& path) {
    // A steady clock keeps the one-minute limit unaffected by changes to the wall clock.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        // The recorder prints "end" last, so a file ending in "end\n" was written in full; a
        // missing or partial file is read again 10 ms later.
        if (file && text.str().ends_with("end\n")) return true;
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(10ms);
    }
}

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A program that writes its folder and each argument on a line of its own.
void WriteRecorder(const fs::path& path, const fs::path& record) {
    // Shell builtins only: the terminal's test runs it with an empty PATH.
    std::ofstream(path) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo end; } > '"
                        << record.string() << "'\n";
    // owner_all gives the owner read, write and execute, which lets the launcher run the script.
    fs::permissions(path, fs::perms::owner_all);
}

class XdgDesktopLauncherTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FBus.Running()) << "dbus-daemon did not start"; }
    // Only when StartFileManager ran: the object is unregistered before its thread stops, so no
    // call is dispatched to it afterwards.
    void TearDown() override {
        if (FServiceThread.isRunning()) {
            FServiceBus.unregisterObject(kPath);
            FServiceThread.quit();
            FServiceThread.wait();
        }
    }

    // The object is moved to the started thread so its messages are handled there while the test
    // thread blocks in the launcher; it is registered at the path before the name is claimed, so
    // once the name is owned the object already answers.
    void StartFileManager() {
        FServiceThread.start();
        FService.moveToThread(&FServiceThread);
        FServiceBus = FBus.Connect(QStringLiteral("file-manager"));
        ASSERT_TRUE(FServiceBus.registerVirtualObject(kPath, &FService));
        ASSERT_TRUE(FServiceBus.registerService(kService));
    }

    // Each call connects again under the name "launcher"; the handler records every URL it gets
    // and returns FHandlerAnswers as it stands at that moment, so a test can change the answer
    // midway.
    TXdgDesktopLauncher Launcher() {
        return TXdgDesktopLauncher(FBus.Connect(QStringLiteral("launcher")), [this](const QUrl& url) {
            FOpened.push_back(url.toString().toStdString());
            return FHandlerAnswers;
        });
    }

    test::TempDir FDir;
    PrivateBus FBus;
    QThread FServiceThread;
    FakeFileManager FService;
    // Holds a connection with an empty name until StartFileManager replaces it with a real one.
    QDBusConnection FServiceBus{QString()};
    std::vector<std::string> FOpened;
    bool FHandlerAnswers = true;
};

TEST_F(XdgDesktopLauncherTest, TheFileManagerShowsItemsAndFolders) {
    StartFileManager();
    TXdgDesktopLauncher launcher = Launcher();
    const std::string file = (FDir / "a b.txt").string();
    // The space in the file name reaches the file manager as %20, as the expected call list shows.
    EXPECT_EQ(launcher.ShowItem(file), TLaunchCode::Launched);
    EXPECT_EQ(launcher.ShowFolder(FDir.Path().string()), TLaunchCode::Launched);
    EXPECT_EQ(FService.Calls(), (std::vector<std::string>{"ShowItems file://" + FDir.Path().string() + "/a%20b.txt",
                                                          "ShowFolders file://" + FDir.Path().string()}));
    EXPECT_TRUE(FOpened.empty());
}

TEST_F(XdgDesktopLauncherTest, WithoutAFileManagerTheFolderOpensInItsHandler) {
    TXdgDesktopLauncher launcher = Launcher();
    // With no file manager on the bus, showing an item opens its parent folder through the
    // handler, so both calls record the folder's URL.
    EXPECT_EQ(launcher.ShowItem((FDir / "x.txt").string()), TLaunchCode::Launched);
    EXPECT_EQ(launcher.ShowFolder(FDir.Path().string()), TLaunchCode::Launched);
    EXPECT_EQ(FOpened, (std::vector<std::string>{"file://" + FDir.Path().string(), "file://" + FDir.Path().string()}));

    FHandlerAnswers = false;
    // Once the handler refuses, ShowItem reports FileNotFound while OpenPath and OpenUrl report
    // NoAssociation.
    EXPECT_EQ(launcher.ShowItem((FDir / "x.txt").string()), TLaunchCode::FileNotFound);
    EXPECT_EQ(launcher.OpenPath((FDir / "x.txt").string()), TLaunchCode::NoAssociation);
    EXPECT_EQ(launcher.OpenUrl("mailto:someone@example.org"), TLaunchCode::NoAssociation);
    EXPECT_EQ(FOpened.back(), "mailto:someone@example.org");
}

TEST_F(XdgDesktopLauncherTest, ProgramsGetTheirArgumentsAsWordsWithoutAShell) {
    TXdgDesktopLauncher launcher = Launcher();
    const fs::path record = FDir / "record";
    WriteRecorder(FDir / "tool", record);
    fs::create_directories(FDir / "work");
    // The expected record shows the quotes grouping "b c" into one word, the backslash kept, and
    // $HOME;true passed unexpanded, since no shell runs.
    EXPECT_EQ(
        launcher.StartProgram((FDir / "tool").string(), R"(-a "b c" C:\dir $HOME;true)", (FDir / "work").string()),
        TLaunchCode::Launched);
    ASSERT_TRUE(WaitForFile(record));
    EXPECT_EQ(ReadText(record), (FDir / "work").string() + "\n-a\nb c\nC:\\dir\n$HOME;true\nend\n");
}

TEST_F(XdgDesktopLauncherTest, TheTerminalIsTheSystemsTerminalEmulator) {
    TXdgDesktopLauncher launcher = Launcher();
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    fs::create_directories(FDir / "bin");
    ::setenv("PATH", (FDir / "bin").c_str(), 1);
    EXPECT_EQ(launcher.OpenTerminal({"/bin/sh", "-c", "echo hi"}, {}), TLaunchCode::FileNotFound);

    const fs::path record = FDir / "record";
    WriteRecorder(FDir / "bin" / "x-terminal-emulator", record);
    EXPECT_EQ(launcher.OpenTerminal({"/bin/sh", "-c", "echo hi"}, FDir.Path().string()), TLaunchCode::Launched);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(WaitForFile(record));
    // The terminal starts in the given folder and gets -e followed by each word of the command as
    // its own argument.
    EXPECT_EQ(ReadText(record), FDir.Path().string() + "\n-e\n/bin/sh\n-c\necho hi\nend\n");
}

} // namespace
} // namespace tessaloom
