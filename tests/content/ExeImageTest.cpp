/*
 * Builds small little-endian 64-bit ELF files byte by byte, writes each to a temporary file and
 * reads it back through the ELF layout reader and the executable resource reader. BuildElf places
 * a null section 0 first and a section name table last around the crafted sections, and keeps the
 * section count and name table index either in the header or in section 0. The layout and
 * resources are checked under both numberings, and sizes or counts reaching past the file's end
 * must turn into ExeFileError rather than allocations.
 */
#include "content/ExeImage.h"

#include "content/ExeResources.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::TempDir;
using test::WriteFile;

// ELF section type values for program data and string tables; the no-bits type comes from the
// reader's own header.
constexpr std::uint32_t kProgBits = 1;
constexpr std::uint32_t kStrTab = 3;

// Writes value little-endian in width bytes, dropping higher bytes; out must already be long
// enough, since indexing does not grow it.
void Put(std::string& out, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct CraftedSection {
    std::string name;
    std::uint32_t type = kProgBits;
    std::string bytes;
    // 0 keeps the real length; the .bss section below has no bytes yet claims 1 MiB.
    std::uint64_t sizeOverride = 0; // a size other than the bytes' own, when not 0
};

struct CraftedElf {
    std::vector<CraftedSection> sections; // after the null section and before the name table
    std::uint32_t nameTableType = kStrTab;
    std::uint64_t nameTableSizeOverride = 0;
    // Section count and name table index kept in section 0, as files with
    // very many sections do.
    bool extendedNumbering = false;
};

// A little-endian 64-bit ELF file: header, the sections' bytes, the name
// table, then the section header table.
std::string BuildElf(const CraftedElf& crafted) {
    std::string file(64, '\0');
    // Magic, then class 2 for 64-bit, data 1 for little-endian and version 1; the literal is split
    // after \x7f because a hex escape would otherwise swallow the following E.
    file.replace(0, 7,
                 "\x7f"
                 "ELF\x02\x01\x01");
    std::vector<CraftedSection> sections = crafted.sections;
    // The name table starts with a zero byte so that offset 0 names nothing.
    CraftedSection names{".shstrtab", crafted.nameTableType, {}, crafted.nameTableSizeOverride};
    names.bytes.push_back('\0');
    std::vector<std::uint64_t> nameOffsets;
    sections.push_back(names);
    // Every name, the table's own included, goes into the name table, which is sections.back();
    // nameOffsets[i] is where sections[i]'s name starts.
    for (const CraftedSection& s : sections) {
        nameOffsets.push_back(sections.back().bytes.size());
        sections.back().bytes += s.name + '\0';
    }

    std::vector<std::uint64_t> offsets;
    for (const CraftedSection& s : sections) {
        offsets.push_back(file.size());
        // A no-bits section takes no file bytes but still records the current offset.
        if (s.type != kElfNoBits) file += s.bytes;
    }
    // The count includes the null section and the name table is the last entry, so three crafted
    // sections give 5 entries and a name index of 4.
    const std::uint64_t count = sections.size() + 1;
    const std::uint64_t nameIndex = sections.size();
    const std::size_t table = file.size();
    // Zero fill leaves section 0 as the all-zero null entry.
    file.resize(table + count * 64, '\0');
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t at = table + (i + 1) * 64;
        const CraftedSection& s = sections[i];
        // Fields at offsets 0, 4, 24 and 32 of a 64-bit section header: name offset, type, file
        // offset and size.
        Put(file, at, nameOffsets[i], 4);
        Put(file, at + 4, s.type, 4);
        Put(file, at + 24, offsets[i], 8);
        Put(file, at + 32, s.sizeOverride != 0 ? s.sizeOverride : s.bytes.size(), 8);
    }
    Put(file, 40, table, 8); // e_shoff
    Put(file, 52, 64, 2);    // e_ehsize
    Put(file, 58, 64, 2);    // e_shentsize
    if (crafted.extendedNumbering) {
        Put(file, 60, 0, 2);
        // Header count 0 and index 0xFFFF send the reader to section 0 for both values.
        Put(file, 62, 0xFFFF, 2);
        Put(file, table + 32, count, 8);     // section 0's sh_size
        Put(file, table + 40, nameIndex, 4); // section 0's sh_link
    } else {
        Put(file, 60, count, 2);
        Put(file, 62, nameIndex, 2);
    }
    return file;
}

