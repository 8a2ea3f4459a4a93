#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

extern char** environ;

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

constexpr char kShell[] = "/bin/sh";
// Bytes taken from the pipe per read. A larger pipe buffer lets a fast
// writer run ahead with fewer wake-ups; the kernel may refuse, which only
// costs speed.
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::size_t kPipeSize = 1024 * 1024;
// How often a shell whose exit cannot be watched through a pidfd is asked.
constexpr std::chrono::milliseconds kExitPollInterval{2};

std::string ErrnoText(int error) { return SystemErrorText(error); }

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none to give. Called through syscall(): the C library's own
// declaration of it is not usable from C++ in every release.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    static_cast<void>(pid);
    return -1;
#endif
}

class TSpawnFileActions {
public:
    TSpawnFileActions() {
        if (const int rc = posix_spawn_file_actions_init(&FActions); rc != 0)
            throw TStartError(TStartError::Stage::Spawn, ErrnoText(rc));
    }
    ~TSpawnFileActions() { posix_spawn_file_actions_destroy(&FActions); }
    TSpawnFileActions(const TSpawnFileActions&) = delete;
    TSpawnFileActions& operator=(const TSpawnFileActions&) = delete;

    void Check(int rc) const {
        if (rc != 0) throw TStartError(TStartError::Stage::Spawn, ErrnoText(rc));
    }
    posix_spawn_file_actions_t* Get() { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

class TSpawnAttributes {
public:
    TSpawnAttributes() {
        if (const int rc = posix_spawnattr_init(&FAttributes); rc != 0)
            throw TStartError(TStartError::Stage::Spawn, ErrnoText(rc));
    }
    ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttributes); }
    TSpawnAttributes(const TSpawnAttributes&) = delete;
    TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;

    posix_spawnattr_t* Get() { return &FAttributes; }

private:
    posix_spawnattr_t FAttributes;
};

int PollTimeoutMs(std::chrono::steady_clock::duration remaining) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ms, 0, 60'000));
}

} // namespace

// The folder the command is to start in, checked here so that the user
// reads which folder is wrong rather than a bare "No such file or directory"
// that could as well be about the shell.
void CheckWorkingDir(const std::string& workingDir) {
    if (workingDir.empty()) return;
    if (workingDir.find('\0') != std::string::npos)
        throw TStartError(TStartError::Stage::Spawn, "The working directory holds a NUL character");
    std::error_code ec;
    const fs::file_status status = fs::status(workingDir, ec);
    if (!fs::exists(status))
        throw TStartError(TStartError::Stage::Spawn, "The working directory does not exist: " + workingDir);
    if (!fs::is_directory(status))
        throw TStartError(TStartError::Stage::Spawn, "The working directory is not a folder: " + workingDir);
}

// ---- cancel ----

TRunCancel::TRunCancel() : FEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!FEvent) ThrowSystemError(errno);
}

void TRunCancel::Cancel() noexcept {
    const std::uint64_t one = 1;
    // Only fails when the counter is full, and then it has fired already.
    static_cast<void>(::write(FEvent.Get(), &one, sizeof one));
}

// ---- the child ----

TChildProcess::TChildProcess(const std::string& command, const std::string& workingDir) {
    // execve takes C strings: a NUL would silently run a shorter command
    // than the one asked for.
    if (command.find('\0') != std::string::npos)
        throw TStartError(TStartError::Stage::Spawn, "The command holds a NUL character");
    CheckWorkingDir(workingDir);

    std::array<int, 2> pipeEnds{};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) throw TStartError(TStartError::Stage::Pipe, ErrnoText(errno));
    FOutput = TUniqueFd(pipeEnds[0]);
    const TUniqueFd writeEnd(pipeEnds[1]);
    // Only the read end is non-blocking; the command writes as it always does.
    ::fcntl(FOutput.Get(), F_SETFL, ::fcntl(FOutput.Get(), F_GETFL) | O_NONBLOCK);
    static_cast<void>(::fcntl(FOutput.Get(), F_SETPIPE_SZ, static_cast<int>(kPipeSize)));

    // Everything the child gets is built before it exists; posix_spawn does
    // nothing else between its fork and its exec.
    TSpawnFileActions actions;
    actions.Check(posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO));
    actions.Check(posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDERR_FILENO));
    actions.Check(posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    if (!workingDir.empty()) actions.Check(posix_spawn_file_actions_addchdir_np(actions.Get(), workingDir.c_str()));

    // Its own process group, so that it can be killed with everything it
    // started; no signal mask, and every signal at its default (a host that
    // ignores SIGPIPE must not pass that on to `yes | head`).
    TSpawnAttributes attributes;
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(attributes.Get(), 0);
    posix_spawnattr_setsigmask(attributes.Get(), &noSignals);
    posix_spawnattr_setsigdefault(attributes.Get(), &allSignals);

    std::string shell = kShell;
    std::string option = "-c";
    std::string commandLine = command;
    std::array<char*, 4> argv{shell.data(), option.data(), commandLine.data(), nullptr};

    FStarted = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (const int rc = ::posix_spawn(&pid, kShell, actions.Get(), attributes.Get(), argv.data(), environ); rc != 0)
        throw TStartError(TStartError::Stage::Spawn, ErrnoText(rc));
    FPid = pid;
    // Lets the capture sleep in poll() until the shell ends. Without one
    // (an old kernel), the capture asks every few milliseconds instead.
    FExited = TUniqueFd(OpenPidFd(pid));
}

