/*
 * Finds where an ELF executable's own image ends and lists its sections, reading only the header
 * parts it needs through ExeFile. ExeFile opens the file once, takes its size and checks every
 * range before allocating or reading. ReadElfLayout reads the identification bytes and picks the
 * 32- or 64-bit field offsets from ElfFields. It then decodes each header with FieldReader in the
 * file's byte order and keeps the furthest end among the header, the program segments, the section
 * contents and the section header table. Every offset and size taken from the file is checked
 * against the file's size first, so a damaged header ends in ExeFileError.
 */
#include "content/ExeImage.h"

#include <algorithm>
#include <cstring>

namespace tessaloom {
namespace {

// Reads unsigned fields of 1 to 8 bytes from header bytes already in memory, in the file's byte
// order.
class FieldReader {
public:
    FieldReader(std::string_view data, bool bigEndian) : FData(data), FBigEndian(bigEndian) {}
    // The reader only views its bytes: a temporary would be gone before the first field is read.
    FieldReader(std::string&&, bool) = delete;
    std::uint64_t Get(std::size_t offset, std::size_t width) const {
        // A field reaching past the bytes read, as when an entry size is smaller than the
        // structure it should hold, is reported as truncation instead of being read out of bounds.
        if (offset + width > FData.size()) throw ExeFileError("ELF structure is truncated");
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Little-endian walks from the field's last byte back: bytes 34 12 give 0x12, then
            // shifted up with 0x34 below it, so 0x1234; big-endian walks forward.
            const auto b = static_cast<unsigned char>(FData[FBigEndian ? offset + i : offset + width - 1 - i]);
            value = (value << 8) | b;
        }
        return value;
    }

private:
    std::string_view FData;
    bool FBigEndian;
};

std::uint64_t CheckedEnd(std::uint64_t offset, std::uint64_t size, const ExeFile& file) {
    // Written as a subtraction so that offset + size cannot wrap: with a 1000-byte file, offset
    // 900 and size 200 fail because 200 > 100.
    if (offset > file.Size() || size > file.Size() - offset)
        throw ExeFileError("ELF structure lies beyond the end of the file: " + file.Path().string());
    return offset + size;
}

} // namespace

ExeFile::ExeFile(const std::filesystem::path& path) : FPath(path), FStream(path, std::ios::binary) {
    if (!FStream) throw ExeFileError("Cannot open file: " + path.string());
    // The size comes from one seek to the end; every read later seeks to its own offset.
    FStream.seekg(0, std::ios::end);
    const auto end = FStream.tellg();
    if (end < 0) throw ExeFileError("Cannot read file: " + path.string());
    FSize = static_cast<std::uint64_t>(end);
}

void ExeFile::CheckRange(std::uint64_t offset, std::uint64_t count) const {
    if (offset > FSize || count > FSize - offset) throw ExeFileError("Read beyond end of file: " + FPath.string());
}

void ExeFile::ReadInto(std::uint64_t offset, char* dest, std::size_t count) {
    CheckRange(offset, count);
    // An earlier short read leaves eof or fail set, and seekg does nothing on a failed stream, so
    // the state is cleared first.
    FStream.clear();
    FStream.seekg(static_cast<std::streamoff>(offset));
    FStream.read(dest, static_cast<std::streamsize>(count));
    // A count short of what CheckRange allowed, such as when the file shrank after it was opened,
    // is an error.
    if (static_cast<std::size_t>(FStream.gcount()) != count) throw ExeFileError("Cannot read file: " + FPath.string());
}

std::string ExeFile::Read(std::uint64_t offset, std::uint64_t count) {
    // Counts come from the file's own headers: one past the end of the file
    // is a format error, never a buffer of that size.
    CheckRange(offset, count);
    std::string bytes(static_cast<std::size_t>(count), '\0');
    ReadInto(offset, bytes.data(), count);
    return bytes;
}

bool HasElfMagic(std::string_view header) { return header.starts_with(std::string_view(ELFMAG, SELFMAG)); }

