// One load of the application's files in a fresh process, the way the host
// loads them at start: this program is the packaged executable, with the
// benchmark's archive appended to it. bench_content runs it.
//
//   <packaged copy of bench_load_child> store|floor
//
// store: TMemoryFileStore::LoadZipFromExeFile of our own executable.
// floor: the least work that yields the same bytes: the executable mapped,
//        stored entries used where they lie, deflated entries inflated with
//        ISA-L, encrypted entries decrypted, the results kept.
// Prints one line: "ms=<load time> grew_kib=<peak resident growth>".

#include "BenchPackage.h"

#include "ProcessStatus.h"
#include "common/Text.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"
#include "content/OverlayJar.h"
#include "content/ZipReader.h"

#include <isa-l/igzip_lib.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tessaloom;
using tessaloom::bench::StatusKiB;

namespace {

void InflateRaw(std::string_view in, char* out, std::size_t size) {
    inflate_state state;
    isal_inflate_init(&state);
    state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    state.avail_in = static_cast<std::uint32_t>(in.size());
    state.next_out = reinterpret_cast<std::uint8_t*>(out);
    state.avail_out = static_cast<std::uint32_t>(size);
    if (isal_inflate(&state) != ISAL_DECOMP_OK || state.total_out != size) throw std::runtime_error("inflate failed");
}

// Returns what it keeps, as a store keeps its files.
std::vector<std::unique_ptr<char[]>> Floor(const std::filesystem::path& self) {
    auto overlay = FindAppendedData(self);
    if (!overlay || !overlay->inPlace) throw std::runtime_error("no archive in place");
    const ZipReader zip(std::move(overlay->bytes));
    std::vector<std::unique_ptr<char[]>> kept;
    for (const ZipEntry& e : zip.Entries()) {
        const std::string_view raw = zip.RawData(e);
        std::unique_ptr<char[]> out;
        std::string_view plain = raw;
        if (e.method == 8) {
            out = Bytes::Allocate(e.size);
            InflateRaw(raw, out.get(), e.size);
            plain = {out.get(), e.size};
        }
        if (EndsWithIgnoringAsciiCase(e.name, ".quib")) {
            auto decrypted = Bytes::Allocate(plain.size() - 8);
            THTMLEncryption::DecryptInto(plain, decrypted.get(), bench::kContentId);
            out = std::move(decrypted);
        }
        if (out) kept.push_back(std::move(out));
    }
    return kept;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    std::size_t kept = 0;
    if (mode == "store") {
        TMemoryFileStore store(bench::kContentId, self.parent_path(), {});
        store.LoadZipFromExeFile(self);
        kept = store.TextFiles().Count() + store.BinaryFiles().Count();
        const auto stop = std::chrono::steady_clock::now();
        std::printf("ms=%.3f grew_kib=%ld files=%zu\n", std::chrono::duration<double, std::milli>(stop - start).count(),
                    StatusKiB("VmHWM") - before, kept);
    } else {
        const auto results = Floor(self);
        const auto stop = std::chrono::steady_clock::now();
        std::printf("ms=%.3f grew_kib=%ld files=%zu\n", std::chrono::duration<double, std::milli>(stop - start).count(),
                    StatusKiB("VmHWM") - before, results.size());
    }
    return 0;
}
