/*
 * Finds the bytes appended after an executable's image, for PE and ELF files, and hands them back
 * either as a view into the running executable's mapping or as a heap copy. FindAppendedData reads
 * headers through ExeFile. It takes the image end from PeImageEnd for files with the DOS
 * signature, or from ElfImageEnd for files with the ELF magic, and treats everything from there to
 * the end of the file as the overlay. ExtractAppendedZipToStream wraps it and keeps only the
 * bytes. Each step is logged with one shared prefix.
 */
#include "content/OverlayJar.h"

#include "common/DebugOutput.h"
#include "content/ExeImage.h"
#include "content/MappedFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/mman.h>

namespace tessaloom {
namespace {

// CopyOverlay reads at most this many bytes (1 MiB) per ReadInto call.
constexpr std::size_t kCopyBuffer = 1048576;
const std::string kPrefix = "ExtractAppendedZipToStream: ";

void Log(const std::string& text) { DebugOutput::Write(kPrefix + text); }

// Asks for huge pages under a large buffer: the copy then costs a few dozen
// page faults instead of one per 4 KiB.
void PreferHugePages(char* data, std::uint64_t size) {
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    // begin rounds the buffer start up to a 2 MiB boundary and end rounds its end down, so only
    // whole huge pages inside the buffer are advised; e.g. data at 0x1F0000 with size 0x500000
    // gives begin 0x200000 and end 0x600000, i.e. 4 MiB.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) / kHuge * kHuge;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / kHuge * kHuge;
    // A buffer that spans no whole 2 MiB page gets no advice, and the madvise result is ignored
    // either way.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Little-endian 32-bit read of b[at..at+3]; the caller must already hold at least at+4 bytes.
std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Image end of a PE file: the largest PointerToRawData + SizeOfRawData over
// the section table, each sum wrapped to 32 bits. nullopt after a bad signature.
std::optional<std::uint64_t> PeImageEnd(ExeFile& file, const std::string& dosHeader) {
    // Offset 60 of the 64-byte DOS header holds the signed offset of the PE header; a negative
    // value is reported as a read past the end of the file.
    const auto lfanew = static_cast<std::int32_t>(U32(dosHeader, 60));
    if (lfanew < 0) throw ExeFileError("Read beyond end of file: " + file.Path().string());
    std::uint64_t at = static_cast<std::uint64_t>(lfanew);
    if (U32(file.Read(at, 4), 0) != 0x00004550) {
        Log("Invalid PE signature");
        return std::nullopt;
    }
    // Skip the 4-byte signature, then the 20-byte file header (section count at offset 2, optional
    // header size at offset 16) and the optional header, to land on the section table.
    at += 4;
    const std::string fileHeader = file.Read(at, 20);
    const std::uint16_t sectionCount = U16(fileHeader, 2);
    const std::uint16_t optionalHeaderSize = U16(fileHeader, 16);
    Log("FileHeader.SizeOfOptionalHeader: " + std::to_string(optionalHeaderSize));
    at += 20 + optionalHeaderSize;
    Log("Number of sections: " + std::to_string(sectionCount));
    std::uint32_t end = 0;
    // Each section table entry is 40 bytes, with the raw size at offset 16 and the raw data
    // pointer at 20; e.g. sections (0x400, 0x1000) and (0x1400, 0x200) give an end of 0x1600. With
    // no sections the end stays 0.
    for (std::uint16_t i = 0; i < sectionCount; ++i, at += 40) {
        const std::string section = file.Read(at, 40);
        end = std::max(end, static_cast<std::uint32_t>(U32(section, 20) + U32(section, 16)));
    }
    return end;
}

std::uint64_t ElfImageEnd(ExeFile& file) {
    const ElfLayout layout = ReadElfLayout(file);
    Log("Number of sections: " + std::to_string(layout.sections.size()));
    return layout.imageEnd;
}

// Up to four bytes as upper-case hex separated by spaces, e.g. "AB CD"; shorter data gives fewer
// bytes, and empty data gives "". Each buffer holds a space, two digits and the NUL.
std::string FirstBytes(std::string_view data) {
    std::string first;
    for (std::size_t i = 0; i < std::min<std::size_t>(4, data.size()); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", static_cast<unsigned char>(data[i]));
        first += hex;
    }
    return first;
}

// The caller guarantees Size() > imageEnd. The buffer is allocated once and filled in chunks of at
// most kCopyBuffer; e.g. a 2.5 MiB overlay takes reads of 1, 1 and 0.5 MiB.
Bytes CopyOverlay(ExeFile& file, std::uint64_t imageEnd) {
    const std::uint64_t overlaySize = file.Size() - imageEnd;
    auto data = Bytes::Allocate(overlaySize);
    PreferHugePages(data.get(), overlaySize);
    for (std::uint64_t done = 0; done < overlaySize;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBuffer, overlaySize - done));
        file.ReadInto(imageEnd + done, data.get() + done, n);
        done += n;
    }
    return Bytes::Freeze(std::move(data), overlaySize);
}

} // namespace

