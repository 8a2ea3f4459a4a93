#pragma once
// Reading the structure of an executable file: where its image ends (the
// appended data begins there) and, for ELF files, its named sections.

#include "common/HostError.h"

#include <elf.h>

#include <cstddef>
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

constexpr std::uint32_t kElfNoBits = SHT_NOBITS; // occupies no file space

// Where the fields the host reads and writes lie in the headers of one ELF
// class, taken from the system's own structure definitions.
struct ElfFields {
    std::size_t word; // size of an address or offset field
    std::size_t headerSize, phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
    std::size_t segmentOffset, segmentFileSize;
    std::size_t sectionEntrySize, sectionName, sectionType, sectionOffset, sectionSize, sectionLink, sectionAlign;

    static constexpr ElfFields For(bool is64);
};

namespace elf_detail {
template <class Ehdr, class Phdr, class Shdr>
constexpr ElfFields FieldsOf() {
    return {sizeof(Shdr::sh_offset),
            sizeof(Ehdr),
            offsetof(Ehdr, e_phoff),
            offsetof(Ehdr, e_shoff),
            offsetof(Ehdr, e_ehsize),
            offsetof(Ehdr, e_phentsize),
            offsetof(Ehdr, e_phnum),
            offsetof(Ehdr, e_shentsize),
            offsetof(Ehdr, e_shnum),
            offsetof(Ehdr, e_shstrndx),
            offsetof(Phdr, p_offset),
            offsetof(Phdr, p_filesz),
            sizeof(Shdr),
            offsetof(Shdr, sh_name),
            offsetof(Shdr, sh_type),
            offsetof(Shdr, sh_offset),
            offsetof(Shdr, sh_size),
            offsetof(Shdr, sh_link),
            offsetof(Shdr, sh_addralign)};
}
} // namespace elf_detail

constexpr ElfFields ElfFields::For(bool is64) {
    return is64 ? elf_detail::FieldsOf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>()
                : elf_detail::FieldsOf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>();
}

ElfLayout ReadElfLayout(ExeFile& file);

} // namespace tessaloom
