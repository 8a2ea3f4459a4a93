#pragma once
// Reading the structure of an executable file: where its image ends (the
// appended data begins there) and, for ELF files, its named sections.

#include "common/HostError.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

// The file ends inside a structure, or cannot be opened or read.
class ExeFileError : public THostError {
public:
    using THostError::THostError;
};

// An open file read at explicit offsets; every short read is an ExeFileError.
class ExeFile {
public:
    explicit ExeFile(const std::filesystem::path& path);
    std::uint64_t Size() const { return FSize; }
    // Both check the range against the file's size before anything is
    // allocated or read.
    std::string Read(std::uint64_t offset, std::uint64_t count);
    void ReadInto(std::uint64_t offset, char* dest, std::size_t count);
    const std::filesystem::path& Path() const { return FPath; }

private:
    void CheckRange(std::uint64_t offset, std::uint64_t count) const;

    std::filesystem::path FPath;
    std::ifstream FStream;
    std::uint64_t FSize = 0;
};

bool HasElfMagic(std::string_view header);

struct ElfSection {
    std::string name;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct ElfLayout {
    bool is64 = true;
    bool bigEndian = false;
    // The furthest byte accounted for by the ELF header, the program
    // segments, the sections and the section header table.
    std::uint64_t imageEnd = 0;
    std::uint64_t sectionHeaderOffset = 0;
    std::uint32_t sectionHeaderSize = 0;
    std::uint32_t sectionNameIndex = 0;
    std::vector<ElfSection> sections;
};

constexpr std::uint32_t kElfNoBits = 8;  // SHT_NOBITS: occupies no file space

ElfLayout ReadElfLayout(ExeFile& file);

} // namespace tessaloom
