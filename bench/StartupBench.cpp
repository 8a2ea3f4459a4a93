// Start-up time and page-bridge round trip of the host, each next to a bare
// Qt WebEngine view doing the same work (bench_bare_view). Needs an X display:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" ./bench/bench_startup [--runs N] [--calls N] [--rounds N]
//
// Start-up: from the fork of the process to the start page's DOMContentLoaded,
// seen as the page's console line "BENCH dcl" on the process's standard error.
// The host shows the packaged demo application, the bare view the same files
// from the disk. Host and bare runs alternate, after one warm-up run of each.
// A third run each time shows the bare view loading the same files over HTTP
// from a loopback server in this process: what the engine itself spends on
// an http:// origin (which the host serves its application from) over
// file://, for reference. A fourth shows the bare view composing the page in
// software, as the host does when the engine's GPU is off (it is here): the
// like-for-like reference for the host's own choice.
//
// Round trip: a page awaits one cheap call at a time and times each with
// performance.now(): the host's window.web.app.getCmdArgs(), the bare view's
// QWebChannel echo slot, and - to tell the channel from the way back - the bare
// view answering through a reply script, as the host does. Each page runs in
// a process of its own; the three take turns for a few rounds and the samples
// of all rounds are pooled. A fourth host page reads a registry value
// (web.registry.readValue), to set the registry's round trip against the
// cheapest one.
//
// Reading a large file: a page reads a 10 MiB file of the application again
// and again and times each read: the host's page with fetch() and an
// ArrayBuffer from its loopback server, the bare view's page with
// XMLHttpRequest from a custom scheme handler that serves the same bytes from
// memory (the cheapest the engine offers an embedder).
//
// With --package-sizes only this is measured: start-up of the packaged demo
// with 1, 64 and 256 MiB of application files (half stored binaries, half
// deflated text), the three taking turns; the host loads the files while the
// engine starts, so the largest should start nearly as fast as the smallest.
//
// Nothing here passes or fails on time: the numbers are printed, the targets
// beside them.

#include "e2e/HostProcess.h"

#include "BenchNumbers.h"
#include "Packager.h"
#include "bridge/AppApi.h"
#include "bridge/Dispatcher.h"

#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tessaloom::test::HostProcess;