TChildProcess::~TChildProcess() {
    if (FReaped || FPid <= 0) return;
    KillGroup();
    static_cast<void>(Reap());
}

bool TChildProcess::HasExited() const {
    // WNOWAIT leaves the shell a zombie until Reap(): while it is one, its
    // pid, and so the number of its process group, cannot be given to any
    // other process, which makes killing the group by number safe.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) return true; // no such child any more
    }
    return info.si_pid != 0;
}

void TChildProcess::KillGroup() const noexcept { ::kill(-FPid, SIGKILL); }

std::uint32_t TChildProcess::Reap() {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(FPid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    FReaped = true;
    if (waited < 0) return 0;
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 0;
}

TCapturedOutput TChildProcess::Capture(const TCaptureLimits& limits, const TRunCancel* cancel) {
    TCapturedOutput result;
    const auto deadline = FStarted + limits.timeLimit;
    const auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);

    // One read of what the pipe holds; false once it is closed for good.
    const auto readSome = [&]() -> bool {
        for (;;) {
            const ssize_t n = ::read(FOutput.Get(), chunk.get(), kReadChunk);
            if (n > 0) {
                const auto got = static_cast<std::size_t>(n);
                const std::size_t room = limits.maxOutputBytes - std::min(limits.maxOutputBytes, result.output.size());
                result.output.append(chunk.get(), std::min(got, room));
                if (got > room) result.truncated = true;
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return n < 0 && errno == EAGAIN; // otherwise end of data, or a pipe that can no longer be read
        }
    };

    bool outputOpen = true;
    bool exited = false;
    for (;;) {
        if (!outputOpen && exited) break;
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::steady_clock::duration::zero()) {
            result.timedOut = true;
            break;
        }

        std::array<pollfd, 3> watched{};
        std::size_t count = 0;
        const auto watch = [&](int fd) -> pollfd* {
            watched[count] = pollfd{fd, POLLIN, 0};
            return &watched[count++];
        };
        const pollfd* output = outputOpen ? watch(FOutput.Get()) : nullptr;
        const pollfd* exit = !exited && FExited ? watch(FExited.Get()) : nullptr;
        const pollfd* cancelled = cancel != nullptr ? watch(cancel->Fd()) : nullptr;
        int timeoutMs = PollTimeoutMs(remaining);
        if (!exited && !FExited) timeoutMs = std::min(timeoutMs, static_cast<int>(kExitPollInterval.count()));

        if (::poll(watched.data(), count, timeoutMs) < 0) {
            if (errno == EINTR) continue;
            ThrowSystemError(errno);
        }
        if (cancelled != nullptr && cancelled->revents != 0) {
            result.cancelled = true;
            break;
        }
        if (output != nullptr && output->revents != 0 && !readSome()) {
            outputOpen = false;
            FOutput.Reset();
        }
        if (!exited && (exit == nullptr || exit->revents != 0)) exited = HasExited();
    }

    if (result.timedOut || result.cancelled) {
        KillGroup();
        // What was written before the kill may still be in the pipe: take
        // it without waiting for anyone. The pipe holds at most kPipeSize.
        for (std::size_t i = 0; outputOpen && i <= kPipeSize / kReadChunk; ++i) {
            const std::size_t before = result.output.size();
            if (!readSome() || result.output.size() == before) break;
        }
    }
    FOutput.Reset();
    result.exitCode = Reap();
    return result;
}

TCapturedOutput RunCaptured(const std::string& command, const std::string& workingDir, const TCaptureLimits& limits,
                            const TRunCancel* cancel) {
    TChildProcess child(command, workingDir);
    return child.Capture(limits, cancel);
}

} // namespace tessaloom
