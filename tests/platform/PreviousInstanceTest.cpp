/*
 * Checks the code that lets a newly started instance take over from this one: waiting for a
 * process to end, starting the replacing program, waiting for the instance it names, and dropping
 * every thread to idle scheduling. BlockedChild supplies a process whose end the test controls:
 * the forked child blocks on a pipe until the parent closes its write end, and only Reap removes
 * it from the process table. That gives three states to check: running, ended but not yet reaped,
 * and gone. The scheduling check runs in a forked child so that the idle policy never reaches the
 * test process.
 */
#include "platform/PreviousInstance.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process that runs until its pipe is closed.
class BlockedChild {
public:
    // The child must close its own copy of the write end, or its read would never see end of file
    // and the child would never exit.
    BlockedChild() {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ends[1]);
            char byte;
            // The read returns 0 only once every write end is closed. It returns -1 on error.
            // Either case ends the loop, so Release alone decides when the child exits.
            while (::read(ends[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ends[0]);
        FWriteEnd = ends[1];
    }
    // Release must come before Reap; waiting first would block forever on a child still reading.
    ~BlockedChild() {
        Release();
        Reap();
    }
    pid_t Pid() const { return FPid; }
    // Can be called more than once; the descriptor is closed only the first time.
    void Release() {
        if (FWriteEnd >= 0) ::close(FWriteEnd);
        FWriteEnd = -1;
    }
    // After a fork failure FPid is -1, so nothing is waited for; a second call is also a no-op.
    void Reap() {
        if (FPid > 0) ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    int FWriteEnd = -1;
};

// Covers three states: running, ended but still a zombie, and reaped.
TEST(PreviousInstanceTest, WaitsForTheProcessToEndAndNoLongerThanTheLimit) {
    BlockedChild child;
    const pid_t pid = child.Pid();
    EXPECT_FALSE(WaitForProcessExit(pid, 20ms)) << "still running at the limit";
    child.Release();
    // The child has exited but stays a zombie until Reap, so a zombie must count as ended.
    EXPECT_TRUE(WaitForProcessExit(pid, 30s)) << "ended (not yet reaped)";
    child.Reap();
    EXPECT_TRUE(WaitForProcessExit(pid, 30s)) << "gone";
}

TEST(PreviousInstanceTest, TheReplacingInstanceNamesThisProcessAndGetsNoOtherDescriptor) {
    test::TempDir dir;
    const fs::path report = dir / "report";
    // A descriptor this process holds without close-on-exec must not reach it.
    test::WriteFile(dir / "held-marker", "");
    // Opened without O_CLOEXEC, so an ordinary exec would pass it on.
    const int held = ::open((dir / "held-marker").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const std::string partial = (dir / "partial").string();
    // The script sends all its output to the partial file, prints the variable, lists each
    // descriptor's target, and finally renames the file. So the report appears only once it is
    // complete.
    ASSERT_TRUE(StartReplacingInstance(
        "/bin/sh",
        {"-c", "exec > " + partial + "; echo \"$" + std::string(kReplacesInstanceVariable) +
                   "\"; for f in /proc/$$/fd/*; do readlink \"$f\"; done; mv " + partial + " " + report.string()}));
    ::close(held);
    // The new program is not waited for: its report shows it ran.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    std::istringstream lines(test::ReadFile(report));
    std::string line;
    std::getline(lines, line);
    // The first line is the variable's value, which must be this process's id.
    EXPECT_EQ(line, std::to_string(::getpid()));
    std::vector<std::string> opened; // what the new program's descriptors lead to
    while (std::getline(lines, line)) opened.push_back(line);
    // The standard descriptors at least are expected to stay open.
    EXPECT_GE(opened.size(), 3u);
    EXPECT_TRUE(std::none_of(opened.begin(), opened.end(),
                             [](const std::string& target) { return target.ends_with("held-marker"); }));

    // Cleared so that the ENOENT check proves the call itself set errno.
    errno = 0;
    EXPECT_FALSE(StartReplacingInstance((dir / "missing").string(), {}));
    EXPECT_EQ(errno, ENOENT);
}

TEST(PreviousInstanceTest, TheReplacingInstanceWaitsForTheNamedProcessAndClearsTheName) {
    BlockedChild child;
    ::setenv(kReplacesInstanceVariable, std::to_string(child.Pid()).c_str(), 1);
    // The child is not released until its destructor runs, so the wait must use up the whole 20 ms
    // limit.
    const auto start = std::chrono::steady_clock::now();
    WaitForReplacedInstance(20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms) << "waited for the running process";
    EXPECT_EQ(std::getenv(kReplacesInstanceVariable), nullptr);

    // Not a process id, or this process itself: nothing to wait for.
    for (const char* bad : {"12abc", "", "-5", "1", "99999999999"}) {
        ::setenv(kReplacesInstanceVariable, bad, 1);
        // Each value must be dropped and cleared at once; a real wait would take the full 30 s.
        WaitForReplacedInstance(30s);
        EXPECT_EQ(std::getenv(kReplacesInstanceVariable), nullptr) << bad;
    }
    ::setenv(kReplacesInstanceVariable, std::to_string(::getpid()).c_str(), 1);
    // Waiting for this process itself could never end before the limit.
    WaitForReplacedInstance(30s);
    EXPECT_EQ(std::getenv(kReplacesInstanceVariable), nullptr);
}

// Checked in a child process, which the policy cannot outlive: every thread
// that runs when the instance yields, and one its shutdown starts after.
TEST(PreviousInstanceTest, TheReplacedInstanceYieldsEveryThread) {
    // The idle policy cannot be undone, so it is set in a child that exits straight after.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::atomic<pid_t> other{0};
        std::atomic<bool> yielded{false};
        std::thread worker([&] {
            // A thread id, not a pid, so sched_getscheduler can query this one thread.
            other = static_cast<pid_t>(::syscall(SYS_gettid));
            while (!yielded) std::this_thread::yield();
        });
        while (other == 0) std::this_thread::yield();
        // Called only after the worker has published its id, so a second thread is running when
        // the policy changes.
        YieldToReplacingInstance();
        const bool idle = ::sched_getscheduler(0) == SCHED_IDLE && ::sched_getscheduler(other) == SCHED_IDLE;
        yielded = true;
        worker.join();
        int later = -1;
        // A thread started after the yield must inherit the idle policy.
        std::thread([&] { later = ::sched_getscheduler(0); }).join();
        ::_exit(idle && later == SCHED_IDLE ? 0 : 1);
    }
    int status = 0;
    // Exit status 0 only when both running threads and the later one were idle.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace tessaloom
