// A style change restarts the program: the time from the page's setStyle to
// the new instance's DOMContentLoaded, next to a cold start of the same
// package (from the fork of the process to its DOMContentLoaded). Both are
// read from the pages' own clocks (Date.now()), so the two instances of a
// switch compare on one clock. Needs an X display:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" ./bench/bench_restart [--runs N]
//
// Cold starts and switches alternate, after one warm-up of each. Nothing
// passes or fails on time: the numbers are printed, the target beside them.

#include "e2e/HostProcess.h"

#include "BenchNumbers.h"
#include "Packager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessaloom::test::HostProcess;

namespace {

constexpr double kTarget = 1.2; // a switch at most this times a cold start
constexpr auto kTimeout = 60s;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The time in the first "Console: BENCH <what> <ms>" line from `from` on.
std::optional<long long> BenchTime(HostProcess& host, const std::string& what, std::size_t from = 0) {
    const std::string prefix = "Console: BENCH " + what + " ";
    std::optional<long long> found;
    std::size_t index = 0;
    host.WaitForLine(
        [&](const std::string& line) {
            if (index++ < from || !line.starts_with(prefix)) return false;
            found = std::atoll(line.c_str() + prefix.size());
            return true;
        },
        kTimeout);
    return found;
}

std::map<std::string, std::string> Environment(const fs::path& folder) {
    return {{"TESSALOOM_DEBUG", "1"},
            {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --disable-component-update"},
            {"XDG_DATA_HOME", (folder / "data").string()},
            {"XDG_CONFIG_HOME", (folder / "config").string()},
            {"TMPDIR", (folder / "tmp").string()}};
}

// Waits until every instance that wrote to the output has ended.
void WaitForAllToEnd(HostProcess& host) {
    host.WaitForLine([](const std::string&) { return false; }, kTimeout);
    host.WaitForExit(kTimeout);
}

std::optional<long long> ColdStart(const fs::path& program, const fs::path& folder) {
    const long long started = NowMs();
    HostProcess host(program, {"cold"}, Environment(folder));
    const auto loaded = BenchTime(host, "dcl");
    WaitForAllToEnd(host);
    if (!loaded) return std::nullopt;
    return *loaded - started;
}

std::optional<long long> Switch(const fs::path& program, const fs::path& folder) {
    HostProcess host(program, {"switch"}, Environment(folder));
    const auto asked = BenchTime(host, "switch");
    if (!asked) return std::nullopt;
    const auto loaded = BenchTime(host, "dcl", host.Lines().size());
    WaitForAllToEnd(host);
    if (!loaded) return std::nullopt;
    return *loaded - *asked;
}

using tessaloom::bench::Median;
using tessaloom::bench::ParseCount;

} // namespace

int main(int argc, char** argv) {
    int runs = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = ParseCount(argv[i + 1], runs);

    const fs::path folder = fs::temp_directory_path() / ("bench_restart." + std::to_string(::getpid()));
    for (const char* sub : {"data", "config", "tmp"}) fs::create_directories(folder / sub);
    tessaloom::pack::PackOptions options;
    options.hostProgram = TESSALOOM_HOST_PROGRAM;
    options.inputFolder = fs::path(TESSALOOM_BENCH_DIR) / "restart_app";
    options.configFile = options.inputFolder / "config.json";
    options.output = folder / "app" / "Restart";
    fs::create_directories(options.output.parent_path());
    tessaloom::pack::Pack(options);

    std::vector<double> cold, switches;
    for (int run = -1; run < runs; ++run) {
        const auto c = ColdStart(options.output, folder);
        const auto s = Switch(options.output, folder);
        if (!c || !s) {
            std::fprintf(stderr, "run %d did not complete: %s\n", run, !c ? "the cold start" : "the switch");
            fs::remove_all(folder);
            return 1;
        }
        if (run < 0) continue; // warm-up
        cold.push_back(*c);
        switches.push_back(*s);
    }
    fs::remove_all(folder);
    const double coldMedian = Median(cold), switchMedian = Median(switches);
    std::printf("cold start to DOMContentLoaded: median %.0f ms (%d runs)\n", coldMedian, runs);
    std::printf("setStyle to the new instance's DOMContentLoaded: median %.0f ms\n", switchMedian);
    std::printf("switch / cold start: %.2f (target at most %.2f)\n", switchMedian / coldMedian, kTarget);
    return 0;
}