ElfLayout ReadElfLayout(ExeFile& file) {
    const std::string ident = file.Read(0, EI_NIDENT);
    if (!HasElfMagic(ident)) throw ExeFileError("Not an ELF file: " + file.Path().string());
    ElfLayout layout;
    // Any class byte other than the 64-bit one is read with the 32-bit layout, and any data byte
    // other than big-endian as little-endian.
    layout.is64 = ident[EI_CLASS] == ELFCLASS64;
    layout.bigEndian = ident[EI_DATA] == ELFDATA2MSB;
    const ElfFields f = ElfFields::For(layout.is64);
    // The header is read again at its full class size; the first EI_NIDENT bytes only decided
    // which size that is.
    const std::string header = file.Read(0, f.headerSize);
    const FieldReader eh(header, layout.bigEndian);

    const std::uint64_t phoff = eh.Get(f.phoff, f.word);
    const std::uint64_t shoff = eh.Get(f.shoff, f.word);
    const std::uint64_t ehsize = eh.Get(f.ehsize, 2);
    const std::uint64_t phentsize = eh.Get(f.phentsize, 2);
    const std::uint64_t phnum = eh.Get(f.phnum, 2);
    const std::uint64_t shentsize = eh.Get(f.shentsize, 2);
    std::uint64_t shnum = eh.Get(f.shnum, 2);
    std::uint64_t shstrndx = eh.Get(f.shstrndx, 2);

    std::uint64_t end = std::max<std::uint64_t>(ehsize, header.size());
    if (phnum > 0) {
        // The table is checked before it is read; counts and entry sizes are 16-bit, so their
        // product cannot overflow.
        end = std::max(end, CheckedEnd(phoff, phnum * phentsize, file));
        const std::string table = file.Read(phoff, phnum * phentsize);
        const FieldReader ph(table, layout.bigEndian);
        for (std::uint64_t i = 0; i < phnum; ++i) {
            const std::size_t at = i * phentsize;
            const std::uint64_t offset = ph.Get(at + f.segmentOffset, f.word);
            const std::uint64_t filesz = ph.Get(at + f.segmentFileSize, f.word);
            // Segments with a zero file size occupy nothing in the file and do not move the end.
            if (filesz > 0) end = std::max(end, CheckedEnd(offset, filesz, file));
        }
    }

    if (shoff != 0) {
        // This also keeps shentsize nonzero for the division below, and large enough that each
        // entry's fields lie inside its own slot.
        if (shentsize < f.sectionEntrySize) throw ExeFileError("ELF section header size is invalid");
        if (shnum == 0 || shstrndx == SHN_XINDEX) { // counts too large for the header live in section 0
            const std::string firstEntry = file.Read(shoff, f.sectionEntrySize);
            const FieldReader first(firstEntry, layout.bigEndian);
            // In that case section 0's size field holds the real count and its link field the real
            // name-table index.
            if (shnum == 0) shnum = first.Get(f.sectionSize, f.word);
            if (shstrndx == SHN_XINDEX) shstrndx = first.Get(f.sectionLink, 4);
        }
        // A count from section 0 is up to 64 bits wide: bounding it by the file size keeps shnum *
        // shentsize from overflowing and the table within the file.
        if (shnum > file.Size() / shentsize) throw ExeFileError("ELF section count is invalid");
        end = std::max(end, CheckedEnd(shoff, shnum * shentsize, file));
        const std::string table = file.Read(shoff, shnum * shentsize);
        const FieldReader sh(table, layout.bigEndian);
        std::vector<std::uint64_t> nameOffsets;
        for (std::uint64_t i = 0; i < shnum; ++i) {
            const std::size_t at = i * shentsize;
            ElfSection section;
            nameOffsets.push_back(sh.Get(at + f.sectionName, 4));
            section.type = static_cast<std::uint32_t>(sh.Get(at + f.sectionType, 4));
            section.offset = sh.Get(at + f.sectionOffset, f.word);
            section.size = sh.Get(at + f.sectionSize, f.word);
            if (section.type != kElfNoBits && section.size > 0)
                end = std::max(end, CheckedEnd(section.offset, section.size, file));
            layout.sections.push_back(section);
        }
        // An index outside the table leaves every name empty instead of failing.
        if (shstrndx < layout.sections.size()) {
            const ElfSection& names = layout.sections[shstrndx];
            // A NOBITS section has no bytes in the file, so its size was never
            // checked against the file: it cannot hold the names.
            if (names.type == kElfNoBits) throw ExeFileError("ELF section name table has no content");
            const std::string strings = file.Read(names.offset, names.size);
            for (std::size_t i = 0; i < layout.sections.size(); ++i) {
                // A name offset past the string table leaves that name empty; strnlen stops an
                // unterminated name at the table's end.
                if (nameOffsets[i] >= strings.size()) continue;
                const char* start = strings.data() + nameOffsets[i];
                layout.sections[i].name.assign(start, strnlen(start, strings.size() - nameOffsets[i]));
            }
        }
        // These stay 0 when the file has no section header table.
        layout.sectionHeaderOffset = shoff;
        layout.sectionHeaderSize = static_cast<std::uint32_t>(shentsize);
        layout.sectionNameIndex = static_cast<std::uint32_t>(shstrndx);
    }
    layout.imageEnd = end;
    return layout;
}

} // namespace tessaloom
