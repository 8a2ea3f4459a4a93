#pragma once
// Builds a ZIP archive in memory (UTF-8 names, Deflate or stored entries).

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tessaloom::pack {

struct ZipInput {
    std::string name; // folders separated by "/"
    std::string data;
    bool compress = true; // Deflate; stored when false
    std::time_t modified = 0;
};

// The host reads no ZIP64 records, so sizes and offsets must stay below
// 0xFFFFFFFF, the value that announces them.
constexpr std::uint64_t kMaxZipSize = 0xFFFFFFFEu;
constexpr std::size_t kMaxZipEntries = 0xFFFEu;

// MS-DOS date (high 16 bits) and time (low 16 bits) of a moment, in local
// time; moments outside the years 1980 to 2107 are clamped to that range.
std::uint32_t DosDateTime(std::time_t moment);

// Throws std::runtime_error when the archive cannot be built, or would be
// too large for the host to read.
std::string BuildZipArchive(const std::vector<ZipInput>& entries);

} // namespace tessaloom::pack