namespace {

constexpr double kStartupTarget = 1.05;  // host at most this times the bare view
constexpr double kRoundTripTarget = 1.3; // on medians and on p99
constexpr double kRegistryTarget = 1.2;  // readValue against getCmdArgs, medians and p99
constexpr double kReadTarget = 1.2;
constexpr double kPackageSizeTarget = 1.15; // DOMContentLoaded with 256 MiB of files against 1 MiB
constexpr int kWarmUpCalls = 50;
constexpr int kWarmUpReads = 3;
constexpr std::size_t kLargeFileBytes = 10 * 1024 * 1024;
constexpr int kSettleMs = 2000; // after the page's load event: the host's window has faded in by then
constexpr auto kStartTimeout = 60s;
constexpr auto kRoundTripTimeout = 300s;
constexpr auto kPauseBetweenRuns = 300ms;

const std::string kDclLine = "Console: BENCH dcl";
const std::string kSamplesPrefix = "Console: BENCH rt samples=";
const std::string kErrorPrefix = "Console: BENCH rt error=";

// Lines of the host's debug output that mark its start-up steps.
const std::vector<std::pair<std::string, std::string>> kHostSteps{
    {"configuration read", "LoadProjectFromResource: Loaded JSON resource"},
    {"window set up", "webViewPath="},
    {"files in memory", "Successfully loaded "},
    {"start page served", "SUCCESS: Served text file index.html"},
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Summary {
    std::size_t count = 0;
    double median = 0, p99 = 0, min = 0, max = 0, mean = 0;
};

Summary Summarise(std::vector<double> values) {
    Summary s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.count = n;
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    // Nearest rank: the smallest value with at least 99 % of the values at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.p99 = values[std::max<std::size_t>(rank, 1) - 1];
    s.min = values.front();
    s.max = values.back();
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / static_cast<double>(n);
    return s;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The temporary folder of one benchmark run, removed at the end.
struct WorkFolder {
    fs::path path = fs::temp_directory_path() / ("tessaloom-sbench-" + std::to_string(getpid()));
    WorkFolder() {
        fs::remove_all(path);
        fs::create_directories(path / "data");
        fs::create_directories(path / "tmp");
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::map<std::string, std::string> Environment(const WorkFolder& work) {
    return {{"TESSALOOM_DEBUG", "1"},
            {"TESSALOOM_TEST_DIALOGS", "ok"},
            {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --disable-component-update"},
            {"XDG_DATA_HOME", (work.path / "data").string()},
            {"XDG_CONFIG_HOME", (work.path / "config").string()},
            {"TMPDIR", (work.path / "tmp").string()}};
}

void SetText(rapidjson::Value& object, const char* name, const std::string& text,
             rapidjson::Document::AllocatorType& a) {
    object.RemoveMember(name);
    object.AddMember(rapidjson::Value(name, a), rapidjson::Value(text.c_str(), a), a);
}

// The demo's configuration with the scripts the benchmark needs: one line at
// DOMContentLoaded, and closing the host once the page has loaded.
void WriteDemoConfig(const fs::path& source, const fs::path& target) {
    const std::string text = ReadText(source);
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("project") ||
        !document["project"].IsObject())
        throw std::runtime_error(source.string() + " is not a configuration document");
    auto& allocator = document.GetAllocator();
    rapidjson::Value& project = document["project"];
    if (!project.HasMember("browser") || !project["browser"].IsObject()) {
        project.RemoveMember("browser");
        project.AddMember("browser", rapidjson::Value(rapidjson::kObjectType), allocator);
    }
    rapidjson::Value& browser = project["browser"];
    SetText(browser, "javascript2", "console.log(\"BENCH dcl\");", allocator);
    SetText(browser, "javascript3", "window.chrome.webview.postMessage('web.app.close');", allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    WriteText(target, buffer.GetString());
}

fs::path PackHost(const fs::path& app, const fs::path& config, const fs::path& output) {
    tessaloom::pack::PackOptions options;
    options.hostProgram = TESSALOOM_HOST_PROGRAM;
    options.inputFolder = app;
    options.configFile = config;
    options.output = output;
    fs::create_directories(output.parent_path());
    tessaloom::pack::Pack(options);
    return output;
}

// The measuring part of the round-trip pages: after the load event, the ready
// promise and a pause, a warm-up, then `calls` timed calls, one at a time.
std::string RoundTripScript(int calls, int warmUps = kWarmUpCalls) {
    return R"js(
function benchRoundTrips(ready, callOnce, finish) {
  var loaded = document.readyState === 'complete' ? Promise.resolve()
      : new Promise(function (resolve) { window.addEventListener('load', resolve); });
  Promise.all([loaded, ready])
    .then(function () { return new Promise(function (resolve) { setTimeout(resolve, )js" +
           std::to_string(kSettleMs) + R"js(); }); })
    .then(async function () {
      for (let i = 0; i < )js" +
           std::to_string(warmUps) + R"js(; ++i) await callOnce();
      const samples = [];
      for (let i = 0; i < )js" +
           std::to_string(calls) + R"js(; ++i) {
        const start = performance.now();
        await callOnce();
        samples.push(performance.now() - start);
      }
      console.log('BENCH rt samples=' + samples.map(function (s) { return s.toFixed(4); }).join(','));
    })
    .catch(function (e) { console.log('BENCH rt error=' + e); })
    .then(finish);
}
)js";
}

std::string Page(const std::string& script) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Round trip</title></head>\n<body><script>\n" +
           script + "\n</script></body></html>\n";
}

std::string HostRoundTripPage(int calls) {
    return Page(RoundTripScript(calls) + R"js(
benchRoundTrips(Promise.resolve(),
  function () { return window.web.app.getCmdArgs(); },
  function () { window.chrome.webview.postMessage('web.app.close'); });
)js");
}

// The registry's round trip: one value written before the timing, then read.
std::string HostRegistryRoundTripPage(int calls) {
    return Page(RoundTripScript(calls) + R"js(
var where = { keyPath: 'Software\\TessaloomBench', valueName: 'Value' };
benchRoundTrips(window.web.registry.writeValue(Object.assign({ value: 'bench' }, where)),
  function () { return window.web.registry.readValue(where); },
  function () { window.chrome.webview.postMessage('web.app.close'); });
)js");
}

// `call` is the body of callOnce, with `bench` the channel object and `text`
// the string to send back and forth.
std::string BareRoundTripPage(int calls, const std::string& text, const std::string& call) {
    return Page(RoundTripScript(calls) + "var text = " + Quoted(text) + ";\n" + R"js(
var bench = null;
var ready = new Promise(function (resolve) {
  new QWebChannel(qt.webChannelTransport, function (channel) { bench = channel.objects.bench; resolve(); });
});
benchRoundTrips(ready, function () { )js" +
                call + R"js( }, function () { console.log('BENCH quit'); });
)js");
}

// Reads the large file once and checks its size.
std::string ReadPage(int reads, const std::string& readOnce, const std::string& finish) {
    return Page(RoundTripScript(reads, kWarmUpReads) + "var size = " + std::to_string(kLargeFileBytes) + ";\n" +
                "benchRoundTrips(Promise.resolve(), function () {\n" + readOnce + "\n}, function () { " + finish +
                " });\n");
}

const std::string kFetchRead = R"js(return fetch('big.bin').then(function (r) { return r.arrayBuffer(); })
    .then(function (b) { if (b.byteLength !== size) throw new Error('short read ' + b.byteLength); });)js";
const std::string kXhrRead = R"js(return new Promise(function (resolve, reject) {
    const request = new XMLHttpRequest();
    request.open('GET', 'big.bin');
    request.responseType = 'arraybuffer';
    request.onload = function () {
      if (request.response.byteLength === size) resolve(); else reject(new Error('short read'));
    };
    request.onerror = function () { reject(new Error('failed')); };
    request.send();
  });)js";

std::string RandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
}

const std::string kEchoCall = "return new Promise(function (resolve) { bench.echo(text, resolve); });";
// The host's way: a fresh global callback per call, a JSON message, a reply script.
const std::string kScriptReplyCall = R"js(return new Promise(function (resolve) {
    const callbackId = 'bench_' + Date.now() + '_' + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function (value) { delete window[callbackId]; resolve(value); };
    bench.post(JSON.stringify({ type: 'bench.echo', callbackId: callbackId, text: text }));
  });)js";

