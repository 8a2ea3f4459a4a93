#pragma once
// Finds the data appended after an executable's image. The appended data
// begins with the application's ZIP archive.

#include "common/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace tessaloom {

// Windows (PE) executables end after their last section; ELF executables
// after the furthest byte their headers account for. On success `stream`
// holds the whole overlay; on every expected failure (missing file, bad
// signature, nothing appended) the result is false and `stream` is empty.
// A file that cannot be read or ends inside a header raises ExeFileError.
bool ExtractAppendedZipToStream(const std::filesystem::path& path, std::optional<Bytes>& stream);

class TMappedFile;

struct AppendedData {
    Bytes bytes;
    // True when `bytes` is a view into the mapped file that stays valid for
    // the process's life (the file is our own running image); false when the
    // bytes were copied out of a file that could change under us.
    bool inPlace = false;
    // When in place: the mapping and where the bytes begin in it.
    std::shared_ptr<const TMappedFile> mapping;
    std::uint64_t offset = 0;
};

// ExtractAppendedZipToStream without a copy where that is safe.
std::optional<AppendedData> FindAppendedData(const std::filesystem::path& path);

} // namespace tessaloom
