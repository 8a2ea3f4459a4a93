/*
 * Turns an input folder and a JSON configuration into one packaged executable, made of the host
 * program with a resource section added by AddResourceSection and a ZIP archive of the input files
 * after it, plus encrypted external .pelom files beside it. Pack checks the inputs, validates the
 * configuration and the icon, lists the files, orders them and sorts each into plain, encrypted or
 * external, and builds the resources and the archive in memory. Only then does it write everything
 * through PendingFile and CreatedFolders and clean up what earlier runs left. Inspect goes the
 * other way and reports a packaged file's resources, decrypted configuration and store entries as
 * text.
 */
#include "Packager.h"

#include "ConfigurationCheck.h"
#include "ElfResourceWriter.h"
#include "InputWalk.h"
#include "OutputFiles.h"
#include "ZipWriter.h"

#include "common/FileIO.h"
#include "common/Guid.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "config/ProjectManager.h"
#include "content/ExeResources.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"
#include "content/PictureFiles.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

namespace tessaloom::pack {
namespace fs = std::filesystem;

namespace {

// Files that are already compressed gain nothing from Deflate.
constexpr std::string_view kStoredExtensions[] = {".png",   ".jpg", ".jpeg", ".gif", ".webp", ".avif", ".ico",  ".woff",
                                                  ".woff2", ".mp3", ".mp4",  ".m4a", ".ogg",  ".ogv",  ".webm", ".zip",
                                                  ".gz",    ".7z",  ".pdf",  ".mkv", ".aac",  ".flac", ".opus"};

// Turns a host error into a PackError that names the path.
std::string ReadFile(const fs::path& path) {
    try {
        return ReadWholeFile(path);
    } catch (const THostError& e) {
        throw PackError("Cannot read " + path.string() + ": " + e.what());
    }
}

// fnmatch is called without FNM_PATHNAME, so "*" also matches across "/" in a relative name; one
// matching pattern is enough, and an empty list matches nothing.
bool Matches(const std::vector<std::string>& patterns, const std::string& relative) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return fnmatch(p.c_str(), relative.c_str(), 0) == 0; });
}

bool IsWebAddress(std::string_view page) {
    const std::string lower = ToLowerAscii(page);
    return lower.starts_with("http://") || lower.starts_with("https://");
}

struct Configuration {
    std::string document; // as the host will read it: "{" alone on the first line
    std::string homePage;
    std::string contentId;
    std::vector<std::string> warnings;
};

// The text is parsed twice: once with numbers kept as strings, for JSONToProject and for the
// document re-emitted to the host, and once with typed numbers, for ConfigurationWarnings.
Configuration ReadConfiguration(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    RequireUtf8(bytes, file);
    std::string_view text(bytes);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    rapidjson::Document json;
    // The iterative parser keeps deeply nested input off the call stack.
    json.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (json.HasParseError() || !json.IsObject())
        throw PackError("The configuration is not a JSON object: " + file.string());
    const ResourceList none;
    TProjectManager manager(none);
    TProjectItem project("", "Version: 1.00", "");
    if (!manager.JSONToProject(json, project))
        throw PackError("The configuration has no valid \"project\" object: " + file.string());

    Configuration config;
    config.homePage = project.FHomePage;
    config.contentId = ContentIdOf(project);
    RequireUsableGuid(project.FGUID);
    // Trim means a home page made only of spaces is rejected as missing.
    if (Trim(config.homePage).empty()) throw PackError("The configuration names no project.homePage");
    if (Trim(config.contentId).empty())
        throw PackError("The configuration needs project.guid or project.contentHash to encrypt the content");

    rapidjson::Document typed;
    typed.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    config.warnings = ConfigurationWarnings(typed);

    // The stored document is the string-number parse written back by PrettyWriter, which gives the
    // layout the document field expects.
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    config.document.assign(buffer.GetString(), buffer.GetSize());
    return config;
}

// The host decodes the icon only when it starts, where a bad one could only
// be passed over: it is checked here instead.
std::string ReadIcon(const fs::path& file) {
    std::string bytes = ReadFile(file);
    const std::optional<TPictureSize> size = PngPictureSize(bytes);
    if (!size) throw PackError("The icon " + file.string() + " is not a PNG picture: --icon takes a PNG file");
    if (!PictureSizeAllowed(*size))
        throw PackError("The icon " + file.string() + " is too large: " + PictureTooLargeText(*size));
    return bytes;
}

