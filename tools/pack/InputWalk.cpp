/*
 * Lists every regular file reachable below a top folder, following symbolic links, through a
 * depth-first walk carried out by one Walk object. Run stats the top folder for its identity,
 * Folder recurses through the subfolders while keeping a stack of the folders on the current path,
 * and the collected files are sorted by relative name before being handed back. A file's identity
 * is the device and inode pair from stat, which lets the walk spot link loops and leave out the
 * files named in the skip set. IdentityOf gives the same identity for a single path.
 */
#include "InputWalk.h"

#include "Packager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessaloom::pack {
namespace fs = std::filesystem;

namespace {

class Walk {
public:
    Walk(const fs::path& top, const std::set<FileId>& skip, std::vector<std::string>& warnings)
        : FTop(top), FSkip(skip), FWarnings(warnings) {}

    // Meant to run once: the collected list is moved out at the end.
    std::vector<InputFile> Run() {
        struct stat info {};
        if (::stat(FTop.c_str(), &info) != 0) Fail(FTop);
        Folder(FTop, "", {info.st_dev, info.st_ino});
        std::sort(FFiles.begin(), FFiles.end(),
                  [](const InputFile& a, const InputFile& b) { return a.relative < b.relative; });
        return std::move(FFiles);
    }

private:
    struct Ancestor {
        FileId id;
        fs::path path;
    };

    [[noreturn]] static void Fail(const fs::path& path) {
        throw PackError("Cannot read " + path.string() + ": " + std::strerror(errno));
    }

    // Each call pushes its folder onto FAncestors and pops it when it returns normally, so the
    // stack holds the chain from the top folder down to the one being read.
    void Folder(const fs::path& folder, const std::string& relative, FileId id) {
        FAncestors.push_back({id, folder});
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            const std::string name = relative + path.filename().string();
            struct stat info {};
            // stat follows links, so ENOENT or ELOOP here means a link whose target is missing or
            // that loops through other links; it is skipped with a warning, and any other error
            // ends the walk.
            if (::stat(path.c_str(), &info) != 0) {
                if (errno != ENOENT && errno != ELOOP) Fail(path);
                FWarnings.push_back("Skipped " + path.string() + ": a symbolic link that leads nowhere");
                continue;
            }
            const FileId childId{info.st_dev, info.st_ino};
            if (S_ISDIR(info.st_mode)) {
                // Only ancestors count as a loop, so one folder reached through two sibling links
                // is walked twice.
                const auto loop = std::find_if(FAncestors.begin(), FAncestors.end(),
                                               [&](const Ancestor& a) { return a.id == childId; });
                if (loop != FAncestors.end())
                    throw PackError("The input folder has a symbolic link loop: " + path.string() + " leads back to " +
                                    loop->path.string());
                Folder(path, name + "/", childId);
            } else if (S_ISREG(info.st_mode) && !FSkip.contains(childId)) {
                FFiles.push_back({name, path, childId, static_cast<std::uintmax_t>(info.st_size), info.st_mtim.tv_sec});
            }
        }
        if (ec) throw PackError("Cannot read the folder " + folder.string() + ": " + ec.message());
        FAncestors.pop_back();
    }

    const fs::path& FTop;
    const std::set<FileId>& FSkip;
    std::vector<std::string>& FWarnings;
    std::vector<Ancestor> FAncestors;
    std::vector<InputFile> FFiles;
};

} // namespace

std::vector<InputFile> ListInputFiles(const fs::path& folder, const std::set<FileId>& skip,
                                      std::vector<std::string>& warnings) {
    return Walk(folder, skip, warnings).Run();
}

bool IdentityOf(const fs::path& path, FileId& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

} // namespace tessaloom::pack
