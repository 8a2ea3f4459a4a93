#pragma once
// Resources found by type and name, names compared ignoring case. The
// per-application resources live in a named section of the packaged
// executable; the host's own resources are built into the host program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

struct Resource {
    std::string type;
    std::string name;
    std::string data;
};

class IResourceSource {
public:
    virtual ~IResourceSource() = default;
    virtual std::optional<std::string> Find(std::string_view type, std::string_view name) const = 0;
};

// Resources held in a list; the first of two with the same type and name wins.
class ResourceList : public IResourceSource {
public:
    ResourceList() = default;
    explicit ResourceList(std::vector<Resource> resources) : FResources(std::move(resources)) {}
    std::optional<std::string> Find(std::string_view type, std::string_view name) const override;
    const std::vector<Resource>& Items() const { return FResources; }

private:
    std::vector<Resource> FResources;
};

// Name of the ELF section that carries the per-application resources.
inline constexpr std::string_view kResourceSectionName = ".tessaloom.res";

// The section's content: "TLRS", a version and the resources one after the
// other, each as type, name and data with their lengths (little-endian).
std::string EncodeResourceTable(const std::vector<Resource>& resources);
std::vector<Resource> DecodeResourceTable(std::string_view bytes); // throws ExeFileError when malformed

// The resources written into an executable file; an ELF file without the
// resource section, or a file that is no ELF executable, has none.
std::vector<Resource> ReadExecutableResources(const std::filesystem::path& path);

// The running program's resources: its own file first, then the host's
// built-in resources.
class ExecutableResources : public IResourceSource {
public:
    explicit ExecutableResources(const std::filesystem::path& executable);
    std::optional<std::string> Find(std::string_view type, std::string_view name) const override;

private:
    ResourceList FApplication;
};

// When the packaging tool made the executable, in seconds since 1970-01-01
// UTC, as decimal text: a Linux executable has no time stamp of its own in
// its headers.
inline constexpr std::string_view kBuildTimeResourceType = "RCDATA";
inline constexpr std::string_view kBuildTimeResourceName = "BUILDTIME";
std::string BuildTimeResourceData(std::int64_t secondsSince1970);
// The recorded time; 0 when there is none or it does not read.
std::int64_t PackagedBuildTime(const IResourceSource& resources);

// The host's own resources, compiled into the host program.
const ResourceList& BuiltinResources();

} // namespace tessaloom
