#pragma once
// Runs the packaged host as a child process with extra environment, collects
// its output (debug lines included) and ends it, with its browser helper
// processes, when the test is done.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaloom::test {

class HostProcess {
public:
    HostProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& environment);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Waits until a line satisfies `match` (true) or the time runs out, or the
    // process ends without one (false).
    bool WaitForLine(const std::function<bool(const std::string&)>& match, std::chrono::seconds timeout);
    bool WaitForLine(const std::string& exact, std::chrono::seconds timeout);
    // The exit code once the process ends within the time, else nullopt.
    std::optional<int> WaitForExit(std::chrono::seconds timeout);
    void Terminate();

    // Its process group: the host and the browser's helper processes.
    int ProcessGroup() const { return FPid; }
    const std::vector<std::string>& Lines() const { return FLines; }
    std::string Output() const;
    // The value of the first "REPORT key=value" console line for key.
    std::optional<std::string> Report(const std::string& key) const;

private:
    enum class ReadResult { Data, Nothing, Closed };
    ReadResult ReadSome(std::chrono::milliseconds wait);

    int FPid = -1;
    int FOutput = -1;
    std::string FPartial;
    std::vector<std::string> FLines;
    std::optional<int> FExitCode;
};

} // namespace tessaloom::test