void ShowFailure(const std::string& what, const HostProcess& process) {
    std::fprintf(stderr, "bench_startup: %s\n--- output of the process ---\n%s\n---\n", what.c_str(),
                 process.Output().c_str());
}

// Lets a process end by itself (the pages close their program), else ends it.
void Finish(HostProcess& process) {
    if (!process.WaitForExit(30s)) process.Terminate();
    std::this_thread::sleep_for(kPauseBetweenRuns);
}

struct StartupRun {
    double dcl = 0;
    std::map<std::string, double> steps; // time of each step's line, for the host
};

std::optional<StartupRun> RunToDcl(const fs::path& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& environment) {
    StartupRun run;
    const Clock::time_point start = Clock::now();
    HostProcess process(program, args, environment);
    const bool seen = process.WaitForLine(
        [&](const std::string& line) {
            const double now = Milliseconds(Clock::now() - start);
            for (const auto& [name, prefix] : kHostSteps)
                if (!run.steps.contains(name) && line.starts_with(prefix)) run.steps[name] = now;
            if (line != kDclLine) return false;
            run.dcl = now;
            return true;
        },
        kStartTimeout);
    if (!seen) {
        ShowFailure("no \"" + kDclLine + "\" line from " + program.string(), process);
        return std::nullopt;
    }
    Finish(process);
    return run;
}

std::optional<std::vector<double>> ParseSamples(const std::string& list) {
    std::vector<double> samples;
    const char* p = list.data();
    const char* const end = p + list.size();
    while (p < end) {
        double value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc()) return std::nullopt;
        samples.push_back(value);
        p = next;
        if (p < end && *p++ != ',') return std::nullopt;
    }
    return samples;
}

