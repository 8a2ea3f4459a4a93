#pragma once
// Finds the data appended after an executable's image and copies it into
// memory. The appended data begins with the application's ZIP archive.

#include "common/Bytes.h"

#include <filesystem>
#include <optional>

namespace tessaloom {

// Windows (PE) executables end after their last section; ELF executables
// after the furthest byte their headers account for. On success `stream`
// holds the whole overlay; on every expected failure (missing file, bad
// signature, nothing appended) the result is false and `stream` is empty.
// A file that cannot be read or ends inside a header raises ExeFileError.
bool ExtractAppendedZipToStream(const std::filesystem::path& path, std::optional<Bytes>& stream);

} // namespace tessaloom
