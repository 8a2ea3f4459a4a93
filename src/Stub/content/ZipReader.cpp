/*
 * Reads a ZIP archive held in memory: the constructor finds the end record, walks the central
 * directory, checks each local header, and rejects bounds errors, ZIP64 markers and overlapping
 * entries, filling FEntries once. Read then turns one of those entries into its uncompressed
 * bytes. Stored data is CRC-checked and shared from the archive. Deflate data is inflated by ISA-L
 * into a fresh buffer, with the CRC summed during the same pass. Every offset is checked through
 * Slice before use, so damaged input ends in ZipError rather than an out-of-range read.
 */
#include "content/ZipReader.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tessaloom {
namespace {

constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
// The end record can be followed by a comment of up to 65535 bytes, so its signature lies at most
// this far before the end of the data.
constexpr std::size_t kMaxEndSearch = kEndRecordSize + 65535;
constexpr std::uint64_t kMaxDeflateRatio = 1032; // the most Deflate can expand

// ZIP stores numbers little-endian. Callers must already know that the bytes at `at` lie inside
// `d`.
std::uint16_t U16(std::string_view d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

std::uint32_t U32(std::string_view d, std::size_t at) {
    return static_cast<std::uint32_t>(U16(d, at)) | static_cast<std::uint32_t>(U16(d, at + 2)) << 16;
}

// The test is written as size > d.size() - offset so that offset + size is never computed and
// cannot wrap around.
std::string_view Slice(std::string_view d, std::uint64_t offset, std::uint64_t size, const char* what) {
    if (offset > d.size() || size > d.size() - offset)
        throw ZipError(std::string("ZIP archive is damaged: ") + what + " lies outside the archive");
    return d.substr(offset, size);
}

std::size_t FindEndRecord(std::string_view d) {
    if (d.size() < kEndRecordSize) throw ZipError("Not a ZIP archive: no end of central directory record");
    const std::size_t lowest = d.size() > kMaxEndSearch ? d.size() - kMaxEndSearch : 0;
    // Scans backwards from the last place a whole 22-byte record fits, so the signature closest to
    // the end wins. For 100 bytes of data it tries 78 first, then 77, and so on down to 0.
    for (std::size_t at = d.size() - kEndRecordSize + 1; at-- > lowest;)
        if (U32(d, at) == kEndOfCentralDirectory) return at;
    throw ZipError("Not a ZIP archive: no end of central directory record");
}

// Raw Deflate with ISA-L, which also sums the CRC as it writes, so the bytes
// are touched once. Exactly `size` bytes must come out and the stream must
// end there.
std::uint32_t Inflate(std::string_view input, char* output, std::uint64_t size, const std::string& name) {
    inflate_state state;
    isal_inflate_init(&state);
    // No gzip header is expected (raw Deflate), yet the gzip CRC-32 is still summed into
    // state.crc.
    state.crc_flag = ISAL_GZIP_NO_HDR;
    state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
    state.avail_in = static_cast<std::uint32_t>(input.size());
    state.next_out = reinterpret_cast<std::uint8_t*>(output);
    state.avail_out = static_cast<std::uint32_t>(size);
    int ret = isal_inflate(&state);
    // The output is full but the final block has not ended, so either the stream closes with no
    // further output or it holds too much.
    if (ret == ISAL_DECOMP_OK && state.block_state != ISAL_BLOCK_FINISH && state.avail_out == 0) {
        // The declared size is used up: the stream must end right here.
        std::uint8_t extra;
        state.next_out = &extra;
        state.avail_out = 1;
        ret = isal_inflate(&state);
        // Given one byte of spare room, the stream must finish without writing into it.
        if (ret != ISAL_DECOMP_OK || state.avail_out == 0 || state.block_state != ISAL_BLOCK_FINISH)
            throw ZipError("ZIP entry " + name + " holds more data than its declared size");
    }
    if (ret < 0) throw ZipError("ZIP entry " + name + " has corrupt data");
    if (state.block_state != ISAL_BLOCK_FINISH) throw ZipError("ZIP entry " + name + " is truncated");
    if (state.total_out != size) throw ZipError("ZIP entry " + name + " is shorter than its declared size");
    return state.crc;
}

} // namespace

ZipReader::ZipReader(Bytes archive) : FArchive(std::move(archive)) {
    const std::string_view d = FArchive.view();
    const std::size_t end = FindEndRecord(d);
    // These are the total entry count, the directory size and the directory offset. An all-ones
    // value in any of them is the ZIP64 marker.
    const std::uint16_t count = U16(d, end + 10);
    const std::uint32_t directorySize = U32(d, end + 12);
    const std::uint32_t directoryOffset = U32(d, end + 16);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        throw ZipError("ZIP64 archives are not supported");
    // The sum is widened to 64 bits so that it cannot wrap. The directory must end before the end
    // record starts.
    if (static_cast<std::uint64_t>(directoryOffset) + directorySize > end)
        throw ZipError("ZIP archive is damaged: the central directory lies outside the archive");
    const std::string_view directory = d.substr(directoryOffset, directorySize);

    std::size_t at = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::string_view header = Slice(directory, at, 46, "a central directory record");
        if (U32(header, 0) != kCentralHeader) throw ZipError("ZIP archive is damaged: bad central directory record");
        ZipEntry entry;
        entry.flags = U16(header, 8);
        entry.method = U16(header, 10);
        entry.crc = U32(header, 16);
        entry.compressedSize = U32(header, 20);
        entry.size = U32(header, 24);
        const std::uint16_t nameLength = U16(header, 28);
        const std::uint16_t extraLength = U16(header, 30);
        const std::uint16_t commentLength = U16(header, 32);
        entry.localHeaderOffset = U32(header, 42);
        entry.name = std::string(Slice(directory, at + 46, nameLength, "an entry name"));
        if (entry.compressedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || entry.localHeaderOffset == 0xFFFFFFFF)
            throw ZipError("ZIP64 archives are not supported");
        // Steps past this record's variable-length name, extra field and comment to reach the next
        // record.
        at += 46 + static_cast<std::size_t>(nameLength) + extraLength + commentLength;

        const std::string_view local = Slice(d, entry.localHeaderOffset, 30, "a local header");
        if (U32(local, 0) != kLocalHeader) throw ZipError("ZIP entry " + entry.name + " has no valid local header");
        // The local header has its own name and extra lengths, which may differ from the central
        // record's.
        entry.dataOffset = entry.localHeaderOffset + 30 + U16(local, 26) + U16(local, 28);
        // The result is discarded; the call only throws if the entry's data runs past the archive.
        Slice(d, entry.dataOffset, entry.compressedSize, "entry data");
        FEntries.push_back(std::move(entry));
    }