std::optional<std::vector<double>> RunRoundTrips(const std::string& label, const fs::path& program,
                                                 const std::vector<std::string>& args,
                                                 const std::map<std::string, std::string>& environment) {
    HostProcess process(program, args, environment);
    std::string found;
    const bool seen = process.WaitForLine(
        [&](const std::string& line) {
            if (!line.starts_with(kSamplesPrefix) && !line.starts_with(kErrorPrefix)) return false;
            found = line;
            return true;
        },
        kRoundTripTimeout);
    if (!seen || !found.starts_with(kSamplesPrefix)) {
        ShowFailure("no round-trip samples from the " + label + " page", process);
        return std::nullopt;
    }
    auto samples = ParseSamples(found.substr(kSamplesPrefix.size()));
    if (!samples) ShowFailure("unreadable round-trip samples from the " + label + " page", process);
    Finish(process);
    return samples;
}

// The host's own share of a round trip: the dispatcher and the app module
// reading a getCmdArgs request and writing its reply script, with no browser.
class CountingHost : public tessaloom::IBridgeHost {
public:
    void ExecuteScript(std::string script) override {
        ++scripts;
        bytes += script.size();
    }
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}
    std::size_t scripts = 0;
    std::size_t bytes = 0;
};

struct DispatchCost {
    double microseconds = 0; // per message
    double scriptsPerMessage = 0;
};

DispatchCost MeasureDispatcher(const std::string& programPath) {
    CountingHost host;
    tessaloom::TMessageDispatcher dispatcher(host);
    tessaloom::TAppApi app(host, {programPath});
    dispatcher.RegisterModule(tessaloom::ApiModule::App, app);
    // The text the generated page API posts: a fresh callback identifier each time.
    std::vector<std::string> messages;
    for (int i = 0; i < 1000; ++i)
        messages.push_back("{\"type\":\"web.app.getCmdArgs\",\"callbackId\":\"cmdArgs_1700000" +
                           std::to_string(100000 + i) + "_k3j4h5g6f\"}");
    for (const std::string& m : messages) dispatcher.WVBrowser1WebMessageReceived(m); // warm-up
    host.scripts = 0;
    constexpr int kPasses = 200;
    const Clock::time_point start = Clock::now();
    for (int pass = 0; pass < kPasses; ++pass)
        for (const std::string& m : messages) dispatcher.WVBrowser1WebMessageReceived(m);
    const double total = Milliseconds(Clock::now() - start);
    const double count = static_cast<double>(kPasses) * static_cast<double>(messages.size());
    return {total * 1000.0 / count, static_cast<double>(host.scripts) / count};
}

const char* Verdict(double ratio, double target) { return ratio <= target ? "within target" : "ABOVE target"; }

std::string Join(const std::vector<double>& values) {
    std::string out;
    char cell[32];
    for (double v : values) {
        std::snprintf(cell, sizeof cell, "%s%.0f", out.empty() ? "" : " ", v);
        out += cell;
    }
    return out;
}

using tessaloom::bench::ParseCount;

} // namespace

// Text that deflates about as well as script code does.
std::string WordText(std::size_t size, std::uint64_t seed) {
    static const char* const kWords[] = {"function", "return", "const", "let",   "window", "document", "element",
                                         "style",    "value",  "state", "props", "=>",     "{ ",       "}\n"};
    std::string text;
    text.reserve(size + 16);
    std::uint64_t state = seed | 1;
    while (text.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text += kWords[state % std::size(kWords)];
        text += state % 5 == 0 ? std::to_string(state % 100000) + " " : " ";
    }
    text.resize(size);
    return text;
}