class ExeImageTest : public testing::Test {
protected:
    // Every call overwrites the same file.
    std::filesystem::path Write(const std::string& bytes) {
        const auto path = FDir / "program";
        WriteFile(path, bytes);
        return path;
    }

    TempDir FDir;
    const std::vector<Resource> FResources{{"RCDATA", "SETTINGS", "settings bytes"}};
    const CraftedSection FResourceSection{std::string(kResourceSectionName), kProgBits,
                                          EncodeResourceTable(FResources)};
};

TEST_F(ExeImageTest, SectionsAndResourcesReadWithPlainAndExtendedNumbering) {
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended numbering" : "plain numbering");
        CraftedElf crafted;
        // .bss claims 1 MiB yet adds nothing to the file, and the reader must accept that.
        crafted.sections = {{".text", kProgBits, "code"}, {".bss", kElfNoBits, {}, 1u << 20}, FResourceSection};
        crafted.extendedNumbering = extended;
        const std::string bytes = BuildElf(crafted);
        const auto path = Write(bytes);

        ExeFile file(path);
        const ElfLayout layout = ReadElfLayout(file);
        ASSERT_EQ(layout.sections.size(), 5u);
        EXPECT_EQ(layout.sections[1].name, ".text");
        EXPECT_EQ(layout.sections[2].name, ".bss");
        EXPECT_EQ(layout.sections[4].name, ".shstrtab");
        EXPECT_EQ(layout.sectionNameIndex, 4u);
        // The section header table is written last, so the image ends exactly at the file's size.
        EXPECT_EQ(layout.imageEnd, bytes.size());

        const std::vector<Resource> read = ReadExecutableResources(path);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].data, "settings bytes");
    }
}

TEST_F(ExeImageTest, CountsBeyondTheFileAreFormatErrorsNotAllocations) {
    // Each of these once made the reader allocate the count it read, or die
    // of std::bad_alloc, before finding that the file is too short.
    constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
    CraftedElf nobitsNames;
    nobitsNames.nameTableType = kElfNoBits;
    nobitsNames.nameTableSizeOverride = kHuge;
    CraftedElf smallNobitsNames = nobitsNames;
    smallNobitsNames.nameTableSizeOverride = 16;
    CraftedElf nobitsResources;
    nobitsResources.sections = {FResourceSection};
    nobitsResources.sections[0].type = kElfNoBits;
    nobitsResources.sections[0].sizeOverride = kHuge;
    CraftedElf hugeSection;
    hugeSection.sections = {{".data", kProgBits, "x", kHuge}};
    CraftedElf extended;
    extended.extendedNumbering = true;
    std::string hugeCount = BuildElf(extended);
    // The header table holds two entries here, the null one and the name table, so the last 128
    // bytes start at section 0 and offset 32 is its size field.
    Put(hugeCount, hugeCount.size() - 2 * 64 + 32, kHuge, 8); // section 0's count

    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"NOBITS name table of a huge size", BuildElf(nobitsNames)},
        {"NOBITS name table of a small size", BuildElf(smallNobitsNames)},
        {"NOBITS resource section of a huge size", BuildElf(nobitsResources)},
        {"section of a huge size", BuildElf(hugeSection)},
        {"extended section count beyond the file", hugeCount},
        {"header cut short", BuildElf({}).substr(0, 40)},
    };
    // Each must fail as a format error; a bad_alloc escaping instead fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = Write(c.bytes);
        EXPECT_THROW(ReadExecutableResources(path), ExeFileError);
    }

    ExeFile file(Write("short"));
    // Reading a length far beyond the 5-byte file, from offset 2, must throw rather than reserve
    // it.
    EXPECT_THROW(file.Read(2, kHuge), ExeFileError);
}

} // namespace
} // namespace tessaloom