// The host's store ignores case (and takes "\\" for "/"), so two such names
// would silently become one.
void RequireDistinctNames(const std::vector<InputFile>& files) {
    // Keys are folded, "/"-normalised names and values point at the first original name so the
    // error can show both; "A/b.txt" and "a\\B.txt" end up on one key.
    std::map<std::string, const std::string*> seen;
    for (const InputFile& file : files) {
        const auto [it, added] = seen.emplace(FoldCase(ReplaceChar(file.relative, '\\', '/')), &file.relative);
        if (!added)
            throw PackError(*it->second + " and " + file.relative +
                            " differ only by case; the host ignores case in file names and would keep only one of "
                            "them: rename one");
    }
}

// An output inside the input folder is no input, nor is anything an earlier
// run wrote beside it.
std::set<FileId> FilesOfTheOutput(const fs::path& output, const ExternalsRecord& record,
                                  const std::vector<std::string>& earlierExternals) {
    std::set<FileId> ids;
    FileId id;
    // A path is only added when it exists; a false IdentityOf leaves the set unchanged.
    if (IdentityOf(output, id)) ids.insert(id);
    if (IdentityOf(record.Path(), id)) ids.insert(id);
    for (const std::string& name : earlierExternals)
        if (IdentityOf(output.parent_path() / name, id)) ids.insert(id);
    return ids;
}

// The host loads every .pelom file below its folder over the archive: those
// an earlier run wrote and this one did not go, others are named.
void RemoveEarlierExternals(const fs::path& outputFolder, const ExternalsRecord& record,
                            const std::vector<std::string>& earlier, const std::vector<std::string>& written,
                            std::vector<std::string>& warnings) {
    std::error_code ec;
    for (const std::string& name : earlier) {
        // Names this run wrote again are kept, since the new files have already replaced them.
        if (std::find(written.begin(), written.end(), name) != written.end()) continue;
        // remove gives false without an error for a file that is already gone, and that case is
        // not warned about.
        if (!fs::remove(outputFolder / name, ec) && ec)
            warnings.push_back("Cannot remove " + (outputFolder / name).string() + ", written by an earlier run: " +
                               ec.message() + "; the host will load it over the archive");
    }
    // With no external files this run wrote no record, so the old one is deleted; otherwise Commit
    // has already replaced it.
    if (written.empty()) fs::remove(record.Path(), ec);
    for (const fs::path& other : OtherExternalFiles(outputFolder, written))
        warnings.push_back(other.string() + " was not written by this run, and the host will load it over the archive");
}

} // namespace

