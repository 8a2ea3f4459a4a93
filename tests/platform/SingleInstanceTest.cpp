// The single-instance socket: a genuine running instance is found and asked to
// come to the front; a listener of another user who took the name is told
// nothing, and the start goes on as a first instance.

#include "platform/SingleInstance.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534; // nobody
const QString kClassName = QStringLiteral("{APP-Demo-2D061B0B}");

// A runtime folder of the test's own, made the user's runtime folder while
// the object lives, and removed with everything in it afterwards.
class RuntimeFolder {
public:
    RuntimeFolder() { setenv("XDG_RUNTIME_DIR", FFolder.Path().c_str(), 1); }
    ~RuntimeFolder() { unsetenv("XDG_RUNTIME_DIR"); }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const fs::path& Path() const { return FFolder.Path(); }
    fs::path SocketPath() const { return FFolder / kClassName.toStdString(); }

private:
    tessaloom::test::TempDir FFolder;
};

// One end of a pipe between the test and a forked child, closed with the object.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// A running instance served on a thread of its own, as the first instance's
// event loop would, so that the test thread can run a new instance's check.
class RunningInstance : public QThread {
public:
    explicit RunningInstance(std::function<void()> bringUp) : FBringUp(std::move(bringUp)) {
        start();
        FListening = FReady.get_future().get();
    }
    ~RunningInstance() override {
        quit();
        wait();
    }

    bool Listening() const { return FListening; }

protected:
    void run() override {
        TInstanceServer server(kClassName, FBringUp, nullptr);
        FReady.set_value(server.Listening());
        exec();
    }

private:
    std::function<void()> FBringUp;
    std::promise<bool> FReady;
    bool FListening = false;
};

// Counts the come-to-front requests and lets the test wait for the next one.
class BringUpCounter {
public:
    std::function<void()> Callback() {
        return [this] {
            std::lock_guard lock(FMutex);
            ++FCount;
            FChanged.notify_all();
        };
    }
    void WaitFor(int count) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FCount >= count; });
    }
    int Count() {
        std::lock_guard lock(FMutex);
        return FCount;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FCount = 0;
};

TEST(SingleInstanceTest, TheSocketLivesInTheUsersRuntimeFolder) {
    const RuntimeFolder runtime;
    EXPECT_EQ(InstanceSocketPath(kClassName).toStdString(), runtime.SocketPath().string());
}

TEST(SingleInstanceTest, AGenuineInstanceIsBroughtUpAndNeverTakesTheCommandLine) {
    const RuntimeFolder runtime;
    BringUpCounter bringUps;
    const RunningInstance first(bringUps.Callback());
    ASSERT_TRUE(first.Listening());
    struct stat status {};
    ASSERT_EQ(::stat(runtime.SocketPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u) << "the socket is the user's alone";

    EXPECT_FALSE(InstanceCheckSaysRun(kClassName, {"exe"})) << "the running instance takes the start over";
    bringUps.WaitFor(2); // the restore and the come-to-front requests
    EXPECT_TRUE(InstanceCheckSaysRun(kClassName, {"exe", "--URL", "x"})) << "arguments are answered 0: not accepted";
    bringUps.WaitFor(3);
}

// Run in a forked child, as another user: listen on `path` and answer every
// connection as an instance that accepts the arguments, then report through
// `result` how many bytes the new instance sent. Only system calls: the child
// of a threaded process must not take locks.
[[noreturn]] void SquatAs(uid_t user, const fs::path& path, int ready, int result) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) ::_exit(2);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0)
        ::_exit(3);
    if (::write(ready, "L", 1) != 1) ::_exit(4);
    const int connection = ::accept(listener, nullptr, nullptr);
    ::send(connection, "\x01\x00\x00\x00", 4, MSG_NOSIGNAL); // "accepted"
    long received = 0;
    char buffer[256];
    for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;) received += n;
    if (::write(result, &received, sizeof received) != sizeof received) ::_exit(5);
    ::_exit(0);
}

TEST(SingleInstanceTest, AListenerOfAnotherUserIsToldNothingAndTheStartGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to set up";
    const RuntimeFolder runtime;
    // The user's own runtime folder keeps others out; this one lets them in,
    // so that the check of the listener's user is what is tested.
    fs::permissions(runtime.Path(), fs::perms::all | fs::perms::sticky_bit);
    Pipe ready, result;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) SquatAs(kOtherUser, runtime.SocketPath(), ready.fds[1], result.fds[1]);
    ::close(std::exchange(ready.fds[1], -1));
    ::close(std::exchange(result.fds[1], -1));
    char signal = 0;
    ASSERT_EQ(::read(ready.fds[0], &signal, 1), 1) << "the listener did not start";

    EXPECT_TRUE(InstanceCheckSaysRun(kClassName, {"exe", "--URL", "https://secret.example/token"}));
    long received = -1;
    EXPECT_EQ(::read(result.fds[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0) << "nothing was sent to the other user";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Started as the first instance, this one takes the name over.
    BringUpCounter bringUps;
    const RunningInstance first(bringUps.Callback());
    EXPECT_TRUE(first.Listening());
    struct stat socketStatus {};
    ASSERT_EQ(::stat(runtime.SocketPath().c_str(), &socketStatus), 0);
    EXPECT_EQ(socketStatus.st_uid, ::geteuid());
    EXPECT_FALSE(InstanceCheckSaysRun(kClassName, {"exe"}));
    bringUps.WaitFor(2);
}

TEST(SingleInstanceTest, ARunningInstanceIgnoresStartsOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "a start by another user needs root to set up";
    const RuntimeFolder runtime;
    BringUpCounter bringUps;
    const RunningInstance first(bringUps.Callback());
    ASSERT_TRUE(first.Listening());
    // Let the other user reach the socket, so that the server's own check is tested.
    fs::permissions(runtime.Path(), fs::perms::all);
    fs::permissions(runtime.SocketPath(), fs::perms::all);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, runtime.SocketPath().c_str(), sizeof address.sun_path - 1);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(2);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        ::send(socket, "RU", 2, MSG_NOSIGNAL);
        ::shutdown(socket, SHUT_WR);
        // The server has dealt with the connection once it closes its end.
        char buffer[16];
        while (::read(socket, buffer, sizeof buffer) > 0) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(bringUps.Count(), 0);

    // This user's start is still answered.
    EXPECT_FALSE(InstanceCheckSaysRun(kClassName, {"exe"}));
    bringUps.WaitFor(2);
}

} // namespace
} // namespace tessaloom

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