// The demo application with `mebibytes` MiB of extra files.
fs::path PackDemoWithFiles(const WorkFolder& work, std::size_t mebibytes) {
    const fs::path root = work.path / ("size" + std::to_string(mebibytes));
    fs::create_directories(root);
    fs::copy(fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "app", root / "app", fs::copy_options::recursive);
    WriteDemoConfig(fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "config.json", root / "config.json");
    constexpr std::size_t kFile = 1024 * 1024;
    const std::string binary = RandomBytes(kFile);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        std::string bytes = i % 2 == 0 ? binary : WordText(kFile, i);
        if (i % 2 == 0) bytes[0] = static_cast<char>(i); // no two files alike
        WriteText(root / "app" / "files" / (std::to_string(i) + (i % 2 == 0 ? ".bin" : ".js")), bytes);
    }
    return PackHost(root / "app", root / "config.json", root / "out" / "Demo");
}

int MeasurePackageSizes(int runs, const std::map<std::string, std::string>& environment, const WorkFolder& work) {
    const std::size_t sizes[] = {1, 64, 256};
    std::map<std::size_t, fs::path> hosts;
    for (const std::size_t size : sizes) hosts[size] = PackDemoWithFiles(work, size);
    std::printf(
        "Start-up with 1, 64 and 256 MiB of application files: %d runs each, taking turns (plus one "
        "warm-up run each)\n",
        runs);
    std::map<std::size_t, std::vector<double>> times;
    for (int i = -1; i < runs; ++i) {
        for (const std::size_t size : sizes) {
            const auto run = RunToDcl(hosts[size], {}, environment);
            if (!run) return 1;
            if (i >= 0) times[size].push_back(run->dcl);
        }
        if (i >= 0)
            std::printf("  run %2d: 1 MiB %7.1f ms   64 MiB %7.1f ms   256 MiB %7.1f ms\n", i + 1, times[1].back(),
                        times[64].back(), times[256].back());
        std::fflush(stdout);
    }
    std::puts("");
    std::puts("(d) Start-up by size of the application's files: DOMContentLoaded (ms)");
    std::puts("                                         median       min       max");
    for (const std::size_t size : sizes) {
        const Summary s = Summarise(times[size]);
        std::printf("  %3zu MiB                              %8.1f  %8.1f  %8.1f\n", size, s.median, s.min, s.max);
    }
    const double ratio64 = Summarise(times[64]).median / Summarise(times[1]).median;
    const double ratio256 = Summarise(times[256]).median / Summarise(times[1]).median;
    std::printf("  64 MiB / 1 MiB (medians)             %8.2f\n", ratio64);
    std::printf("  256 MiB / 1 MiB (medians)            %8.2f   target <= %.2f: %s\n", ratio256, kPackageSizeTarget,
                Verdict(ratio256, kPackageSizeTarget));
    return 0;
}

