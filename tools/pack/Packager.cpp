#include "Packager.h"

#include "ElfResourceWriter.h"
#include "ZipWriter.h"

#include "common/Guid.h"
#include "common/Text.h"
#include "config/ProjectManager.h"
#include "content/ExeResources.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tessaloom::pack {
namespace fs = std::filesystem;

namespace {

// Files that are already compressed gain nothing from Deflate.
constexpr std::string_view kStoredExtensions[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".avif", ".ico", ".woff",
                                                  ".woff2", ".mp3", ".mp4", ".m4a", ".ogg", ".ogv", ".webm", ".zip",
                                                  ".gz", ".7z", ".pdf", ".mkv", ".aac", ".flac", ".opus"};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PackError("Cannot read " + path.string() + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw PackError("Cannot read " + path.string());
    return bytes;
}

bool Matches(const std::vector<std::string>& patterns, const std::string& relative) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return fnmatch(p.c_str(), relative.c_str(), 0) == 0; });
}

bool IsWebAddress(std::string_view page) {
    const std::string lower = ToLowerAscii(page);
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// A file written under a temporary name in `folder` and moved into place by
// Commit; removed again if it is never committed. The target's own folders
// are only made on commit, so a failed run leaves no empty folders either.
class PendingFile {
public:
    PendingFile(const fs::path& folder, fs::path target, std::string_view bytes, bool executable) : FTarget(std::move(target)) {
        std::string pattern = (folder / (".tessaloom-pack.tmp-" + FTarget.filename().string() + "-XXXXXX")).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw PackError("Cannot write " + FTarget.string() + ": " + std::strerror(errno));
        FTemporary = pattern;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const std::string reason = std::strerror(errno);
                ::close(fd);
                throw PackError("Cannot write " + FTarget.string() + ": " + reason);
            }
            written += static_cast<std::size_t>(n);
        }
        if (::fchmod(fd, executable ? 0755 : 0644) != 0 || ::close(fd) != 0)
            throw PackError("Cannot write " + FTarget.string() + ": " + std::strerror(errno));
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!FTemporary.empty()) {
            std::error_code ec;
            fs::remove(FTemporary, ec);
        }
    }
    void Commit() {
        std::error_code ec;
        fs::create_directories(FTarget.parent_path(), ec);
        if (!ec) fs::rename(FTemporary, FTarget, ec);
        if (ec) throw PackError("Cannot write " + FTarget.string() + ": " + ec.message());
        FTemporary.clear();
    }

private:
    fs::path FTarget;
    fs::path FTemporary;
};

struct Configuration {
    std::string document;  // as the host will read it: "{" alone on the first line
    std::string homePage;
    std::string contentId;
};

Configuration ReadConfiguration(const fs::path& file) {
    const std::string text = ReadFile(file);
    rapidjson::Document json;
    json.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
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
    if (Trim(config.homePage).empty()) throw PackError("The configuration names no project.homePage");
    if (Trim(config.contentId).empty())
        throw PackError("The configuration needs project.guid or project.contentHash to encrypt the content");

    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    config.document.assign(buffer.GetString(), buffer.GetSize());
    return config;
}

