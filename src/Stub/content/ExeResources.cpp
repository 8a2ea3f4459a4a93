/*
 * Stores resources as a flat length-prefixed table, finds that table in a named ELF section of the
 * executable, and answers lookups from it before falling back to the host's built-in list.
 * EncodeResourceTable and DecodeResourceTable are inverses over the same little-endian layout.
 * ReadExecutableResources uses ReadElfLayout to locate the section, and ExecutableResources keeps
 * the decoded list. PackagedBuildTime reads one such resource as decimal seconds.
 */
#include "content/ExeResources.h"

#include "common/Text.h"
#include "content/ExeImage.h"

#include <charconv>
#include <cstdint>

namespace tessaloom {
namespace {

constexpr std::string_view kMagic = "TLRS";
constexpr std::uint32_t kVersion = 1;

void PutU32(std::string& out, std::uint32_t v) {
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutField(std::string& out, std::string_view bytes) {
    PutU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

class TableReader {
public:
    explicit TableReader(std::string_view bytes) : FRest(bytes) {}
    std::uint32_t U32() {
        const std::string_view b = Take(4);
        std::uint32_t v = 0;
        // Shifts in the bytes from the last one down, which undoes PutU32.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return v;
    }
    std::string_view Take(std::size_t n) {
        // Every read past the end ends here, whether it is a short header, a field length or a
        // count larger than the data.
        if (n > FRest.size()) throw ExeFileError("The resource table is damaged");
        const std::string_view part = FRest.substr(0, n);
        FRest.remove_prefix(n);
        return part;
    }
    std::string Field() { return std::string(Take(U32())); }

private:
    std::string_view FRest;
};

} // namespace

std::optional<std::string> ResourceList::Find(std::string_view type, std::string_view name) const {
    for (const Resource& r : FResources)
        if (SameText(r.type, type) && SameText(r.name, name)) return r.data;
    return std::nullopt;
}

std::string EncodeResourceTable(const std::vector<Resource>& resources) {
    std::string out(kMagic);
    PutU32(out, kVersion);
    PutU32(out, static_cast<std::uint32_t>(resources.size()));
    for (const Resource& r : resources) {
        PutField(out, r.type);
        PutField(out, r.name);
        PutField(out, r.data);
    }
    return out;
}

std::vector<Resource> DecodeResourceTable(std::string_view bytes) {
    TableReader reader(bytes);
    if (reader.Take(kMagic.size()) != kMagic || reader.U32() != kVersion)
        throw ExeFileError("The resource table is damaged");
    const std::uint32_t count = reader.U32();
    std::vector<Resource> resources;
    // The count is not checked up front: a count larger than the data runs out of bytes and throws
    // from Take.
    for (std::uint32_t i = 0; i < count; ++i) {
        Resource r;
        r.type = reader.Field();
        r.name = reader.Field();
        r.data = reader.Field();
        resources.push_back(std::move(r));
    }
    return resources;
}

std::vector<Resource> ReadExecutableResources(const std::filesystem::path& path) {
    ExeFile file(path);
    // At most 4 bytes are read, so a shorter file counts as not ELF and yields no resources
    // instead of a read error.
    if (!HasElfMagic(file.Read(0, std::min<std::uint64_t>(4, file.Size())))) return {};
    const ElfLayout layout = ReadElfLayout(file);
    // Only the first section with this name is decoded.
    for (const ElfSection& section : layout.sections)
        if (section.name == kResourceSectionName) {
            // Its size is not checked against the file for a NOBITS section,
            // and such a section holds no table anyway.
            if (section.type == kElfNoBits) throw ExeFileError("The resource table is damaged");
            return DecodeResourceTable(file.Read(section.offset, section.size));
        }
    return {};
}

ExecutableResources::ExecutableResources(const std::filesystem::path& executable)
    : FApplication(ReadExecutableResources(executable)) {}

std::optional<std::string> ExecutableResources::Find(std::string_view type, std::string_view name) const {
    // An application entry shadows a built-in one with the same type and name.
    if (auto found = FApplication.Find(type, name)) return found;
    return BuiltinResources().Find(type, name);
}

std::string BuildTimeResourceData(std::int64_t secondsSince1970) { return std::to_string(secondsSince1970); }

std::int64_t PackagedBuildTime(const IResourceSource& resources) {
    const std::optional<std::string> data = resources.Find(kBuildTimeResourceType, kBuildTimeResourceName);
    if (!data) return 0;
    std::int64_t seconds = 0;
    const char* end = data->data() + data->size();
    const auto [stop, error] = std::from_chars(data->data(), end, seconds);
    // The whole text must parse: "42" gives 42, while "42s", "-5" or a value beyond int64 all give
    // 0.
    return error == std::errc() && stop == end && seconds >= 0 ? seconds : 0;
}

const ResourceList& BuiltinResources() {
    // The host's interface resources (language tables, styles, icons) join
    // this list as the window and its chrome arrive.
    static const ResourceList resources;
    return resources;
}

} // namespace tessaloom
