// Peak memory of one large reply end to end in the running host: a page
// reads a 50 MiB text file with web.files.readTextFile, and the growth of the
// peak resident size (VmHWM) of the host process and of the page's renderer
// is set against the file's size. Needs an X display:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" ./bench/bench_replies [--runs N] [--mib N]
//
// The page says it is ready once loaded and then asks, one cheap call at a
// time, whether a flag file exists. Meanwhile the benchmark resets the peak
// of every process of the host's tree (clear_refs), notes their resident
// sizes and creates the flag; the page then reads the file, checks what it
// got and says so. The peaks are read at that moment. Nothing passes or
// fails on the numbers: they are printed with the target beside them.
//
// Each run is paired with one in which the page reads the same file with the
// engine's own fetch() and Response.text() (from the application folder):
// what the renderer needs to turn that many bytes into a string without the
// host's channel, the baseline for the renderer's figure.

#include "e2e/HostProcess.h"

#include "BenchNumbers.h"
#include "Packager.h"
#include "ProcessStatus.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessaloom::test::HostProcess;

namespace {

constexpr double kTarget = 3.0; // peak growth at most this times the file, per process
constexpr auto kTimeout = 300s;

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// ASCII text in lines, with the characters a script literal has to escape
// (quotes, backslashes, line ends) on every line.
std::string LargeText(std::size_t size) {
    std::string text;
    text.reserve(size);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    while (text.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text += "line " + std::to_string(state % 1000000) + " \"quoted\" C:\\path\\file\tvalue\r\n";
    }
    text.resize(size);
    text.back() = '\n';
    return text;
}

std::string Page(const std::string& flag, const std::string& file, std::size_t size) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Reply</title></head><body><script>\n"
           "const flag = \"" +
           flag + "\", file = \"" + file + "\", size = " + std::to_string(size) + ";\n" + R"js(
window.addEventListener('load', async function () {
  try {
    console.log('BENCH ready');
    while (!(await window.web.files.fileExists({ filePath: flag }))) {}
    const viaFetch = (await window.web.files.readTextFile({ filePath: flag })) === 'fetch';
    const start = performance.now();
    const text = viaFetch ? await (await fetch('https://web.server/big.txt')).text()
                          : await window.web.files.readTextFile({ filePath: file });
    const ms = performance.now() - start;
    // Touching the last character makes the engine give the string its final form.
    if (text.length !== size || text.charCodeAt(size - 1) !== 10) throw new Error('read ' + text.length + ' characters');
    console.log('BENCH done ms=' + ms.toFixed(1));
  } catch (e) {
    console.log('BENCH done error=' + e);
  }
});
</script></body></html>
)js";
}

std::map<std::string, std::string> Environment(const fs::path& work) {
    return {{"TESSALOOM_DEBUG", "1"},
            {"TESSALOOM_TEST_DIALOGS", "ok"},
            {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --disable-component-update"},
            {"XDG_DATA_HOME", (work / "data").string()},
            {"XDG_CONFIG_HOME", (work / "config").string()},
            {"TMPDIR", (work / "tmp").string()}};
}

std::string ReadSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent of a process, from /proc/<pid>/stat (the field after the name,
// which ends with the last ')').
std::optional<int> ParentOf(int pid) {
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return std::nullopt;
    const std::string_view rest = std::string_view(stat).substr(close + 4); // ") S " then the parent
    int parent = 0;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), parent).ec != std::errc()) return std::nullopt;
    return parent;
}

// The process and all its descendants.
std::vector<int> ProcessTree(int root) {
    std::map<int, int> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        int pid = 0;
        const std::string name = entry.path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) continue;
        if (const auto parent = ParentOf(pid)) parents[pid] = *parent;
    }
    std::vector<int> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);
    return tree;
}

bool IsZygote(int pid) {
    std::string command = ReadSmallFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    return command.find("--type=zygote") != std::string::npos;
}

// The engine forks its renderers from a zygote without a new command line:
// a renderer is a child of a zygote that is itself a zygote's child.
bool IsRenderer(int pid) {
    const auto parent = ParentOf(pid);
    return parent && IsZygote(*parent) && IsZygote(pid);
}

long StatusKiB(int pid, std::string_view field) { return tessaloom::bench::StatusKiB(field, std::to_string(pid)); }

struct Sample {
    int pid = 0;
    long before = 0; // VmRSS after the reset, KiB
};

struct RunResult {
    double hostMiB = 0, rendererMiB = 0, ms = 0;
};

