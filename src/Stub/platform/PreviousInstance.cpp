#include "platform/PreviousInstance.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tessaloom {

bool StartReplacingInstance(const std::string& program, const std::vector<std::string>& arguments) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a copy of a threaded process.
    std::vector<std::string> environment;
    const std::string prefix = std::string(kReplacesInstanceVariable) + "=";
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with(prefix)) environment.emplace_back(*entry);
    environment.push_back(prefix + std::to_string(::getpid()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The new program's exec error comes back through this pipe; a
    // successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const TUniqueFd reading(report[0]);
    TUniqueFd writing(report[1]);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        // The grandchild is nobody's child here: it needs no reaping.
        if (::fork() != 0) ::_exit(0);
        const int keep = writing.Get();
        if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
        ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(keep, &error, sizeof error);
        ::_exit(127);
    }
    writing.Reset();
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(reading.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
        errno = error;
        return false;
    }
    return true;
}

bool WaitForProcessExit(pid_t pid, std::chrono::milliseconds limit) {
    // A process descriptor becomes readable when the process ends, and
    // cannot come to mean another process that reuses the number later.
    const TUniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!process) return errno == ESRCH;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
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
    const bool valid = error == std::errc() && end == text.data() + text.size() && pid > 1 && pid != ::getpid();
    ::unsetenv(kReplacesInstanceVariable);
    if (valid) WaitForProcessExit(pid, limit);
}

} // namespace tessaloom