std::vector<std::string> ListFiles(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    if (ec) throw PackError("Cannot read the input folder " + folder.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

PackResult Pack(const PackOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(options.inputFolder, ec)) throw PackError("Input folder not found: " + options.inputFolder.string());
    if (!fs::is_regular_file(options.hostProgram, ec)) throw PackError("Host program not found: " + options.hostProgram.string());
    const Configuration config = ReadConfiguration(options.configFile);
    const std::vector<std::string> files = ListFiles(options.inputFolder);
    const bool homePageIsFile = !IsWebAddress(config.homePage);
    if (homePageIsFile && std::find(files.begin(), files.end(), ReplaceChar(config.homePage, '\\', '/')) == files.end())
        throw PackError("The home page " + config.homePage + " is not in the input folder " + options.inputFolder.string());

    PackResult result;
    std::vector<ZipInput> entries;
    std::vector<std::pair<fs::path, std::string>> externals;  // target, encrypted bytes
    const fs::path outputFolder = options.output.parent_path().empty() ? fs::path(".") : options.output.parent_path();
    for (const std::string& relative : files) {
        const std::string bytes = ReadFile(options.inputFolder / relative);
        if (Matches(options.externalPatterns, relative)) {
            externals.emplace_back(outputFolder / (relative + ".pelom"), THTMLEncryption::Encrypt(bytes, config.contentId));
        } else if ((homePageIsFile && relative == ReplaceChar(config.homePage, '\\', '/')) ||
                   Matches(options.encryptPatterns, relative)) {
            entries.push_back({relative + ".quib", THTMLEncryption::Encrypt(bytes, config.contentId), false});
            ++result.encryptedEntries;
        } else {
            const std::string extension = ToLowerAscii(fs::path(relative).extension().string());
            const bool stored = std::find(std::begin(kStoredExtensions), std::end(kStoredExtensions), extension) !=
                                std::end(kStoredExtensions);
            entries.push_back({relative, bytes, !stored});
        }
    }
    result.archiveEntries = entries.size();

    const std::string password = NewGuidText();
    const std::vector<Resource> resources{
        {"RCDATA", "SETTINGS", THTMLEncryption::Encrypt(config.document, password)},
        {"RCDATA", "WEBVIEW2LOADER_VER", THTMLEncryption::ScramblePassword(password)},
    };
    const std::string image = AddResourceSection(options.hostProgram, resources) + BuildZipArchive(entries);

    // Everything is written under temporary names first, then moved into place.
    std::vector<std::unique_ptr<PendingFile>> pending;
    pending.push_back(std::make_unique<PendingFile>(outputFolder, options.output, image, true));
    for (const auto& [target, bytes] : externals) {
        pending.push_back(std::make_unique<PendingFile>(outputFolder, target, bytes, false));
        result.externalFiles.push_back(target);
    }
    for (auto& file : pending) file->Commit();
    return result;
}

std::string Inspect(const fs::path& packagedFile) {
    std::error_code ec;
    if (!fs::is_regular_file(packagedFile, ec)) throw PackError("File not found: " + packagedFile.string());
    std::ostringstream report;
    report << "File: " << packagedFile.string() << " (" << fs::file_size(packagedFile, ec) << " bytes)\n";

    const ExecutableResources resources(packagedFile);
    const std::vector<Resource> own = ReadExecutableResources(packagedFile);
    if (own.empty()) throw PackError("No application resources in " + packagedFile.string() + ": not a packaged file");
    report << "Resources:\n";
    for (const Resource& r : own) report << "  " << r.type << " " << r.name << " (" << r.data.size() << " bytes)\n";

    TProjectManager manager(resources);
    if (!manager.LoadProjectFromResource("Settings"))
        throw PackError("Failed to Load Resource Settings! (" + packagedFile.string() + ")");
    report << "Configuration:\n"
           << THTMLEncryption::Decrypt(*resources.Find("RCDATA", "SETTINGS"), THTMLEncryption::GetPassword(resources)) << "\n";
    const TProjectItem& project = manager.Current();
    report << "Application: " << project.FAppTitle << ", home page " << project.FHomePage << ", guid " << project.FGUID << "\n";

    const fs::path folder = fs::absolute(packagedFile).parent_path();
    std::vector<std::string> messages;
    TMemoryFileStore store(ContentIdOf(project), folder, [&](const std::string& m) { messages.push_back(m); });
    store.LoadZipFromExeFile(packagedFile);
    store.LoadExternalEncryptedFiles(folder);
    for (const std::string& m : messages) report << "Warning: " << m << "\n";
    report << "Store: " << store.TextFiles().Count() << " text files, " << store.BinaryFiles().Count() << " binary files\n";
    const auto list = [&](const char* kind, const TMemoryFileList& files) {
        for (const auto& entry : files.Entries())
            report << "  " << kind << " " << entry.content.size() << " " << entry.name << "\n";
    };
    list("text  ", store.TextFiles());
    list("binary", store.BinaryFiles());
    return report.str();
}

} // namespace tessaloom::pack