PackResult Pack(const PackOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(options.inputFolder, ec))
        throw PackError("Input folder not found: " + options.inputFolder.string());
    if (!fs::is_regular_file(options.hostProgram, ec))
        throw PackError("Host program not found: " + options.hostProgram.string());
    PackResult result;
    Configuration config = ReadConfiguration(options.configFile);
    result.warnings = std::move(config.warnings);
    // An empty string means no icon resource is added.
    const std::string icon = options.iconFile.empty() ? std::string() : ReadIcon(options.iconFile);

    // Made absolute so that parent_path names a real folder: a bare "out.exe" has an empty parent
    // otherwise.
    const fs::path output = fs::absolute(options.output);
    const fs::path outputFolder = output.parent_path();
    const ExternalsRecord record(output);
    // Read before the walk so that the earlier externals can be kept out of the inputs.
    const std::vector<std::string> earlierExternals = record.Read();
    // "docs/a.mp4" maps to outputFolder/docs/a.mp4.pelom.
    const auto externalTarget = [&](const InputFile& file) { return outputFolder / (file.relative + ".pelom"); };
    const auto isExternal = [&](const InputFile& file) { return Matches(options.externalPatterns, file.relative); };

    std::vector<InputFile> files =
        ListInputFiles(options.inputFolder, FilesOfTheOutput(output, record, earlierExternals), result.warnings);
    // External files of an earlier run that kept no record, about to be replaced.
    std::set<FileId> replaced;
    FileId id;
    // When the output folder lies inside the input folder, an existing target of an external file
    // would be listed as input; any such file is dropped by identity.
    for (const InputFile& file : files)
        if (isExternal(file) && IdentityOf(externalTarget(file), id)) replaced.insert(id);
    std::erase_if(files, [&](const InputFile& file) { return replaced.contains(file.id); });
    // Checked after the removal, so dropped files cannot clash.
    RequireDistinctNames(files);

    // Backslashes become "/" so the page compares equal to the "/"-separated relative names.
    const std::string homePage = ReplaceChar(config.homePage, '\\', '/');
    const bool homePageIsFile = !IsWebAddress(config.homePage);
    const auto isHomePage = [&](const InputFile& file) { return homePageIsFile && file.relative == homePage; };
    const auto isEncrypted = [&](const InputFile& file) {
        return isHomePage(file) || Matches(options.encryptPatterns, file.relative);
    };
    // A web-address home page needs no file in the folder.
    if (homePageIsFile && std::none_of(files.begin(), files.end(), isHomePage))
        throw PackError("The home page " + config.homePage + " is not in the input folder " +
                        options.inputFolder.string());

    // The home page first, then the files from the smallest up: the host
    // answers a request for a file once it and every entry before it are
    // loaded, so the page's markup, styles and scripts come before large media.
    std::stable_sort(files.begin(), files.end(), [&](const InputFile& a, const InputFile& b) {
        // false sorts before true, so the home page comes first, then the rest by size;
        // stable_sort keeps the name order for equal sizes. Home page 9000 bytes, a 10, b 500
        // gives home page, a, b.
        return std::pair(!isHomePage(a), a.size) < std::pair(!isHomePage(b), b.size);
    });

    // Checked before anything is read: such a file would not fit.
    const std::uint64_t encryptionOverhead = THTMLEncryption::Encrypt("", config.contentId).size();
    for (const InputFile& file : files) {
        // External files are left out of the check because they never enter the archive.
        if (isExternal(file)) continue;
        const std::uint64_t stored = file.size + (isEncrypted(file) ? encryptionOverhead : 0);
        // Fails before any file is read; BuildZipArchive checks each entry and the whole archive
        // again.
        if (stored > kMaxZipSize)
            throw PackError(file.relative + " is too large for the archive (" + std::to_string(file.size) +
                            " bytes; the host reads entries of at most " + std::to_string(kMaxZipSize) +
                            " bytes): leave it out or make it external with --external");
    }

    std::vector<ZipInput> entries;
    std::vector<std::pair<fs::path, std::string>> externals; // target, encrypted bytes
    std::vector<std::string> externalNames;
    for (const InputFile& file : files) {
        // Each file is read whole into memory, and the archive is built in memory as well.
        const std::string bytes = ReadFile(file.path);
        if (isExternal(file)) {
            externals.emplace_back(externalTarget(file), THTMLEncryption::Encrypt(bytes, config.contentId));
            externalNames.push_back(file.relative + ".pelom");
        } else if (isEncrypted(file)) {
            // Encrypted entries get ".quib" appended and are never compressed.
            entries.push_back(
                {file.relative + ".quib", THTMLEncryption::Encrypt(bytes, config.contentId), false, file.modified});
            ++result.encryptedEntries;
        } else {
            // Plain entries are compressed unless their lowercased extension is in
            // kStoredExtensions: "Photo.JPG" gives ".jpg" and is stored.
            const std::string extension = ToLowerAscii(fs::path(file.relative).extension().string());
            const bool stored = std::find(std::begin(kStoredExtensions), std::end(kStoredExtensions), extension) !=
                                std::end(kStoredExtensions);
            entries.push_back({file.relative, bytes, !stored, file.modified});
        }
    }
    // External files are not counted as entries.
    result.archiveEntries = entries.size();

    // A new password per run encrypts the configuration; SETTINGS holds the encrypted document and
    // WEBVIEW2LOADER_VER a scrambled form of the password.
    const std::string password = NewGuidText();
    std::vector<Resource> resources{
        {"RCDATA", "SETTINGS", THTMLEncryption::Encrypt(config.document, password)},
        {"RCDATA", "WEBVIEW2LOADER_VER", THTMLEncryption::ScramblePassword(password)},
        // The About box's date line when the configuration gives no compile time.
        {std::string(kBuildTimeResourceType), std::string(kBuildTimeResourceName),
         BuildTimeResourceData(
             std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count())},
    };
    if (!icon.empty())
        resources.push_back({std::string(kAppIconResourceType), std::string(kAppIconResourceName), icon});
    std::string archive;
    try {
        // The ZIP writer throws plain runtime_error, turned here into PackError.
        archive = BuildZipArchive(entries);
    } catch (const std::runtime_error& e) {
        throw PackError(e.what());
    }
    // The archive goes after the host program and its added resources.
    const std::string image = AddResourceSection(options.hostProgram, resources) + archive;

    // Everything is written under temporary names first, then moved into
    // place; folders made for a run that fails are removed again.
    CreatedFolders folders;
    // The output folder is made before anything is written, so the pending files have a place to
    // go.
    folders.Ensure(outputFolder);
    std::vector<std::unique_ptr<PendingFile>> pending;
    // Only the executable is marked executable; the record and the external files are not.
    pending.push_back(std::make_unique<PendingFile>(output, image, true));
    if (!externalNames.empty())
        pending.push_back(std::make_unique<PendingFile>(record.Path(), ExternalsRecord::Format(externalNames), false));
    for (const auto& [target, bytes] : externals) {
        // Each external file may need its own subfolder, such as docs/ for "docs/a.mp4".
        folders.Ensure(target.parent_path());
        pending.push_back(std::make_unique<PendingFile>(target, bytes, false));
        result.externalFiles.push_back(target);
    }
    // Commits run only after every file has been written under its temporary name; if a
    // constructor throws, the folders and the uncommitted files are removed as the objects are
    // destroyed.
    for (auto& file : pending) file->Commit();
    // Reached only after every commit succeeded, so the new folders stay.
    folders.Keep();

    // Cleanup runs only after success, and its problems become warnings rather than errors.
    RemoveEarlierExternals(outputFolder, record, earlierExternals, externalNames, result.warnings);
    return result;
}

