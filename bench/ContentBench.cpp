// Load and serve times of packaged content.
//
// BM_LoadStore loads a 64 MiB package into the store; BM_RawInflateDecrypt
// does only the raw work on the same entries (inflate, decrypt, copy stored
// bytes, keeping the results) in the same process. Their bytes_per_second compare directly.

#include "BenchPackage.h"

#include "common/Text.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"
#include "content/OverlayJar.h"
#include "content/ResourceServer.h"
#include "content/ZipReader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

using namespace tessaloom;
using namespace tessaloom::bench;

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

struct RawEntry {
    std::string_view data;
    bool deflated;
    bool encrypted;
    std::size_t size;
};

void Inflate(std::string_view in, char* out, std::size_t size) {
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = static_cast<uInt>(size);
    const int ret = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    if (ret != Z_STREAM_END) throw std::runtime_error("inflate failed");
}

void BM_RawInflateDecrypt(benchmark::State& state) {
    const BenchPackage& package = Large();
    std::optional<Bytes> overlay;
    if (!ExtractAppendedZipToStream(package.executable, overlay)) throw std::runtime_error("no overlay");
    const ZipReader zip(*overlay);
    std::vector<RawEntry> entries;
    for (const ZipEntry& e : zip.Entries())
        entries.push_back({zip.RawData(e), e.method == 8, EndsWithIgnoringAsciiCase(e.name, ".quib"), e.size});

    const std::string password = kContentId;
    for (auto _ : state) {
        // The results are kept until the round ends, as a store keeps its files.
        std::vector<std::unique_ptr<char[]>> results;
        results.reserve(entries.size());
        for (const RawEntry& e : entries) {
            auto out = Bytes::Allocate(e.size);
            if (e.deflated)
                Inflate(e.data, out.get(), e.size);
            else
                std::memcpy(out.get(), e.data.data(), e.size);
            if (e.encrypted) {
                auto plain = Bytes::Allocate(e.size - 8);
                THTMLEncryption::DecryptInto(std::string_view(out.get(), e.size), plain.get(), password);
                out = std::move(plain);
            }
            results.push_back(std::move(out));
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.uncompressedBytes));
}

void Serve(benchmark::State& state, const char* uri) {
    const BenchPackage& package = Serving();
    TMemoryFileStore store(kContentId, package.folder, {});
    store.LoadZipFromExeFile(package.executable);
    const TResourceServer server(store, package.folder);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ResourceResponse response = server.WebResourceRequested(uri);
        if (response.status != 200) throw std::runtime_error("not served");
        bytes = response.body.size();
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ServeBinary10MiB(benchmark::State& state) { Serve(state, "file:///big.bin"); }
void BM_ServeText100KiB(benchmark::State& state) { Serve(state, "file:///text.js?v=3"); }

} // namespace

BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ExtractOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflateDecrypt)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ServeBinary10MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeText100KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
