// web.shell.command, handler side: the cost of answering `true` next to a
// bare start-and-wait of the same command (QProcess, and posix_spawn with
// waitpid, the least a program can do), and the time to capture, decode and
// answer 1, 10 and 100 MiB of output (the last beyond the output cap, so
// read in full but kept only up to the cap).

#include "bridge/RequestReader.h"
#include "bridge/ShellApi.h"
#include "support/FakePorts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

extern char** environ;

namespace tessaloom {
namespace {

// The UI thread's side: keeps the reply's size and runs posted tasks when asked.
class BenchHost : public IBridgeHost, public IMainThreadQueue {
public:
    void ExecuteScript(std::string script) override { FReplyBytes = script.size(); }
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}

    void PostToMainThread(std::function<void()> task) override {
        const std::lock_guard lock(FMutex);
        FPosted.push_back(std::move(task));
        FChanged.notify_one();
    }

    // Sends the request and runs posted tasks until it has been answered.
    void Ask(TShellApi& api, const rapidjson::Value& request) {
        bool answered = false;
        if (!api.HandleAsync("web.shell.command", request, [&answered] { answered = true; })) return;
        while (!answered) {
            std::function<void()> task;
            {
                std::unique_lock lock(FMutex);
                FChanged.wait(lock, [this] { return !FPosted.empty(); });
                task = std::move(FPosted.front());
                FPosted.pop_front();
            }
            task();
        }
    }

    std::size_t FReplyBytes = 0;

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FPosted;
};

rapidjson::Document CommandRequest(const std::string& command) {
    rapidjson::Document request;
    const std::string json = R"({"type":"web.shell.command","callbackId":"cb","command":")" + command + R"("})";
    ParseRequest(json, request);
    return request;
}

void BM_CommandTrue(benchmark::State& state) {
    BenchHost host;
    test::NoLauncher launcher;
    TShellApi api(host, host, launcher);
    const rapidjson::Document request = CommandRequest("true");
    for (auto _ : state) host.Ask(api, request);
}
BENCHMARK(BM_CommandTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QProcessTrue(benchmark::State& state) {
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("true")});
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.exitCode());
    }
}
BENCHMARK(BM_QProcessTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SpawnWaitTrue(benchmark::State& state) {
    std::string shell = "/bin/sh";
    std::string option = "-c";
    std::string command = "true";
    char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_SpawnWaitTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Lines of text, so that the reply has line breaks to escape.
void BM_CommandOutput(benchmark::State& state) {
    BenchHost host;
    test::NoLauncher launcher;
    TShellApi api(host, host, launcher);
    const auto bytes = static_cast<std::int64_t>(state.range(0)) << 20;
    const rapidjson::Document request =
        CommandRequest("yes 'the quick brown fox jumps over the lazy dog' | head -c " + std::to_string(bytes));
    for (auto _ : state) host.Ask(api, request);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["reply_MiB"] = static_cast<double>(host.FReplyBytes) / (1 << 20);
}
BENCHMARK(BM_CommandOutput)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tessaloom

int main(int argc, char** argv) {
    // QProcess wants an application object for its notifiers.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