std::optional<AppendedData> FindAppendedData(const std::filesystem::path& path) {
    Log("Checking file: " + path.string());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log("File does not exist");
        return std::nullopt;
    }
    ExeFile file(path); // closed on every path when it goes out of scope
    Log("File size: " + std::to_string(file.Size()));

    std::optional<std::uint64_t> imageEnd;
    // Reads at most four bytes, so a file shorter than four bytes can still be probed; anything
    // that is not ELF falls to the DOS header check.
    if (HasElfMagic(file.Read(0, std::min<std::uint64_t>(4, file.Size())))) {
        imageEnd = ElfImageEnd(file);
    } else {
        const std::string dosHeader = file.Read(0, 64);
        if (U16(dosHeader, 0) != 0x5A4D) {
            Log("Invalid DOS signature");
            return std::nullopt;
        }
        imageEnd = PeImageEnd(file, dosHeader);
        if (!imageEnd) return std::nullopt;
    }

    Log("Last section ends at: " + std::to_string(*imageEnd));
    // Cast to signed so that an image end past the file size logs as a negative size rather than a
    // huge unsigned one; the check below then returns nullopt.
    Log("Overlay size: " + std::to_string(static_cast<std::int64_t>(file.Size() - *imageEnd)));
    // Also catches an image that ends exactly at the end of the file, i.e. nothing appended.
    if (file.Size() <= *imageEnd) {
        Log("No overlay data found");
        return std::nullopt;
    }

    AppendedData result;
    // Our own running image cannot change (see TMappedFile), so its archive is
    // used where it lies. Any other file is copied: a view into it would
    // crash the host if the file shrank later.
    const auto mapped = TMappedFile::Open(path);
    // The size check makes sure the mapping and the file just read describe the same length before
    // a view into the mapping is taken.
    if (mapped->IsRunningExecutable() && mapped->Size() == file.Size()) {
        const std::uint64_t overlaySize = file.Size() - *imageEnd;
        mapped->WillRead(*imageEnd, overlaySize);
        result.bytes = Bytes::View(mapped, mapped->View().substr(*imageEnd, overlaySize));
        result.inPlace = true;
        result.mapping = mapped;
        result.offset = *imageEnd;
    } else {
        result.bytes = CopyOverlay(file, *imageEnd);
    }
    // Checked first so that the hex string is only built when debug output is on.
    if (DebugOutput::Enabled()) Log("First 4 bytes of overlay: " + FirstBytes(result.bytes.view()));
    Log("Successfully extracted overlay to memory stream");
    return result;
}

bool ExtractAppendedZipToStream(const std::filesystem::path& path, std::optional<Bytes>& stream) {
    // Reset up front, so the stream is empty on a false return and when FindAppendedData throws.
    stream.reset();
    auto found = FindAppendedData(path);
    if (!found) return false;
    stream = std::move(found->bytes);
    return true;
}

} // namespace tessaloom
