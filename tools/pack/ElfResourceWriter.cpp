/*
 * Builds a new executable image from the host program without changing its existing sections. It
 * copies the image up to imageEnd and appends the encoded resource table, aligned to 16. Next come
 * a copy of the section-name table with the new name added, then the section header table,
 * relocated and one entry longer. It then patches e_shoff and e_shnum in the copied ELF header.
 * The host file is checked before any bytes are built: it must be little-endian ELF, have a usable
 * section table, and carry no resource section yet.
 */
#include "ElfResourceWriter.h"

#include "content/ExeImage.h"

#include <cstdint>
#include <stdexcept>

namespace tessaloom::pack {
namespace {

// Writes `width` bytes little-endian; 0x1234 with width 2 gives 0x34, 0x12. Requires at + width <=
// bytes.size().
void Put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Align(std::string& bytes, std::size_t alignment) {
    // Pads with zero bytes up to the next multiple; a size of 100 aligned to 16 becomes 112.
    bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, '\0');
}

} // namespace

std::string AddResourceSection(const std::filesystem::path& hostProgram, const std::vector<Resource>& resources) {
    ExeFile file(hostProgram);
    // Capping the read at the file size keeps a file shorter than 4 bytes from being over-read.
    if (!HasElfMagic(file.Read(0, std::min<std::uint64_t>(4, file.Size()))))
        throw std::runtime_error("The host program is not an ELF executable: " + hostProgram.string());
    const ElfLayout layout = ReadElfLayout(file);
    if (layout.bigEndian)
        throw std::runtime_error("Big-endian host programs are not supported: " + hostProgram.string());
    // e_shnum is written below as a plain 2-byte count, so tables at or above SHN_LORESERVE are
    // refused.
    if (layout.sections.empty() || layout.sectionNameIndex >= layout.sections.size() ||
        layout.sections.size() >= SHN_LORESERVE)
        throw std::runtime_error("The host program has no usable section table: " + hostProgram.string());
    for (const ElfSection& section : layout.sections)
        if (section.name == kResourceSectionName)
            throw std::runtime_error("The host program already carries application resources: " + hostProgram.string());

    const ElfFields f = ElfFields::For(layout.is64);
    const std::size_t entrySize = layout.sectionHeaderSize;
    std::string out = file.Read(0, layout.imageEnd);

    Align(out, 16);
    const std::uint64_t dataOffset = out.size();
    const std::string data = EncodeResourceTable(resources);
    out += data;

    const ElfSection& names = layout.sections[layout.sectionNameIndex];
    std::string nameTable = file.Read(names.offset, names.size);
    // The old table size is where the new name starts, and the new header's sh_name points there.
    const std::uint64_t nameOffset = nameTable.size();
    nameTable += kResourceSectionName;
    nameTable += '\0';
    const std::uint64_t nameTableOffset = out.size();
    out += nameTable;

    // The section header table moves to the end, one entry longer; the old
    // table and name table stay behind as unused bytes.
    Align(out, 8);
    const std::uint64_t tableOffset = out.size();
    std::string table = file.Read(layout.sectionHeaderOffset, layout.sections.size() * entrySize);
    const std::size_t namesEntry = layout.sectionNameIndex * entrySize;
    // The name table's header entry is pointed at the new copy, with its new size.
    Put(table, namesEntry + f.sectionOffset, nameTableOffset, f.word);
    Put(table, namesEntry + f.sectionSize, nameTable.size(), f.word);

    // The zeroed entry leaves flags and address at zero, so the section is not allocated or
    // loaded.
    std::string entry(entrySize, '\0');
    Put(entry, f.sectionName, nameOffset, 4);
    Put(entry, f.sectionType, SHT_PROGBITS, 4);
    Put(entry, f.sectionOffset, dataOffset, f.word);
    Put(entry, f.sectionSize, data.size(), f.word);
    Put(entry, f.sectionAlign, 1, f.word);
    out += table;
    out += entry;

    Put(out, f.shoff, tableOffset, f.word);
    // One more than before, for the appended entry.
    Put(out, f.shnum, layout.sections.size() + 1, 2);
    return out;
}

} // namespace tessaloom::pack
