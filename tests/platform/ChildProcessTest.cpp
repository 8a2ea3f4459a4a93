#include "platform/ChildProcess.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tessaloom {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Long enough that only a hang reaches it.
constexpr TCaptureLimits kPatient{.timeLimit = 60s, .maxOutputBytes = 1 << 20};

// A process is gone once it has no entry, or is a zombie waiting for a
// parent (in a container, init may never reap it).
bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Until the killed process has gone; false after a minute.
bool WaitUntilGone(pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!ProcessGone(pid)) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

pid_t FirstLineAsPid(const std::string& output) {
    return static_cast<pid_t>(std::stol(output.substr(0, output.find('\n'))));
}

TEST(ChildProcessTest, CapturesOutputAndErrorInOrderWithTheExitStatus) {
    const struct {
        const char* command;
        std::string output;
        std::uint32_t exitCode;
    } cases[] = {
        {"printf 'out\\n'; printf 'err\\n' >&2; printf 'out again'", "out\nerr\nout again", 0},
        {"exit 255", "", 255},
        {"", "", 0},
        {"kill -9 $$", "", 128 + 9}, // ended by a signal: as the shell reports it
        {"printf 'a\\0b'", std::string("a\0b", 3), 0},
    };
    for (const auto& c : cases) {
        const TCapturedOutput captured = RunCaptured(c.command, "", kPatient);
        EXPECT_EQ(captured.output, c.output) << c.command;
        EXPECT_EQ(captured.exitCode, c.exitCode) << c.command;
        EXPECT_FALSE(captured.timedOut || captured.truncated || captured.cancelled) << c.command;
    }
}

TEST(ChildProcessTest, RunsInTheWorkingFolderWithDefaultSignals) {
    TempDir dir;
    EXPECT_EQ(RunCaptured("pwd", dir.Path().string(), kPatient).output, dir.Path().string() + "\n");

    // A host that ignores SIGPIPE must not hand that on: `yes` would then
    // write into a closed pipe and complain instead of ending quietly.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const TCapturedOutput captured = RunCaptured("yes | head -n 1", "", kPatient);
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(captured.output, "y\n");
}

TEST(ChildProcessTest, RefusesWhatCannotStartWithAClearMessage) {
    TempDir dir;
    test::WriteFile(dir / "file", "x");
    const struct {
        std::string command;
        std::string workingDir;
        std::string message;
    } cases[] = {
        {std::string("echo a\0rm -rf x", 15), "", "The command holds a NUL character"},
        {"true", (dir / "missing").string(), "The working directory does not exist: " + (dir / "missing").string()},
        {"true", (dir / "file").string(), "The working directory is not a folder: " + (dir / "file").string()},
        {"true", std::string("/tmp\0/x", 7), "The working directory holds a NUL character"},
    };
    for (const auto& c : cases) {
        try {
            RunCaptured(c.command, c.workingDir, kPatient);
            ADD_FAILURE() << "started: " << c.message;
        } catch (const TStartError& error) {
            EXPECT_EQ(error.what(), c.message);
            EXPECT_EQ(error.GetStage(), TStartError::Stage::Spawn);
        }
    }
}

TEST(ChildProcessTest, TheLimitKillsTheWholeGroupAlsoWhenABackgroundChildHoldsTheOutput) {
    // The shell ends at once; its background child keeps the pipe open.
    const TCapturedOutput held = RunCaptured("sleep 60 & echo $!", "", {.timeLimit = 300ms});
    EXPECT_TRUE(held.timedOut);
    EXPECT_EQ(held.exitCode, 0u); // the shell itself had ended well
    EXPECT_TRUE(WaitUntilGone(FirstLineAsPid(held.output)));

    // A command still running at the limit keeps what it wrote.
    const TCapturedOutput running = RunCaptured("echo $$; sleep 60", "", {.timeLimit = 300ms});
    EXPECT_TRUE(running.timedOut);
    EXPECT_TRUE(WaitUntilGone(FirstLineAsPid(running.output)));
}

TEST(ChildProcessTest, ABackgroundChildWithItsOwnOutputDoesNotHoldTheCapture) {
    const TCapturedOutput captured = RunCaptured("sleep 60 >/dev/null 2>&1 & echo $!", "", kPatient);
    EXPECT_FALSE(captured.timedOut);
    const pid_t child = FirstLineAsPid(captured.output);
    EXPECT_FALSE(ProcessGone(child)); // detached work lives on
    ::kill(child, SIGKILL);
}

TEST(ChildProcessTest, OutputBeyondTheCapIsReadButNotKept) {
    // Five times the cap: the command must not block on a full pipe.
    const TCapturedOutput captured = RunCaptured("head -c 5242880 /dev/zero | tr '\\0' a; echo done >&2", "",
                                                 {.timeLimit = 60s, .maxOutputBytes = 1 << 20});
    EXPECT_TRUE(captured.truncated);
    EXPECT_FALSE(captured.timedOut);
    EXPECT_EQ(captured.exitCode, 0u);
    EXPECT_EQ(captured.output, std::string(1 << 20, 'a'));
}

TEST(ChildProcessTest, CancelFromAnotherThreadAndDestructionStopTheGroup) {
    TRunCancel cancel;
    TChildProcess child("echo $$; exec sleep 60", "");
    const pid_t shell = child.Pid();
    std::thread canceller([&cancel] { cancel.Cancel(); });
    const TCapturedOutput captured = child.Capture(kPatient, &cancel);
    canceller.join();
    EXPECT_TRUE(captured.cancelled);
    EXPECT_TRUE(WaitUntilGone(shell));

    pid_t abandoned = 0;
    {
        TChildProcess neverRead("sleep 60", "");
        abandoned = neverRead.Pid();
    }
    EXPECT_TRUE(ProcessGone(abandoned)); // reaped by the destructor: no entry left
}

} // namespace
} // namespace tessaloom
