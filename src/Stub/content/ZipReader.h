#pragma once
// A ZIP archive read from memory: the central directory is found from the
// end of the data (trailing bytes such as a signature are allowed) and all
// offsets count from the first byte of the data. Stored and Deflate entries.

#include "common/Bytes.h"

#include "common/HostError.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

class ZipError : public THostError {
public:
    using THostError::THostError;
};

struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t dataOffset = 0; // first byte of the entry's data, past its local header
};

class ZipReader {
public:
    // Throws ZipError when no valid central directory is found, or when an
    // entry's local header or data lies outside the archive or overlaps
    // another entry (overlapping entries would let a small archive expand
    // without bound).
    explicit ZipReader(Bytes archive);

    const std::vector<ZipEntry>& Entries() const { return FEntries; }

    // The entry's uncompressed bytes, checked against its size and CRC.
    // A stored entry's bytes are a view into the archive, which they keep
    // alive. Throws ZipError for damaged or unsupported entries.
    Bytes Read(const ZipEntry& entry) const;

    // The entry's data as stored in the archive (compressed), bounds-checked.
    std::string_view RawData(const ZipEntry& entry) const;

private:
    Bytes FArchive;
    std::vector<ZipEntry> FEntries;
};

} // namespace tessaloom
