/*
 * Builds a ZIP archive entirely in memory by giving minizip file callbacks that read and write a
 * MemoryFile string through a cursor. BuildZipArchive opens the archive through these callbacks
 * and adds each entry, compressed with Deflate at the best level or stored, with UTF-8 names and a
 * DOS timestamp from DosDateTime. It then closes the archive and returns the bytes. Size and count
 * limits are checked for each entry and for the whole result.
 */
#include "ZipWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessaloom::pack {
namespace {

// minizip writes through these callbacks into a string instead of a file.
struct MemoryFile {
    std::string bytes;
    ZPOS64_T position = 0;
};

// The opaque pointer is the MemoryFile, so it becomes the stream; the name and mode are ignored.
voidpf Open(voidpf opaque, const void*, int) { return opaque; }

uLong Read(voidpf, voidpf stream, void* buf, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    // At or past the end nothing is available, so the read returns 0 bytes.
    const uLong available =
        file->position < file->bytes.size() ? static_cast<uLong>(file->bytes.size() - file->position) : 0;
    const uLong n = std::min(size, available);
    std::memcpy(buf, file->bytes.data() + file->position, n);
    file->position += n;
    return n;
}

uLong Write(voidpf, voidpf stream, const void* buf, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    // A write past the end grows the string, while one after seeking back overwrites in place,
    // which lets minizip patch earlier bytes.
    if (file->position + size > file->bytes.size()) file->bytes.resize(file->position + size);
    std::memcpy(file->bytes.data() + file->position, buf, size);
    file->position += size;
    return size;
}

ZPOS64_T Tell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->position; }

// SEEK_SET keeps base 0; any offset is accepted and success is always reported.
long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<MemoryFile*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->position;
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->bytes.size();
    file->position = base + offset;
    return 0;
}

// Nothing to release: the string lives in BuildZipArchive's MemoryFile.
int Close(voidpf, voidpf) { return 0; }
int Error(voidpf, voidpf) { return 0; }

} // namespace

// Packs local time as date<<16 | time. tm_year 124, tm_mon 2, tm_mday 5 gives a date of
// (44<<9)|(3<<5)|5 = 22629; 14:30:20 gives (14<<11)|(30<<5)|10 = 29642.
std::uint32_t DosDateTime(std::time_t moment) {
    constexpr std::uint32_t kEarliest = (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    std::tm local{};
    // Times before tm_year 80, or ones localtime_r cannot convert, fall back to the earliest
    // value.
    if (localtime_r(&moment, &local) == nullptr || local.tm_year < 80) return kEarliest;
    // The year field has 7 bits (at most 127 past 80), so later times clamp to the largest value
    // it can hold.
    if (local.tm_year > 207) return (127u << 25) | (12u << 21) | (31u << 16) | 0xBF7Du; // 2107-12-31 23:59:58
    const auto date =
        static_cast<std::uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // DOS time counts seconds in twos; a leap second is kept within the minute.
    const auto time =
        static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (std::min(local.tm_sec, 59) / 2));
    return (date << 16) | time;
}

std::string BuildZipArchive(const std::vector<ZipInput>& entries) {
    MemoryFile file;
    zlib_filefunc64_def io{};
    io.zopen64_file = Open;
    io.zread_file = Read;
    io.zwrite_file = Write;
    io.ztell64_file = Tell;
    io.zseek64_file = Seek;
    io.zclose_file = Close;
    io.zerror_file = Error;
    io.opaque = &file;

    zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &io);
    if (zip == nullptr) throw std::runtime_error("Cannot create the ZIP archive");
    // The closer makes sure zipClose runs when an exception leaves early.
    std::unique_ptr<void, void (*)(void*)> closer(zip, [](void* z) { zipClose(z, nullptr); });

    if (entries.size() > kMaxZipEntries)
        throw std::runtime_error("Too many files for one archive: " + std::to_string(entries.size()) + ", at most " +
                                 std::to_string(kMaxZipEntries));
    // Bit 11 of the ZIP general-purpose flags marks the names as UTF-8.
    constexpr uLong kUtf8Names = 1 << 11;
    for (const ZipInput& entry : entries) {
        if (entry.data.size() > kMaxZipSize)
            throw std::runtime_error(entry.name +
                                     " is too large for the archive: " + std::to_string(entry.data.size()) +
                                     " bytes, at most " + std::to_string(kMaxZipSize));
        zip_fileinfo info{};
        info.dosDate = DosDateTime(entry.modified);
        const int method = entry.compress ? Z_DEFLATED : 0;
        const int level = entry.compress ? Z_BEST_COMPRESSION : 0;
        // A negative window size gives raw Deflate, the form ZIP stores; method 0 with level 0
        // stores the bytes as they are.
        if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8Names,
                                    0) != ZIP_OK ||
            zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
            throw std::runtime_error("Cannot add " + entry.name + " to the ZIP archive");
    }
    // Released before the explicit close so that the archive is not closed twice.
    closer.release();
    if (zipClose(zip, nullptr) != ZIP_OK) throw std::runtime_error("Cannot finish the ZIP archive");
    // Checked after closing, so the total includes the headers and the central directory.
    if (file.bytes.size() > kMaxZipSize)
        throw std::runtime_error("The archive would be " + std::to_string(file.bytes.size()) +
                                 " bytes, more than the " + std::to_string(kMaxZipSize) +
                                 " the host can read; make large files external");
    return std::move(file.bytes);
}

} // namespace tessaloom::pack