    // Pointers into FEntries stay valid because the vector no longer grows.
    std::vector<const ZipEntry*> byOffset;
    for (const ZipEntry& e : FEntries) byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const ZipEntry* a, const ZipEntry* b) { return a->localHeaderOffset < b->localHeaderOffset; });
    // Two entries at the same offset also fail here, because the earlier one's data ends at least
    // 30 bytes past its header.
    for (std::size_t i = 1; i < byOffset.size(); ++i)
        if (byOffset[i]->localHeaderOffset < byOffset[i - 1]->dataOffset + byOffset[i - 1]->compressedSize)
            throw ZipError("ZIP archive is damaged: entries " + byOffset[i - 1]->name + " and " + byOffset[i]->name +
                           " overlap");
}

std::string_view ZipReader::RawData(const ZipEntry& entry) const {
    return Slice(FArchive.view(), entry.dataOffset, entry.compressedSize, "entry data");
}

Bytes ZipReader::Read(const ZipEntry& entry) const {
    if (entry.flags & 0x0001) throw ZipError("ZIP entry " + entry.name + " is password-protected");
    const std::string_view raw = RawData(entry);
    if (entry.method == 0) {
        if (entry.size != entry.compressedSize) throw ZipError("ZIP entry " + entry.name + " has inconsistent sizes");
    } else if (entry.method == 8) {
        // compressedSize is below 2^32, so this cannot overflow. For example, 10 compressed bytes
        // allow at most 10 × 1032 + 1024 = 11344 bytes out.
        if (entry.size > entry.compressedSize * kMaxDeflateRatio + 1024)
            throw ZipError("ZIP entry " + entry.name + " declares an impossible size");
    } else {
        throw ZipError("ZIP entry " + entry.name + " uses an unsupported compression method (" +
                       std::to_string(entry.method) + ")");
    }

    if (entry.method == 0) {
        // Stored bytes are used where they lie, sharing the archive's memory.
        const auto crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
        if (crc != entry.crc) throw ZipError("ZIP entry " + entry.name + " has a bad CRC");
        return FArchive.Slice(raw);
    }
    auto data = Bytes::Allocate(entry.size);
    // Inflate fills exactly entry.size bytes or throws, so the buffer frozen below is complete.
    if (Inflate(raw, data.get(), entry.size, entry.name) != entry.crc)
        throw ZipError("ZIP entry " + entry.name + " has a bad CRC");
    return Bytes::Freeze(std::move(data), entry.size);
}

} // namespace tessaloom
