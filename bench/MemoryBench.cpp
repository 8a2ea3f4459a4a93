// Peak memory of the loaded store and of serving, read from /proc/self/status.
// Each phase resets the peak (clear_refs) and reports growth over the
// resident size before it. Serving goes through the loopback HTTP server the
// engine uses, asked by a client that throws the bytes away as they arrive.

#include "BenchPackage.h"

#include "ProcessStatus.h"
#include "content/LoopbackServer.h"
#include "content/MemoryFileStore.h"

#include <httplib.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

using namespace tessaloom;
using namespace tessaloom::bench;

namespace {

void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double MiB(double kib) { return kib / 1024.0; }

void MeasureStore() {
    BenchPackage package;
    MakeLargePackage(package);
    ResetPeak();
    const long before = StatusKiB("VmRSS");
    {
        TMemoryFileStore store(kContentId, package.folder, {});
        store.LoadZipFromExeFile(package.executable);
        std::size_t held = 0;
        for (const auto* list : {&store.TextFiles(), &store.BinaryFiles()})
            for (const auto& entry : list->Entries()) held += entry.content.size();
        const long after = StatusKiB("VmRSS");
        const long peak = StatusKiB("VmHWM");
        const double files = static_cast<double>(package.uncompressedBytes) / 1024.0;
        std::printf("store: %zu files, %.1f MiB uncompressed, %.1f MiB held by the store\n", package.fileCount,
                    MiB(files), held / 1048576.0);
        std::printf("store: resident growth after loading %.1f MiB (%.3f x uncompressed)\n", MiB(after - before),
                    (after - before) / files);
        std::printf("store: peak growth while loading   %.1f MiB (%.3f x uncompressed)\n", MiB(peak - before),
                    (peak - before) / files);
    }
}

void MeasureServing() {
    BenchPackage package;
    MakeServingPackage(package);
    auto store = std::make_shared<TMemoryFileStore>(kContentId, package.folder, TMemoryFileStore::MessageSink{});
    store->LoadZipFromExeFile(package.executable);
    TLoopbackServer server;
    server.Serve({store, package.folder, {}});
    httplib::Client client("127.0.0.1", server.Port());
    const httplib::Headers headers{{"Host", std::string(kAppHost)}, {std::string(kSecretHeader), server.Secret()}};
    for (const char* path : {"/big.bin", "/text.js"}) {
        // One request first: the server's threads and buffers exist from then on.
        if (!client.Get(path, headers, [](const char*, std::size_t) { return true; }))
            throw std::runtime_error("not served");
        ResetPeak();
        const long before = StatusKiB("VmRSS");
        std::size_t served = 0;
        for (int i = 0; i < 100; ++i) {
            const auto response = client.Get(path, headers, [&](const char*, std::size_t n) {
                served += n;
                return true;
            });
            if (!response || response->status != 200) throw std::runtime_error("not served");
        }
        const long peak = StatusKiB("VmHWM");
        std::printf("serve %s over HTTP: 100 requests, %.1f MiB served, peak resident growth %ld KiB\n", path,
                    served / 1048576.0, peak - before);
    }
}

} // namespace

int main() {
    MeasureStore();
    MeasureServing();
}
