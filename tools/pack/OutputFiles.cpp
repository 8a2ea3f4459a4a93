/*
 * Supports writing outputs all or nothing. CreatedFolders makes missing folders and removes them
 * again unless Keep is called, and PendingFile writes bytes through a TPendingFile that Commit
 * puts onto its target. ExternalsRecord names the hidden file listing the external files a run
 * wrote; Read and Format are the two directions of that list, one name per line.
 * OtherExternalFiles finds the external files below a folder that a given list does not name.
 */
#include "OutputFiles.h"

#include "Packager.h"

#include "common/HostError.h"
#include "common/Text.h"

#include <algorithm>
#include <fstream>
#include <ranges>

namespace tessaloom::pack {
namespace fs = std::filesystem;

CreatedFolders::~CreatedFolders() {
    // Reverse order removes children before their parents, because FCreated lists parents first
    // and a parent that still holds a child is not empty.
    for (const fs::path& folder : std::views::reverse(FCreated)) {
        std::error_code ec;
        fs::remove(folder, ec); // only removes it when empty
    }
}

void CreatedFolders::Ensure(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    // Walks up until an existing ancestor is reached: for a/b/c with only a existing, missing
    // becomes [a/b/c, a/b]. The break stops at a root, whose parent is itself.
    for (fs::path f = folder; !f.empty() && !fs::exists(f, ec); f = f.parent_path()) {
        missing.push_back(f);
        if (f == f.parent_path()) break;
    }
    for (const fs::path& f : std::views::reverse(missing)) {
        // create_directory returns false without an error when the folder already exists, so only
        // a set error code throws; such a folder is still recorded.
        if (!fs::create_directory(f, ec) && ec)
            throw PackError("Cannot create the folder " + f.string() + ": " + ec.message());
        FCreated.push_back(f);
    }
    // Also catches a path that exists but is a regular file.
    if (!fs::is_directory(folder, ec)) throw PackError("Cannot write into " + folder.string() + ": not a folder");
}

PendingFile::PendingFile(fs::path target, std::string_view bytes, bool executable) : FTarget(std::move(target)) {
    try {
        // Like a compiler's output: the user's umask decides who may read it.
        FFile.emplace(FTarget, executable ? 0777 : 0666);
        FFile->Write(bytes);
    } catch (const THostError& e) {
        throw PackError("Cannot write " + FTarget.string() + ": " + e.what());
    }
}

void PendingFile::Commit() {
    try {
        FFile->Commit(true);
    } catch (const THostError& e) {
        throw PackError("Cannot write " + FTarget.string() + ": " + e.what());
    }
}

ExternalsRecord::ExternalsRecord(const fs::path& output)
    : FPath(output.parent_path() / ("." + output.filename().string() + ".externals")) {}

std::vector<std::string> ExternalsRecord::Read() const {
    std::vector<std::string> names;
    std::ifstream in(FPath);
    for (std::string line; std::getline(in, line);) {
        const fs::path name(line);
        // Only nonempty relative names with no ".." part that end in .pelom are kept, so later
        // removals stay inside the output folder; a missing record file gives an empty list.
        const bool inside = !name.empty() && name.is_relative() &&
                            std::ranges::none_of(name, [](const fs::path& part) { return part == ".."; });
        if (inside && EndsWithIgnoringAsciiCase(line, ".pelom")) names.push_back(line);
    }
    return names;
}

std::string ExternalsRecord::Format(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

std::vector<fs::path> OtherExternalFiles(const fs::path& folder, const std::vector<std::string>& ours) {
    std::vector<fs::path> others;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            // Hidden folders are not entered, and folder links are not followed because the
            // iterator is built without follow_directory_symlink.
            if (name.starts_with('.')) it.disable_recursion_pending();
            continue;
        }
        // Names are compared in the same "/"-separated relative form that Read returns.
        const std::string relative = path.lexically_relative(folder).generic_string();
        if (EndsWithIgnoringAsciiCase(name, ".pelom") && std::find(ours.begin(), ours.end(), relative) == ours.end())
            others.push_back(path);
    }
    return others;
}

} // namespace tessaloom::pack