int main(int argc, char** argv) {
    int runs = 10;
    int calls = 1000;
    int rounds = 3;
    int reads = 20;
    bool packageSizesOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--package-sizes") packageSizesOnly = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--package-sizes") {
            --i; // takes no value
            continue;
        }
        if (option == "--runs")
            runs = ParseCount(argv[i + 1], runs);
        else if (option == "--calls")
            calls = ParseCount(argv[i + 1], calls);
        else if (option == "--rounds")
            rounds = ParseCount(argv[i + 1], rounds);
        else if (option == "--reads")
            reads = ParseCount(argv[i + 1], reads);
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::puts("bench_startup starts the host and a bare Qt WebEngine view, which need an X display. Run it as");
        std::puts(
            "  xvfb-run -a -s \"-screen 0 1280x800x24\" ./bench/bench_startup [--runs N] [--calls N] [--rounds N]");
        std::puts("(from the build folder), or from a desktop session.");
        return 0;
    }

    try {
        WorkFolder work;
        const auto environment = Environment(work);
        if (packageSizesOnly) return MeasurePackageSizes(runs, environment, work);
        const fs::path demoApp = fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "app";

        // The packages: the demo with the benchmark's scripts, and the round-trip page.
        WriteDemoConfig(fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "config.json", work.path / "demo" / "config.json");
        const fs::path demoHost =
            PackHost(demoApp, work.path / "demo" / "config.json", work.path / "demo" / "out" / "Demo");
        WriteText(work.path / "rt" / "app" / "index.html", HostRoundTripPage(calls));
        WriteText(work.path / "rt" / "config.json",
                  R"({"project": {"appTitle": "Round trip", "guid": "{BENCH-ROUND-TRIP}", "homePage": "index.html",)"
                  R"( "window": {"width": 960, "height": 600, "title": "Round trip"}}})");
        const fs::path rtHost =
            PackHost(work.path / "rt" / "app", work.path / "rt" / "config.json", work.path / "rt" / "out" / "Bench");
        WriteText(work.path / "reg" / "app" / "index.html", HostRegistryRoundTripPage(calls));
        WriteText(work.path / "reg" / "config.json",
                  R"({"project": {"appTitle": "Registry", "guid": "{BENCH-REGISTRY}", "homePage": "index.html",)"
                  R"( "window": {"width": 960, "height": 600, "title": "Registry"}}})");
        const fs::path regHost =
            PackHost(work.path / "reg" / "app", work.path / "reg" / "config.json", work.path / "reg" / "out" / "Bench");
        // The bare pages send the text the host's getCmdArgs answers with: the program's path.
        const fs::path echoPage = work.path / "bare" / "echo.html";
        const fs::path scriptPage = work.path / "bare" / "script.html";
        WriteText(echoPage, BareRoundTripPage(calls, rtHost.string(), kEchoCall));
        WriteText(scriptPage, BareRoundTripPage(calls, rtHost.string(), kScriptReplyCall));
        const fs::path bare = TESSALOOM_BARE_VIEW_PROGRAM;
        // The large-file pages: the host's packaged, the bare view's beside the file.
        const std::string large = RandomBytes(kLargeFileBytes);
        WriteText(work.path / "read" / "app" / "index.html",
                  ReadPage(reads, kFetchRead, "window.chrome.webview.postMessage('web.app.close');"));
        WriteText(work.path / "read" / "app" / "big.bin", large);
        WriteText(work.path / "read" / "config.json",
                  R"({"project": {"appTitle": "Read", "guid": "{BENCH-READ}", "homePage": "index.html",)"
                  R"( "window": {"width": 960, "height": 600, "title": "Read"}}})");
        const fs::path readHost = PackHost(work.path / "read" / "app", work.path / "read" / "config.json",
                                           work.path / "read" / "out" / "Bench");
        const fs::path readPage = work.path / "bare" / "read.html";
        WriteText(readPage, ReadPage(reads, kXhrRead, "console.log('BENCH quit');"));
        WriteText(work.path / "bare" / "big.bin", large);

        // The demo's folder over HTTP, for the bare view's reference runs;
        // like the host's server, every answer says not to store it.
        httplib::Server demoServer;
        // Set up as the host's server is: without TCP_NODELAY the body of
        // each answer waits for the engine's delayed acknowledgement.
        demoServer.set_tcp_nodelay(true);
        demoServer.set_keep_alive_max_count(1000);
        demoServer.set_mount_point("/", demoApp.string());
        demoServer.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
        });
        const int demoPort = demoServer.bind_to_any_port("127.0.0.1");
        if (demoPort <= 0) throw std::runtime_error("no loopback port for the demo's folder");
        std::thread demoServing([&demoServer] { demoServer.listen_after_bind(); });
        const struct StopServing {
            httplib::Server& server;
            std::thread& thread;
            ~StopServing() {
                server.stop();
                thread.join();
            }
        } stopServing{demoServer, demoServing};
        const std::string demoUrl = "http://127.0.0.1:" + std::to_string(demoPort) + "/index.html";

        // (a) Start-up, alternating, after one warm-up run of each.
        std::printf("Start-up: %d runs each, alternating host and bare view (plus one warm-up run each)\n", runs);
        std::vector<double> hostTimes, bareTimes, bareHttpTimes, bareSoftwareTimes;
        std::map<std::string, std::vector<double>> hostSteps;
        auto softwareEnvironment = environment;
        softwareEnvironment["QT_QUICK_BACKEND"] = "software";
        for (int i = -1; i < runs; ++i) {
            const auto host = RunToDcl(demoHost, {}, environment);
            const auto plain = RunToDcl(bare, {"dcl", demoApp.string()}, environment);
            const auto overHttp = RunToDcl(bare, {"dcl", demoUrl}, environment);
            const auto software = RunToDcl(bare, {"dcl", demoApp.string()}, softwareEnvironment);
            if (!host || !plain || !overHttp || !software) return 1;
            if (i < 0) continue;
            hostTimes.push_back(host->dcl);
            bareTimes.push_back(plain->dcl);
            bareHttpTimes.push_back(overHttp->dcl);
            bareSoftwareTimes.push_back(software->dcl);
            for (const auto& [name, ms] : host->steps) hostSteps[name].push_back(ms);
            std::printf("  run %2d: host %7.1f ms   bare %7.1f ms   over HTTP %7.1f ms   in software %7.1f ms\n", i + 1,
                        host->dcl, plain->dcl, overHttp->dcl, software->dcl);
            std::fflush(stdout);
        }

        // (b) Round trips: the three pages take turns, one process each.
        std::printf("Round trip: %d rounds of %d sequential calls per page (after %d warm-up calls)\n", rounds, calls,
                    kWarmUpCalls);
        std::vector<double> hostTrips, echoTrips, scriptTrips, registryTrips;
        // Adds one round's samples to the pool and gives the round's mean.
        const auto pool = [](std::vector<double>& all, const std::vector<double>& some) {
            all.insert(all.end(), some.begin(), some.end());
            return Summarise(some).mean;
        };
        for (int round = 1; round <= rounds; ++round) {
            const auto host = RunRoundTrips("host", rtHost, {}, environment);
            const auto echo = RunRoundTrips("bare echo", bare, {"bridge", echoPage.string()}, environment);
            const auto script = RunRoundTrips("bare script-reply", bare, {"bridge", scriptPage.string()}, environment);
            const auto registry = RunRoundTrips("host registry", regHost, {}, environment);
            if (!host || !echo || !script || !registry) return 1;
            std::printf(
                "  round %d, mean ms: host %.3f   bare echo %.3f   bare script reply %.3f   host readValue %.3f\n",
                round, pool(hostTrips, *host), pool(echoTrips, *echo), pool(scriptTrips, *script),
                pool(registryTrips, *registry));
            std::fflush(stdout);
        }
        const DispatchCost dispatch = MeasureDispatcher(rtHost.string());

        // (c) Reading a 10 MiB file, host and bare view taking turns.
        std::printf("Large file: %d rounds of %d reads of %zu bytes per page (after %d warm-up reads)\n", rounds, reads,
                    kLargeFileBytes, kWarmUpReads);
        std::vector<double> hostReads, bareReads;
        for (int round = 1; round <= rounds; ++round) {
            const auto host = RunRoundTrips("host read", readHost, {}, environment);
            const auto plain =
                RunRoundTrips("bare read", bare,
                              {"serve", readPage.string(), (work.path / "bare" / "big.bin").string()}, environment);
            if (!host || !plain) return 1;
            std::printf("  round %d, mean ms: host fetch %.2f   bare XHR %.2f\n", round, pool(hostReads, *host),
                        pool(bareReads, *plain));
            std::fflush(stdout);
        }

        // The table.
        const Summary hs = Summarise(hostTimes), bs = Summarise(bareTimes);
        const Summary ht = Summarise(hostTrips), et = Summarise(echoTrips), st = Summarise(scriptTrips);
        std::puts("");
        std::puts("==================================================================================");
        std::puts("(a) Start-up: process start to the start page's DOMContentLoaded (ms)");
        std::puts("                                         median       min       max");
        std::printf("  host, packaged demo                  %8.1f  %8.1f  %8.1f\n", hs.median, hs.min, hs.max);
        std::printf("  bare view, demo folder on disk       %8.1f  %8.1f  %8.1f\n", bs.median, bs.min, bs.max);
        const double startupRatio = hs.median / bs.median;
        std::printf("  host / bare (medians)                %8.2f   target <= %.2f: %s\n", startupRatio, kStartupTarget,
                    Verdict(startupRatio, kStartupTarget));
        const Summary hh = Summarise(bareHttpTimes);
        std::printf("  bare view, demo over loopback HTTP   %8.1f  %8.1f  %8.1f\n", hh.median, hh.min, hh.max);
        std::printf("  bare over HTTP / bare (medians)      %8.2f   (the engine's own cost of http:// over file://)\n",
                    hh.median / bs.median);
        std::printf("  host / bare over HTTP (medians)      %8.2f\n", hs.median / hh.median);
        const Summary sw = Summarise(bareSoftwareTimes);
        std::printf("  bare view, software scene graph      %8.1f  %8.1f  %8.1f\n", sw.median, sw.min, sw.max);
        std::printf(
            "  host / bare in software (medians)    %8.2f   (like for like: the host composes in software here)\n",
            hs.median / sw.median);
        std::puts("  host steps, median time of their debug line:");
        for (const auto& [name, prefix] : kHostSteps)
            if (hostSteps.contains(name))
                std::printf("    %-34s %8.1f\n", name.c_str(), Summarise(hostSteps[name]).median);
        std::printf("    %-34s %8.1f\n", "DOMContentLoaded", hs.median);
        std::printf("  all runs, host: %s\n", Join(hostTimes).c_str());
        std::printf("  all runs, bare: %s\n", Join(bareTimes).c_str());
        std::printf("  all runs, bare over HTTP: %s\n", Join(bareHttpTimes).c_str());
        std::printf("  all runs, bare in software: %s\n", Join(bareSoftwareTimes).c_str());
        std::puts("");
        std::printf("(b) Bridge round trip: %d x %d sequential calls, performance.now() per call (ms)\n", rounds,
                    calls);
        std::puts("                                         median       p99      mean       max");
        const auto row = [](const char* name, const Summary& s) {
            std::printf("  %-36s %8.3f  %8.3f  %8.3f  %8.3f\n", name, s.median, s.p99, s.mean, s.max);
        };
        row("host, web.app.getCmdArgs()", ht);
        row("bare, QWebChannel echo slot", et);
        const double tripRatio = ht.median / et.median;
        std::printf("  host / bare (medians)                %8.2f   target <= %.2f: %s\n", tripRatio, kRoundTripTarget,
                    Verdict(tripRatio, kRoundTripTarget));
        std::printf("  host / bare (p99)                    %8.2f   target <= %.2f: %s\n", ht.p99 / et.p99,
                    kRoundTripTarget, Verdict(ht.p99 / et.p99, kRoundTripTarget));
        std::printf("  host / bare (means)                  %8.2f\n", ht.mean / et.mean);
        std::puts("  (performance.now() here moves in 0.1 ms steps with a random threshold per step, so a median");
        std::puts("   is one of those steps; the mean of the steps is not biased by them)");
        std::puts("  where the host's time goes:");
        row("bare, reply by script (host's way)", st);
        std::printf("  %-36s %8.4f   (%.2f reply scripts per message)\n", "dispatcher alone, in process",
                    dispatch.microseconds / 1000.0, dispatch.scriptsPerMessage);
        const Summary rt = Summarise(registryTrips);
        row("host, web.registry.readValue()", rt);
        std::printf("  readValue / getCmdArgs (medians)     %8.2f   target <= %.2f: %s\n", rt.median / ht.median,
                    kRegistryTarget, Verdict(rt.median / ht.median, kRegistryTarget));
        std::printf("  readValue / getCmdArgs (p99)         %8.2f   target <= %.2f: %s\n", rt.p99 / ht.p99,
                    kRegistryTarget, Verdict(rt.p99 / ht.p99, kRegistryTarget));
        std::puts("");
        const Summary hr = Summarise(hostReads), br = Summarise(bareReads);
        std::printf("(c) Reading a %zu-byte file: %d x %d reads, performance.now() per read (ms)\n", kLargeFileBytes,
                    rounds, reads);
        std::puts("                                         median       p99      mean       max");
        row("host, fetch() + arrayBuffer()", hr);
        row("bare, XHR from a memory scheme", br);
        std::printf("  host / bare (medians)                %8.2f   target <= %.2f: %s\n", hr.median / br.median,
                    kReadTarget, Verdict(hr.median / br.median, kReadTarget));
        std::puts("==================================================================================");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