// `mode` is written to the flag: "reply" reads with readTextFile, "fetch" with fetch().
std::optional<RunResult> Run(const fs::path& program, const fs::path& flag, const std::string& mode,
                             const std::map<std::string, std::string>& env) {
    fs::remove(flag);
    HostProcess process(program, {}, env);
    if (!process.WaitForLine("Console: BENCH ready", kTimeout)) {
        std::fprintf(stderr, "no ready line\n%s\n", process.Output().c_str());
        return std::nullopt;
    }
    const int host = process.ProcessGroup();
    // The renderers first, the host last; each with its own resident size before the read.
    std::vector<Sample> all;
    for (int pid : ProcessTree(host))
        if (IsRenderer(pid)) all.push_back({pid, 0});
    all.push_back({host, 0});
    for (Sample& s : all) {
        std::ofstream("/proc/" + std::to_string(s.pid) + "/clear_refs") << "5";
        s.before = StatusKiB(s.pid, "VmRSS");
    }
    WriteText(flag, mode);
    std::string done;
    const bool seen = process.WaitForLine(
        [&](const std::string& line) {
            if (!line.starts_with("Console: BENCH done")) return false;
            done = line;
            return true;
        },
        kTimeout);
    if (!seen || done.find("error=") != std::string::npos) {
        std::fprintf(stderr, "no read: %s\n%s\n", done.c_str(), process.Output().c_str());
        return std::nullopt;
    }
    RunResult result;
    const auto growth = [](const Sample& s) { return (StatusKiB(s.pid, "VmHWM") - s.before) / 1024.0; };
    result.hostMiB = growth(all.back());
    for (std::size_t i = 0; i + 1 < all.size(); ++i) result.rendererMiB = std::max(result.rendererMiB, growth(all[i]));
    const std::string ms = done.substr(done.find("ms=") + 3);
    result.ms = std::strtod(ms.c_str(), nullptr);
    process.Terminate();
    return result;
}

using tessaloom::bench::Median;
using tessaloom::bench::ParseCount;

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int mib = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") runs = ParseCount(argv[i + 1], runs);
        if (option == "--mib") mib = ParseCount(argv[i + 1], mib);
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::puts("bench_replies starts the host, which needs an X display. Run it as");
        std::puts("  xvfb-run -a -s \"-screen 0 1280x800x24\" ./bench/bench_replies [--runs N] [--mib N]");
        return 0;
    }
    const fs::path work = fs::temp_directory_path() / ("tessaloom-rbench-" + std::to_string(getpid()));
    int status = 0;
    try {
        fs::create_directories(work / "data");
        fs::create_directories(work / "tmp");
        const std::size_t size = static_cast<std::size_t>(mib) * 1024 * 1024;
        // In the application folder, where https://web.server/ finds it.
        const fs::path file = work / "out" / "big.txt";
        const fs::path flag = work / "go.flag";
        fs::create_directories(file.parent_path());
        WriteText(file, LargeText(size));
        WriteText(work / "app" / "index.html", Page(flag.string(), file.string(), size));
        WriteText(work / "config.json",
                  R"({"project": {"appTitle": "Reply", "guid": "{BENCH-REPLY}", "homePage": "index.html",)"
                  R"( "window": {"width": 800, "height": 600, "title": "Reply"}}})");
        tessaloom::pack::PackOptions options;
        options.hostProgram = TESSALOOM_HOST_PROGRAM;
        options.inputFolder = work / "app";
        options.configFile = work / "config.json";
        options.output = work / "out" / "Reply";
        tessaloom::pack::Pack(options);

        const double fileMiB = static_cast<double>(size) / 1048576.0;
        std::printf(
            "readTextFile of %.0f MiB of ASCII text, %d runs; peak growth (VmHWM) over the resident size "
            "before the read\n",
            fileMiB, runs);
        std::vector<double> hosts, renderers, times, fetchRenderers, fetchTimes;
        for (int i = 0; i < runs; ++i) {
            const auto run = Run(options.output, flag, "reply", Environment(work));
            const auto fetched = Run(options.output, flag, "fetch", Environment(work));
            if (!run || !fetched) return 1;
            hosts.push_back(run->hostMiB);
            renderers.push_back(run->rendererMiB);
            times.push_back(run->ms);
            fetchRenderers.push_back(fetched->rendererMiB);
            fetchTimes.push_back(fetched->ms);
            std::printf(
                "  run %d: host +%.1f MiB   renderer +%.1f MiB   %.1f ms   (fetch(): renderer +%.1f MiB   %.1f ms)\n",
                i + 1, run->hostMiB, run->rendererMiB, run->ms, fetched->rendererMiB, fetched->ms);
            std::fflush(stdout);
        }
        const double h = Median(hosts), r = Median(renderers), f = Median(fetchRenderers);
        std::printf("median: host +%.1f MiB (%.2f x file)   renderer +%.1f MiB (%.2f x file)   %.1f ms\n", h,
                    h / fileMiB, r, r / fileMiB, Median(times));
        std::printf("the engine's own fetch() of the same file: renderer +%.1f MiB (%.2f x file)   %.1f ms\n", f,
                    f / fileMiB, Median(fetchTimes));
        std::printf("target <= %.1f x in each: host %s, renderer %s\n", kTarget,
                    h / fileMiB <= kTarget ? "within" : "ABOVE", r / fileMiB <= kTarget ? "within" : "ABOVE");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_replies: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
