// Load times of packaged content, and the server's answer to a request.
//
// First, before the Google benchmarks: one load of a 64 MiB package in a
// fresh process, as the host loads at start, against the floor of the same
// work (bench_load_child: the executable mapped, stored entries in place,
// ISA-L inflate, decryption), in alternating pairs of runs; and the peak
// resident growth of each against the files' bytes. Targets: load at most
// 1.3 x the floor, peak at most 1.1 x the files' bytes. --benchmark_* options
// go on to the Google benchmarks; --fresh-runs N sets the number of pairs.
//
// BM_LoadStore loads the same package in this process, where the package is
// not our own image: the archive is copied out of the file.

#include "BenchPackage.h"

#include "BenchNumbers.h"
#include "content/MemoryFileStore.h"
#include "content/OverlayJar.h"
#include "content/ResourceServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tessaloom;
using namespace tessaloom::bench;
namespace fs = std::filesystem;

namespace {

const BenchPackage& Large() {
    static BenchPackage package;
    static const bool made = (MakeLargePackage(package), true);
    (void)made;
    return package;
}

const BenchPackage& Serving() {
    static BenchPackage package;
    static const bool made = (MakeServingPackage(package), true);
    (void)made;
    return package;
}

void BM_LoadStore(benchmark::State& state) {
    const BenchPackage& package = Large();
    for (auto _ : state) {
        TMemoryFileStore store(kContentId, package.folder, {});
        store.LoadZipFromExeFile(package.executable);
        benchmark::DoNotOptimize(store.BinaryFiles().Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.uncompressedBytes));
    state.counters["files"] = static_cast<double>(package.fileCount);
}

// The share of loading spent copying the appended archive out of the file.
void BM_ExtractOverlay(benchmark::State& state) {
    const BenchPackage& package = Large();
    for (auto _ : state) {
        std::optional<Bytes> overlay;
        if (!ExtractAppendedZipToStream(package.executable, overlay)) throw std::runtime_error("no overlay");
        benchmark::DoNotOptimize(overlay->data());
    }
}

// The server's answer to one request: the lookup and a body that shares the
// store's bytes. No bytes move here, so no byte rate is given; the page
// reading a 10 MiB entry end to end is bench_startup's part (c).
void AnswerRequest(benchmark::State& state, const char* uri) {
    const BenchPackage& package = Serving();
    TMemoryFileStore store(kContentId, package.folder, {});
    store.LoadZipFromExeFile(package.executable);
    const TResourceServer server(store, package.folder);
    for (auto _ : state) {
        const ResourceResponse response = server.WebResourceRequested(uri);
        if (response.status != 200) throw std::runtime_error("not served");
        benchmark::DoNotOptimize(response.body.data());
    }
}

void BM_AnswerBinary10MiB(benchmark::State& state) { AnswerRequest(state, "file:///big.bin"); }
void BM_AnswerText100KiB(benchmark::State& state) { AnswerRequest(state, "file:///text.js?v=3"); }

} // namespace

BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ExtractOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerBinary10MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnswerText100KiB)->Unit(benchmark::kMicrosecond);
namespace {

struct Run {
    double ms = 0;
    double grewKiB = 0;
};

Run RunChild(const fs::path& packaged, const char* mode) {
    const std::string command = packaged.string() + " " + mode;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    Run run;
    if (std::fscanf(pipe.get(), "ms=%lf grew_kib=%lf", &run.ms, &run.grewKiB) != 2)
        throw std::runtime_error(command + " printed no result");
    return run;
}

void CompareFreshLoadWithFloor(int pairs) {
    BenchPackage package;
    MakeLargePackage(package, TESSALOOM_LOAD_CHILD);
    fs::permissions(package.executable, fs::perms::owner_exec, fs::perm_options::add);
    RunChild(package.executable, "store"); // the file into the page cache
    std::vector<double> storeMs, floorMs, storeKiB, floorKiB;
    for (int i = 0; i < pairs; ++i) {
        const Run store = RunChild(package.executable, "store");
        const Run floor = RunChild(package.executable, "floor");
        storeMs.push_back(store.ms);
        floorMs.push_back(floor.ms);
        storeKiB.push_back(store.grewKiB);
        floorKiB.push_back(floor.grewKiB);
    }
    const double files = static_cast<double>(package.uncompressedBytes) / 1024.0;
    std::printf("fresh-process load of %.1f MiB in %zu files, medians of %d alternating pairs:\n", files / 1024.0,
                package.fileCount, pairs);
    std::printf("  store %8.1f ms   floor %8.1f ms   store/floor %.2f x (target <= 1.30)\n", Median(storeMs),
                Median(floorMs), Median(storeMs) / Median(floorMs));
    std::printf("  peak growth: store %.1f MiB = %.2f x files (target <= 1.10), floor %.1f MiB = %.2f x files\n",
                Median(storeKiB) / 1024.0, Median(storeKiB) / files, Median(floorKiB) / 1024.0,
                Median(floorKiB) / files);
}

} // namespace

int main(int argc, char** argv) {
    int pairs = 9;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--fresh-runs" && i + 1 < argc)
            pairs = tessaloom::bench::ParseCount(argv[++i], pairs);
        else
            rest.push_back(argv[i]);
    }
    CompareFreshLoadWithFloor(pairs);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
