#pragma once
// Runs a command line through /bin/sh and collects what it writes to standard
// output and standard error, within a time limit.
//
// The command runs in a process group of its own, so that when it has to be
// stopped (the time limit, a cancel) its background children go with it:
// `sleep 100 &` would otherwise keep the output pipe open, and the caller
// waiting, long after the shell itself has ended.

#include "common/HostError.h"
#include "platform/UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaloom {

struct TCaptureLimits {
    // Counted from just before the process starts.
    std::chrono::milliseconds timeLimit{30000};
    // Output beyond this is read (so the command never blocks on a full
    // pipe) but not kept. What is kept ends up in one script for the page,
    // so it must stay well below what a script engine takes in one string.
    std::size_t maxOutputBytes = 32u * 1024 * 1024;
};

struct TCapturedOutput {
    // Standard output and error interleaved as written, as raw bytes.
    std::string output;
    bool truncated = false; // more was written than maxOutputBytes
    bool timedOut = false;  // stopped at the time limit
    bool cancelled = false; // stopped through TRunCancel
    // The exit status; 128 + N for a command ended by signal N (as the shell
    // reports it), so a command stopped at the limit shows 137.
    std::uint32_t exitCode = 0;
};

// Why a command did not start; the message is written for the user.
class TStartError : public THostError {
public:
    enum class Stage { Pipe, Spawn };

    TStartError(Stage stage, const std::string& message) : THostError(message), FStage(stage) {}
    Stage GetStage() const noexcept { return FStage; }

private:
    Stage FStage;
};

// Lets another thread stop a capture early. Cancel() may be called from any
// thread, before or during the capture.
class TRunCancel {
public:
    TRunCancel(); // throws THostError when the kernel has no event descriptor to give
    void Cancel() noexcept;
    int Fd() const noexcept { return FEvent.Get(); }

private:
    TUniqueFd FEvent;
};

// Raises TStartError when `workingDir` (empty for the host's own folder)
// cannot be a command's current folder: a NUL in it, missing, not a folder.
void CheckWorkingDir(const std::string& workingDir);

// One running `/bin/sh -c <command>`: standard input from /dev/null,
// standard output and error into one pipe that this object reads.
class TChildProcess {
public:
    // `workingDir`: the folder it starts in; empty for the host's own.
    // Throws TStartError.
    TChildProcess(const std::string& command, const std::string& workingDir);
    // A command still running is killed with its group, and reaped.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Reads until the shell has ended and the output pipe is closed (by
    // every process holding it), the time limit passes, or `cancel` fires.
    // In the last two cases the whole process group is killed. Call once.
    TCapturedOutput Capture(const TCaptureLimits& limits, const TRunCancel* cancel = nullptr);

    pid_t Pid() const noexcept { return FPid; }

private:
    bool HasExited() const;
    void KillGroup() const noexcept;
    std::uint32_t Reap();

    pid_t FPid = -1;
    bool FReaped = false;
    std::chrono::steady_clock::time_point FStarted;
    TUniqueFd FOutput; // read end, non-blocking
    TUniqueFd FExited; // pidfd: readable once the shell has ended; may be missing
};

// Starts the command and captures it. Throws TStartError.
TCapturedOutput RunCaptured(const std::string& command, const std::string& workingDir, const TCaptureLimits& limits,
                            const TRunCancel* cancel = nullptr);

} // namespace tessaloom
