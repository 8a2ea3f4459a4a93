#pragma once
// Helpers shared by the tests: temporary folders, whole-file I/O, small PE
// executables built byte by byte, and packaged executables (such an
// executable with a ZIP archive appended).

#include "ZipWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::test {

// Makes `folder` the current directory until the object goes.
class CurrentDirGuard {
public:
    explicit CurrentDirGuard(const std::filesystem::path& folder);
    ~CurrentDirGuard();
    CurrentDirGuard(const CurrentDirGuard&) = delete;
    CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

private:
    std::filesystem::path FPrevious;
};

// Writes the bytes, creating missing parent folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

struct PeSection {
    std::uint32_t pointerToRawData;
    std::uint32_t sizeOfRawData;
};

struct PeLayout {
    // The default image: headers, then two sections ending at 0x500.
    std::vector<PeSection> sections{{0x200, 0x200}, {0x400, 0x100}};
    std::uint16_t optionalHeaderSize = 0xE0;
};

// Offset of e_lfanew in the DOS header, and where the builder puts "PE\0\0".
inline constexpr std::size_t kPeLfanewField = 60;
inline constexpr std::size_t kPeSignatureOffset = 64;

// A minimal PE file: DOS header, signature, file header, zeroed optional
// header (with its magic), section table and the sections' bytes. The file
// is as long as the furthest section end, each end taken modulo 2^32 as the
// loader of appended data counts it; section bytes beyond that are left out.
std::string BuildPeImage(const PeLayout& layout = {});
// Where the builder's section table starts.
std::size_t PeSectionTableOffset(const PeLayout& layout = {});

// A PE image with a ZIP archive of the entries appended.
std::string BuildPackagedPe(const std::vector<pack::ZipInput>& entries, const PeLayout& layout = {});

// Success when `expected` occurs within `lines` in that order (other lines
// may come between them).
testing::AssertionResult ContainsInOrder(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& expected);

} // namespace tessaloom::test
