#pragma once
// Lists the files of the input folder the way they are to be packed.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaloom::pack {

// A file by identity, so that a file is recognised whatever path (link,
// relative or absolute) reaches it.
using FileId = std::pair<dev_t, ino_t>;

struct InputFile {
    std::string relative; // "/"-separated, relative to the input folder
    std::filesystem::path path;
    FileId id{};
    std::uintmax_t size = 0;
    std::time_t modified = 0;
};

// Every regular file below `folder`, following symbolic links to files and
// folders, sorted by relative name. Files in `skip` are left out. Broken
// links are skipped with a line in `warnings`. Throws PackError for a link
// that leads back to one of its own ancestor folders, or a folder that
// cannot be read.
std::vector<InputFile> ListInputFiles(const std::filesystem::path& folder, const std::set<FileId>& skip,
                                      std::vector<std::string>& warnings);

// The identity of an existing file; false when there is none.
bool IdentityOf(const std::filesystem::path& path, FileId& id);

} // namespace tessaloom::pack
