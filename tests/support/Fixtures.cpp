/*
 * Builds the files that tests hand to the code under test: whole-file reads and writes, a PE image
 * laid out by hand from a PeLayout, and that image with a ZIP archive appended. BuildPeImage first
 * sizes the buffer from the end of the section table and the furthest section end. It then writes
 * every header and section field in place, so the little-endian writers here never have to grow
 * the string. When ContainsInOrder fails, its message quotes every captured line for gtest's
 * output.
 */
#include "support/Fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tessaloom::test {
namespace fs = std::filesystem;

namespace {

// Writes little-endian, the order PE fields are stored in; `at + 1` must already lie inside
// `bytes`, because operator[] does not grow the string.
void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Byte i takes bits 8i to 8i+7, so 0x12345678 is stored as 78 56 34 12.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Each line goes on its own indented row in double quotes; an empty list gives " (none)", so the
// failure message never ends at a bare colon.
std::string Quoted(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n    \"" + line + "\"";
    return text.empty() ? " (none)" : text;
}

} // namespace

CurrentDirGuard::CurrentDirGuard(const fs::path& folder) : FPrevious(fs::current_path()) { fs::current_path(folder); }

// Uses the error_code overload because a destructor must not throw, and the earlier folder may no
// longer exist.
CurrentDirGuard::~CurrentDirGuard() {
    std::error_code ec;
    fs::current_path(FPrevious, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    // A bare file name has no parent, and create_directories would then get an empty path; the
    // check leaves such a file in the current folder.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked only after the write, so a failed open and a failed write both end up
    // here.
    if (!out) throw std::runtime_error("Cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table follows the 4-byte signature, the 20-byte file header and the optional header; with
// the default 0xE0 this is 64 + 4 + 20 + 224 = 312.
std::size_t PeSectionTableOffset(const PeLayout& layout) {
    return kPeSignatureOffset + 4 + 20 + layout.optionalHeaderSize;
}

std::string BuildPeImage(const PeLayout& layout) {
    const std::size_t table = PeSectionTableOffset(layout);
    const std::size_t headerEnd = table + 40 * layout.sections.size();
    std::size_t size = headerEnd;
    // Each section end is cut to 32 bits: pointer 0xFFFFFF00 with size 0x200 ends at 0x100 and
    // cannot lengthen the file. For the default layout the size is max(312 + 80, 0x400, 0x500) =
    // 0x500.
    for (const PeSection& s : layout.sections)
        size = std::max<std::size_t>(size, static_cast<std::uint32_t>(s.pointerToRawData + s.sizeOfRawData));

    std::string image(size, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, kPeLfanewField, kPeSignatureOffset);
    image.replace(kPeSignatureOffset, 4, std::string("PE\0\0", 4));

    const std::size_t fileHeader = kPeSignatureOffset + 4;
    Put16(image, fileHeader + 0, 0x014C); // Machine: i386
    Put16(image, fileHeader + 2, static_cast<std::uint16_t>(layout.sections.size()));
    Put16(image, fileHeader + 16, layout.optionalHeaderSize);
    Put16(image, fileHeader + 18, 0x0102);                                     // Characteristics: executable, 32-bit
    // The magic fills the first two optional-header bytes; with a smaller declared size it would
    // overwrite the start of the section table.
    if (layout.optionalHeaderSize >= 2) Put16(image, fileHeader + 20, 0x010B); // PE32 magic

    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const PeSection& s = layout.sections[i];
        const std::size_t at = table + 40 * i;
        const std::string name = ".sec" + std::to_string(i);
        image.replace(at, name.size(), name);
        Put32(image, at + 8, s.sizeOfRawData);   // VirtualSize
        // Each section gets its own virtual address, 0x1000 apart: 0x1000, 0x2000 and so on.
        Put32(image, at + 12, 0x1000 * (i + 1)); // VirtualAddress
        Put32(image, at + 16, s.sizeOfRawData);
        Put32(image, at + 20, s.pointerToRawData);
        // Raw bytes are filled with 0xC0 plus the section index, so a test can tell which section
        // a byte came from. The 64-bit counter and the `k < size` test stop at the image end when
        // a section end wrapped or ran past it.
        for (std::uint64_t k = s.pointerToRawData; k < std::uint64_t{s.pointerToRawData} + s.sizeOfRawData && k < size;
             ++k)
            image[k] = static_cast<char>(0xC0 + i);
    }
    return image;
}

std::string BuildPackagedPe(const std::vector<pack::ZipInput>& entries, const PeLayout& layout) {
    // The archive begins right where the PE image ends, at the later of the header end and the
    // furthest section end.
    return BuildPeImage(layout) + pack::BuildZipArchive(entries);
}

testing::AssertionResult ContainsInOrder(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& expected) {
    auto from = lines.begin();
    for (const std::string& line : expected) {
        const auto found = std::find(from, lines.end(), line);
        if (found == lines.end())
            return testing::AssertionFailure()
                   << "missing, or out of order: \"" << line << "\"\n  captured lines:" << Quoted(lines);
        // The search resumes after the previous match, so a line expected twice needs two captured
        // occurrences; an empty `expected` succeeds.
        from = found + 1;
    }
    return testing::AssertionSuccess();
}

} // namespace tessaloom::test
