// Peak memory of the loaded store and of serving, read from /proc/self/status.
// Each phase resets the peak (clear_refs) and reports growth over the
// resident size before it.

#include "BenchPackage.h"

#include "content/MemoryFileStore.h"
#include "content/ResourceServer.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace tessaloom;
using namespace tessaloom::bench;

namespace {

long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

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
    TMemoryFileStore store(kContentId, package.folder, {});
    store.LoadZipFromExeFile(package.executable);
    const TResourceServer server(store, package.folder);
    for (const char* uri : {"file:///big.bin", "file:///text.js"}) {
        ResetPeak();
        const long before = StatusKiB("VmRSS");
        std::size_t served = 0;
        for (int i = 0; i < 100; ++i) served += server.WebResourceRequested(uri).body.size();
        const long peak = StatusKiB("VmHWM");
        std::printf("serve %s: 100 requests, %.1f MiB served, peak growth %ld KiB\n", uri, served / 1048576.0, peak - before);
    }
}

} // namespace

int main() {
    MeasureStore();
    MeasureServing();
}
