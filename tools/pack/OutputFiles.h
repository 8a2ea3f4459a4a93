#pragma once
// Writing the output so that a run either completes or leaves nothing
// behind: new folders, files under temporary names moved into place at the
// end, and the record of the external files an earlier run wrote.

#include "common/FileIO.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::pack {

// Creates missing folders and, unless Keep() is called, removes the ones it
// created again (if they are still empty) when it goes away.
class CreatedFolders {
public:
    CreatedFolders() = default;
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;
    ~CreatedFolders();

    // Throws PackError when the folder cannot be made.
    void Ensure(const std::filesystem::path& folder);
    void Keep() { FCreated.clear(); }

private:
    std::vector<std::filesystem::path> FCreated; // parents first
};

// A file written under a temporary name beside its target and moved into
// place by Commit; removed again if it is never committed. Failures raise
// PackError("Cannot write <target>: <reason>").
class PendingFile {
public:
    PendingFile(std::filesystem::path target, std::string_view bytes, bool executable);

    void Commit();

private:
    std::filesystem::path FTarget;
    std::optional<TPendingFile> FFile;
};

// The external files of one output, relative to its folder ("/"-separated),
// kept in a small hidden file beside the output, so that the next run can
// remove those it no longer writes: the host would load them over the new
// archive.
class ExternalsRecord {
public:
    explicit ExternalsRecord(const std::filesystem::path& output);

    const std::filesystem::path& Path() const { return FPath; }
    // What the last run wrote; names that could lead outside the output
    // folder or are not external files are left out.
    std::vector<std::string> Read() const;
    static std::string Format(const std::vector<std::string>& names);

private:
    std::filesystem::path FPath;
};

// The ".pelom" files below `folder` that the host would load (it skips
// hidden folders and follows no folder links) other than `ours`, which are
// relative to `folder` and "/"-separated.
std::vector<std::filesystem::path> OtherExternalFiles(const std::filesystem::path& folder,
                                                      const std::vector<std::string>& ours);

} // namespace tessaloom::pack
