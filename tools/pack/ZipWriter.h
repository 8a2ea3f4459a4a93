#pragma once
// Builds a ZIP archive in memory (UTF-8 names, Deflate or stored entries).

#include <string>
#include <vector>

namespace tessaloom::pack {

struct ZipInput {
    std::string name;  // folders separated by "/"
    std::string data;
    bool compress = true;  // Deflate; stored when false
};

// Throws std::runtime_error when the archive cannot be built.
std::string BuildZipArchive(const std::vector<ZipInput>& entries);

} // namespace tessaloom::pack
