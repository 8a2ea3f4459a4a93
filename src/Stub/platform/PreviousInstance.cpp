/*
 * Hands this instance's place to a new process and orders the overlap of the two. The old instance
 * calls StartReplacingInstance, which passes its own process id to the new one through
 * kReplacesInstanceVariable. The new instance calls WaitForReplacedInstance, which reads that id
 * and blocks in WaitForProcessExit. The old instance calls YieldToReplacingInstance once its event
 * loop is over.
 */
#include "platform/PreviousInstance.h"

#include "platform/UniqueFd.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom {

namespace {

// The spawn's settings, released whatever happens.
struct TSpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    TSpawnSettings() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~TSpawnSettings() {
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    TSpawnSettings(const TSpawnSettings&) = delete;
    TSpawnSettings& operator=(const TSpawnSettings&) = delete;
};

} // namespace

bool StartReplacingInstance(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    // Any entry of the variable this process inherited is left out, so the new instance sees
    // exactly one, naming this process.
    const std::string prefix = std::string(kReplacesInstanceVariable) + "=";
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with(prefix)) environment.emplace_back(*entry);
    environment.push_back(prefix + std::to_string(::getpid()));
    // argv and envp point into `program`, `arguments` and `environment`, which all outlive the
    // posix_spawn call below.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // A spawn shares this process's memory until the exec instead of copying
    // its page tables, which for a running browser engine is not free. The
    // new instance is this one's child only until this one ends.
    TSpawnSettings settings;
    ::posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3);
    // A spawned process inherits the caller's signal mask; setting an empty one keeps signals this
    // process blocks from staying blocked in the new instance.
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&settings.attributes, &none);
    ::posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), &settings.actions, &settings.attributes, argv.data(), envp.data());
    // posix_spawn returns its error number instead of setting errno; it is copied there so the
    // caller can read it as for other calls.
    if (error != 0) errno = error;
    return error == 0;
}

bool WaitForProcessExit(pid_t pid, std::chrono::milliseconds limit) {
    // A process descriptor becomes readable when the process ends, and
    // cannot come to mean another process that reuses the number later.
    const TUniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // pidfd_open fails with ESRCH when no process has that id, meaning it has already ended; any
    // other failure reports the process as still running.
    if (!process) return errno == ESRCH;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Rounded up, so 0.4 ms left becomes a 1 ms wait rather than a give-up before the
        // deadline; recomputed on each pass, so retries after EINTR never stretch the total past
        // `limit`.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd wait{process.Get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

void WaitForReplacedInstance(std::chrono::milliseconds limit) {
    const char* value = std::getenv(kReplacesInstanceVariable);
    if (value == nullptr) return;
    const std::string_view text(value);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // Only a whole decimal number counts: "123abc" fails because `end` stops short. Ids 0 and 1,
    // negative ids, and this process's own id are refused; waiting on itself would always use the
    // full limit.
    const bool valid = error == std::errc() && end == text.data() + text.size() && pid > 1 && pid != ::getpid();
    ::unsetenv(kReplacesInstanceVariable);
    // The variable is already gone by this point, even when its value was refused.
    if (valid) WaitForProcessExit(pid, limit);
}

void YieldToReplacingInstance() {
    // All zeros, because SCHED_IDLE accepts only priority 0.
    const sched_param parameters{};
    // Threads come and go meanwhile: nothing here may throw.
    std::error_code ec;
    // Each entry of /proc/self/task is named after one thread id. The error_code form ends the
    // loop instead of throwing when the listing fails.
    for (std::filesystem::directory_iterator task("/proc/self/task", ec), end; !ec && task != end; task.increment(ec)) {
        const std::string name = task->path().filename().string();
        pid_t thread = 0;
        // Names that are not numbers are skipped. The call's result is ignored, since a thread may
        // end between listing and call.
        if (std::from_chars(name.data(), name.data() + name.size(), thread).ec == std::errc())
            ::sched_setscheduler(thread, SCHED_IDLE, &parameters);
    }
}

} // namespace tessaloom
