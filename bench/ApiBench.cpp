// Time and peak memory of the page API's large transfers, handler side:
// readTextFile and writeTextFile of a 50 MiB file, and fetchToBase64 of a
// 20 MiB body from a loopback HTTP server. Each operation is measured in a
// phase of its own; peak memory is the growth of the resident peak over the
// resident size before the phase (reset through clear_refs).

#include "ProcessStatus.h"
#include "bridge/DownloadApi.h"
#include "bridge/FilesApi.h"
#include "bridge/RequestReader.h"
#include "content/MemoryFileStore.h"
#include "support/LoopbackHttpServer.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace tessaloom;
using tessaloom::bench::StatusKiB;
namespace fs = std::filesystem;

namespace {

// Keeps only the size of the reply script, as the browser layer would hand it on.
class ReplySizeHost : public IBridgeHost {
public:
    std::size_t lastScriptSize = 0;
    void ExecuteScript(std::string script) override { lastScriptSize = script.size(); }
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}
};

// Handle runs the transfer on the calling thread, so nothing is ever posted.
class NoMainThreadQueue : public IMainThreadQueue {
public:
    void PostToMainThread(std::function<void()>) override {}
};

class NoDialogs : public IUserDialogs {
public:
    std::optional<std::string> SelectFolder() override { return std::nullopt; }
    bool ConfirmOverwrite(const std::string&) override { return false; }
};

void Measure(const char* what, std::size_t payload, ReplySizeHost& host, const std::function<void()>& operation) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    operation();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKiB("VmHWM") - before;
    std::printf("%-34s %8.1f ms   peak +%7.1f MiB = %4.2f x %5.1f MiB   reply script %6.1f MiB\n", what, ms,
                peak / 1024.0, peak * 1024.0 / static_cast<double>(payload), payload / 1048576.0,
                host.lastScriptSize / 1048576.0);
}

std::string TextOfSize(std::size_t size) {
    // Mostly ASCII with a line break and an accented letter now and then.
    std::string text;
    text.reserve(size);
    const std::string line = "Lorem ipsum dolor sit amet, \"quoted\" caf\xC3\xA9 \\ path\r\n";
    while (text.size() + line.size() <= size) text += line;
    text.append(size - text.size(), 'x');
    return text;
}

} // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("tessaloom-api-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    ReplySizeHost host;
    NoDialogs dialogs;
    NoMainThreadQueue queue;
    const TMemoryFileStore store("{id}", folder, {});
    TFilesApi files(host, folder.string() + "/", store);
    TDownloadApi downloads(host, queue, dialogs, folder.string() + "/");

    constexpr std::size_t kFile = 50u << 20;
    const fs::path big = folder / "big.txt";
    {
        const std::string text = TextOfSize(kFile);
        std::ofstream(big, std::ios::binary) << text;
    }
    Measure("readTextFile (50 MiB file)", kFile, host, [&] {
        rapidjson::Document request;
        ParseRequest(
            "{\"type\":\"web.files.readTextFile\",\"callbackId\":\"cb\",\"filePath\":\"" + big.string() + "\"}",
            request);
        files.Handle("web.files.readTextFile", request);
    });

    std::string message;
    {
        std::string contents = TextOfSize(kFile);
        // The page sends the text inside a JSON request: escape what JSON needs.
        std::string escaped;
        escaped.reserve(contents.size() + contents.size() / 16);
        for (char c : contents) {
            if (c == '"' || c == '\\')
                escaped += '\\', escaped += c;
            else if (c == '\r')
                escaped += "\\r";
            else if (c == '\n')
                escaped += "\\n";
            else
                escaped += c;
        }
        message = "{\"type\":\"web.files.writeTextFile\",\"callbackId\":\"cb\",\"filePath\":\"" +
                  (folder / "out.txt").string() + "\",\"contents\":\"" + escaped + "\"}";
    }
    Measure("writeTextFile (50 MiB contents)", kFile, host, [&] {
        rapidjson::Document request;
        ParseRequest(message, request);
        files.Handle("web.files.writeTextFile", request);
    });
    message.clear();
    message.shrink_to_fit();

    constexpr std::size_t kBody = 20u << 20;
    test::LoopbackHttpServer server({{"/body", test::HttpRoute{200, "OK", {}, std::string(kBody, 'b')}}});
    Measure("fetchToBase64 (20 MiB body)", kBody, host, [&] {
        rapidjson::Document request;
        ParseRequest(
            "{\"type\":\"web.files.fetchToBase64\",\"callbackId\":\"cb\",\"url\":\"" + server.Url("/body") + "\"}",
            request);
        downloads.Handle("web.files.fetchToBase64", request);
    });

    std::error_code ec;
    fs::remove_all(folder, ec);
}
