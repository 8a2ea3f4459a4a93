// Writes the page authors' references (page-api.md and web.d.ts) from the
// page API table into the given folder, normally the repository's docs/.

#include "bridge/PageApiDocs.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) std::cerr << "cannot write " << path.string() << "\n";
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tessaloom-page-api-docs <docs folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const bool written = WriteFile(folder / "page-api.md", tessaloom::PageApiMarkdown()) &&
                         WriteFile(folder / "web.d.ts", tessaloom::PageApiTypeScript());
    return written ? 0 : 1;
}