std::string Inspect(const fs::path& packagedFile) {
    std::error_code ec;
    if (!fs::is_regular_file(packagedFile, ec)) throw PackError("File not found: " + packagedFile.string());
    std::ostringstream report;
    report << "File: " << packagedFile.string() << " (" << fs::file_size(packagedFile, ec) << " bytes)\n";

    // The resources are read in two ways: ExecutableResources serves the project manager and the
    // SETTINGS lookup, and ReadExecutableResources gives the list printed below.
    const ExecutableResources resources(packagedFile);
    const std::vector<Resource> own = ReadExecutableResources(packagedFile);
    // A file with no resources of its own is taken as not packaged.
    if (own.empty()) throw PackError("No application resources in " + packagedFile.string() + ": not a packaged file");
    report << "Resources:\n";
    for (const Resource& r : own) report << "  " << r.type << " " << r.name << " (" << r.data.size() << " bytes)\n";

    TProjectManager manager(resources);
    if (!manager.LoadProjectFromResource("Settings"))
        throw PackError("Failed to Load Resource Settings! (" + packagedFile.string() + ")");
    report << "Configuration:\n"
           << THTMLEncryption::Decrypt(*resources.Find("RCDATA", "SETTINGS"), THTMLEncryption::GetPassword(resources))
           << "\n";
    const TProjectItem& project = manager.Current();
    report << "Application: " << project.FAppTitle << ", home page " << project.FHomePage << ", guid " << project.FGUID
           << "\n";

    const fs::path folder = fs::absolute(packagedFile).parent_path();
    std::vector<std::string> messages;
    // Messages gathered by the callback are printed as warnings after both loads.
    TMemoryFileStore store(ContentIdOf(project), folder, [&](const std::string& m) { messages.push_back(m); });
    store.LoadZipFromExeFile(packagedFile);
    // External files are looked for in the packaged file's own folder, as the header describes for
    // the host.
    store.LoadExternalEncryptedFiles(folder);
    for (const std::string& m : messages) report << "Warning: " << m << "\n";
    report << "Store: " << store.TextFiles().Count() << " text files, " << store.BinaryFiles().Count()
           << " binary files\n";
    // Each line gives the kind, the size in bytes and the name.
    const auto list = [&](const char* kind, const TMemoryFileList& files) {
        for (const auto& entry : files.Entries())
            report << "  " << kind << " " << entry.content.size() << " " << entry.name << "\n";
    };
    list("text  ", store.TextFiles());
    list("binary", store.BinaryFiles());
    return report.str();
}

} // namespace tessaloom::pack
