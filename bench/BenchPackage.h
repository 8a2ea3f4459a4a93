#pragma once
// Packaged executables made for the benchmarks, in a temporary folder.

#include <cstddef>
#include <filesystem>

namespace tessaloom::bench {

struct BenchPackage {
    std::filesystem::path folder; // removed by the destructor
    std::filesystem::path executable;
    std::size_t uncompressedBytes = 0; // sum of the packaged files' sizes
    std::size_t fileCount = 0;
    ~BenchPackage();
};

// About 64 MiB in about 500 files: deflated text, stored binaries and
// encrypted entries (text and binary), appended to a copy of `hostProgram`.
void MakeLargePackage(BenchPackage& package, const std::filesystem::path& hostProgram = TESSALOOM_HOST_PROGRAM);

// index.html, a 100 KiB text file "text.js" and a 10 MiB binary "big.bin".
void MakeServingPackage(BenchPackage& package);

inline constexpr const char* kContentId = "{0B5E1D07-3F5C-4A7E-9E25-8D1C6B3A2F40}";

} // namespace tessaloom::bench
