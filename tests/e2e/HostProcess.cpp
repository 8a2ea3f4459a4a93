/*
 * Starts a program as a child in its own process group, with standard output and error on one
 * pipe, and gathers that output into whole lines. ReadSome is the only reader: WaitForLine and
 * WaitForExit poll through it, so lines arrive only while one of them waits. A line without its
 * newline waits in FPartial until more data comes or the pipe closes. Terminate signals the whole
 * group, and the destructor calls it before closing the pipe.
 */
#include "e2e/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace tessaloom::test {

HostProcess::HostProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment) {
    // Everything the child needs is built before the fork: between fork and
    // exec only async-signal-safe calls are allowed (other threads may hold
    // the allocator's or the environment's lock at the moment of the fork).
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An inherited variable is kept unless the map names it; the map's entries are added
        // after.
        if (!environment.contains(std::string(text.substr(0, text.find('='))))) variables.emplace_back(text);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envp points into variables, argv into program and args; all of them live until the parent
    // returns, so the child's copies stay valid through execve.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps the pipe ends out of the new program; the dup2 copies do not carry the flag
    // and survive. If the pipe fails, FPid stays -1 and no child is started.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    FPid = fork();
    if (FPid == 0) {
        setpgid(0, 0); // its own group, so the browser's helpers end with it
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        // execve returns only on failure; _exit(127) then ends the child without running the
        // parent's exit handlers or flushing its buffers.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With the parent's write end closed, read sees end of file once the child and every helper
    // holding the pipe are gone.
    close(pipeFds[1]);
    FOutput = pipeFds[0];
}

HostProcess::~HostProcess() {
    Terminate();
    if (FOutput >= 0) close(FOutput);
}

void HostProcess::Terminate() {
    // Nothing to do if no child was started or it has already been reaped, since FExitCode is set
    // only after waitpid.
    if (FPid <= 0 || FExitCode) return;
    // A negative pid sends the signal to the whole process group.
    kill(-FPid, SIGTERM);
    if (!WaitForExit(std::chrono::seconds(5))) {
        kill(-FPid, SIGKILL);
        int status = 0;
        waitpid(FPid, &status, 0);
        // After a forced kill the code is recorded as -1 rather than a signal value.
        FExitCode = -1;
    }
    kill(-FPid, SIGKILL); // helper processes left behind
}

HostProcess::ReadResult HostProcess::ReadSome(std::chrono::milliseconds wait) {
    if (FOutput < 0) return ReadResult::Closed;
    pollfd fd{FOutput, POLLIN, 0};
    // A timeout and a poll error both count as Nothing.
    if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return ReadResult::Nothing;
    char buffer[8192];
    const ssize_t n = read(FOutput, buffer, sizeof buffer);
    // End of file and read errors alike close the pipe; an unterminated tail becomes the last
    // line.
    if (n <= 0) {
        close(FOutput);
        FOutput = -1;
        if (!FPartial.empty()) FLines.push_back(FPartial);
        FPartial.clear();
        return ReadResult::Closed;
    }
    FPartial.append(buffer, static_cast<std::size_t>(n));
    // Splits off each complete line; a "\r" before the newline stays part of the line.
    for (std::size_t end; (end = FPartial.find('\n')) != std::string::npos;) {
        FLines.push_back(FPartial.substr(0, end));
        FPartial.erase(0, end + 1);
    }
    return ReadResult::Data;
}

bool HostProcess::WaitForLine(const std::function<bool(const std::string&)>& match, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t checked = 0;
    while (true) {
        // checked starts at 0, so lines read before this call are tested too, and each line is
        // tested once per call.
        for (; checked < FLines.size(); ++checked)
            if (match(FLines[checked])) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Gives up once the pipe is closed and every line has been tested; before that, each read
        // waits up to 100 ms.
        if (ReadSome(std::chrono::milliseconds(100)) == ReadResult::Closed && checked == FLines.size()) return false;
    }
}

bool HostProcess::WaitForLine(const std::string& exact, std::chrono::seconds timeout) {
    return WaitForLine([&](const std::string& line) { return line == exact; }, timeout);
}

std::optional<int> HostProcess::WaitForExit(std::chrono::seconds timeout) {
    if (FExitCode) return FExitCode;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do { // at least once: a zero timeout asks whether it has ended by now
        int status = 0;
        // WNOHANG returns at once if the child is still running.
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            // Helper processes may still hold the pipe: take what is there.
            while (ReadSome(std::chrono::milliseconds(50)) == ReadResult::Data) {
            }
            // A signal ends with 128 plus its number: SIGTERM gives 143, SIGKILL 137.
            FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return FExitCode;
        }
        // Reading while waiting keeps the pipe drained, so a child writing a lot is not blocked.
        ReadSome(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::string HostProcess::Output() const {
    std::string all;
    for (const std::string& line : FLines) all += line + "\n";
    // The unterminated tail comes last, without a newline.
    return all + FPartial;
}

std::optional<std::string> HostProcess::Report(const std::string& key) const {
    const std::string prefix = "Console: REPORT " + key + "=";
    for (const std::string& line : FLines)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return std::nullopt;
}

} // namespace tessaloom::test
