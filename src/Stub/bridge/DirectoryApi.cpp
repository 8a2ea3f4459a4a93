#include "bridge/DirectoryApi.h"

#include "bridge/AppPath.h"
#include "bridge/BridgeError.h"
#include "bridge/RequestReader.h"
#include "common/HostError.h"
#include "common/Text.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaloom {
namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string UnlessEmpty(const std::string& folder) { return folder.empty() ? folder : WithTrailingSeparator(folder); }

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// `allDirs` is a boolean: true/false as such, and a string or number by the
// text rule - the words true and false in any case, or a number that is
// true unless zero. Anything else is refused rather than guessed.
bool ReadAllDirs(const rapidjson::Value& request) {
    if (!request.IsObject()) return false;
    const auto member = request.FindMember("allDirs");
    if (member == request.MemberEnd() || member->value.IsNull()) return false;
    const rapidjson::Value& value = member->value;
    if (value.IsBool()) return value.GetBool();
    const std::string text = TRequestReader(request).Text("allDirs");
    if (value.IsString() || value.IsNumber()) {
        const std::string lower = ToLowerAscii(text);
        if (lower == "true") return true;
        if (lower == "false") return false;
        double number = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (error == std::errc() && stop == end && std::isfinite(number)) return number != 0;
    }
    throw TBridgeError("Member \"allDirs\" is not a valid boolean: " + text);
}

// The folder's own entries, read completely before anything is changed in it.
struct TFolderEntry {
    std::string name;
    std::string sortKey;
    bool folder = false; // a real folder, not a link to one
    bool file = false;   // anything else that is not a folder, links followed
};

std::vector<TFolderEntry> ReadFolder(const fs::path& folder, std::error_code& ec) {
    std::vector<TFolderEntry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        TFolderEntry entry;
        entry.name = it->path().filename().string();
        std::error_code statusError;
        const fs::file_status own = it->symlink_status(statusError);
        entry.folder = fs::is_directory(own);
        // A link to a folder is neither listed as a file nor descended into,
        // so a link loop cannot make a listing endless.
        entry.file = !entry.folder && !(fs::is_symlink(own) && it->is_directory(statusError));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Listing order: by name ignoring case, so that the same folder lists the
// same way on every file system (the directory's own order is arbitrary).
void SortByName(std::vector<TFolderEntry>& entries) {
    for (TFolderEntry& entry : entries) entry.sortKey = FoldCase(entry.name);
    std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.name < b.name;
    });
}

// The matching files of `folder` (ending with "/"), then with `allDirs` those
// of each subfolder in turn. A subfolder that cannot be read is passed over;
// the folder asked for must be readable.
void CollectFiles(const std::string& folder, std::string_view mask, bool allDirs, bool top,
                  std::vector<std::string>& found) {
    std::error_code ec;
    std::vector<TFolderEntry> entries = ReadFolder(folder, ec);
    if (ec) {
        if (top) ThrowSystemError(ec);
        return;
    }
    SortByName(entries);
    for (const TFolderEntry& entry : entries)
        if (entry.file && MatchesFileMask(entry.name, mask)) found.push_back(folder + entry.name);
    if (!allDirs) return;
    for (const TFolderEntry& entry : entries)
        if (entry.folder) CollectFiles(folder + entry.name + "/", mask, allDirs, false, found);
}

// Deletes what it can below and including `folder`, deepest first, and
// passes over what it cannot. Links are deleted, never followed. A folder
// gets its owner's write permission first, which is what lets its entries
// go when it was made read-only.
void DeleteTree(const fs::path& folder) {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code ec;
    const std::vector<TFolderEntry> entries = ReadFolder(folder, ec);
    for (const TFolderEntry& entry : entries) {
        const fs::path child = folder / entry.name;
        if (entry.folder)
            DeleteTree(child);
        else
            fs::remove(child, ignored);
    }
    fs::remove(folder, ignored);
}

bool MatchesWildcards(const std::u32string& name, const std::u32string& mask) {
    // Greedy: on a mismatch, the last "*" takes one more character. A "*"
    // in the mask is always a wildcard, also where the name holds a "*".
    std::size_t n = 0, m = 0, star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == U'*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (star != std::u32string::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    return m == mask.size();
}

} // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
    const std::u32string folded = CodePoints(FoldCase(name));
    const std::u32string pattern = CodePoints(FoldCase(mask));
    if (MatchesWildcards(folded, pattern)) return true;
    return folded.find(U'.') == std::u32string::npos && MatchesWildcards(folded + U'.', pattern);
}

TDirectoryApi::TDirectoryApi(IBridgeHost& host, TDirectoryFolders folders)
    : TApiModule(host), FFolders(std::move(folders)) {}

const TPageHandlers<TDirectoryApi::Handler>& TDirectoryApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Directory,
        {
            {PageFunction("web.directory.dirExists"), &TDirectoryApi::DirExists},
            {PageFunction("web.directory.createDir"), &TDirectoryApi::CreateDir},
            {PageFunction("web.directory.deleteDir"), &TDirectoryApi::DeleteDir},
            {PageFunction("web.directory.deleteDirRecursively"), &TDirectoryApi::DeleteDirRecursively},
            {PageFunction("web.directory.listFiles"), &TDirectoryApi::ListFiles},
        });
    return handlers;
}

// The desktop, documents and data folders always get their "/", so one that
// could not be found answers "/"; the program and temporary folders are
// answered as found, with the "/" added where it is missing.
const TPageHandlers<TDirectoryApi::Getter>& TDirectoryApi::Getters() {
    static const TPageHandlers<Getter> getters(
        ApiModule::Directory,
        {
            {PageFunction("web.directory.getUserDesktopDir"),
             [](const TDirectoryFolders& f) { return WithTrailingSeparator(f.desktop); }},
            {PageFunction("web.directory.getAppExeDir"),
             [](const TDirectoryFolders& f) { return UnlessEmpty(f.appExe); }},
            {PageFunction("web.directory.getAppDataDir"),
             [](const TDirectoryFolders& f) { return WithTrailingSeparator(f.appData); }},
            {PageFunction("web.directory.getUserDocumentsDir"),
             [](const TDirectoryFolders& f) { return WithTrailingSeparator(f.documents); }},
            {PageFunction("web.directory.getTempDir"), [](const TDirectoryFolders& f) { return UnlessEmpty(f.temp); }},
        });
    return getters;
}

std::vector<const TPageFunction*> TDirectoryApi::HandledFunctions() const {
    std::vector<const TPageFunction*> functions = Handlers().Functions();
    for (const TPageFunction* fn : Getters().Functions()) functions.push_back(fn);
    return functions;
}

void TDirectoryApi::HandlePlain(std::string_view message) {
    const auto* getter = Getters().Find(message);
    if (getter == nullptr) return;
    try {
        // The page's getter waits on a global callback of fixed name.
        const std::string callback = CallbackPrefix(*getter->fn);
        std::string script;
        try {
            script = ReplyScript(callback, {TScriptLiteral::Text(getter->handler(FFolders))});
        } catch (const std::exception&) {
            script = ReplyScript(callback, {TScriptLiteral::Null()});
        }
        FHost.ExecuteScript(script);
    } catch (...) {
        // Nothing could be handed to the page; the next message is unaffected.
    }
}

void TDirectoryApi::AnswerForFolder(const TPageFunction& fn, const rapidjson::Value& request, const Work& work) {
    Answer(fn, request, [&](const TRequestReader& reader, const std::string& callbackId) {
        return work(reader, ResolveAppPath(reader.Text("dirPath"), FFolders.appExe), callbackId);
    });
}

void TDirectoryApi::DirExists(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerForFolder(fn, request, [](const TRequestReader&, const std::string& path, const std::string& id) {
        return BooleanReply(id, IsFolder(path));
    });
}

void TDirectoryApi::CreateDir(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerForFolder(fn, request, [](const TRequestReader&, const std::string& path, const std::string& id) {
        if (IsFolder(path)) return FailureReply(id, ReplyFamily::Boolean, "Directory already exists");
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) ThrowSystemError(ec);
        return BooleanReply(id, IsFolder(path));
    });
}

void TDirectoryApi::DeleteDir(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerForFolder(fn, request, [](const TRequestReader&, const std::string& path, const std::string& id) {
        if (!IsFolder(path)) return FailureReply(id, ReplyFamily::Boolean, "Directory does not exist");
        std::error_code ec;
        const std::vector<TFolderEntry> entries = ReadFolder(path, ec);
        if (ec) return FailureReply(id, ReplyFamily::Boolean, "Cannot verify directory contents: " + ec.message());
        // Hidden files count: only a truly empty folder is removed. Links,
        // to folders too, are entries that a deletion would remove as files.
        const auto isFolder = [](const TFolderEntry& e) { return e.folder; };
        if (!std::all_of(entries.begin(), entries.end(), isFolder))
            return FailureReply(id, ReplyFamily::Boolean, "Directory is not empty - contains files");
        if (!entries.empty())
            return FailureReply(id, ReplyFamily::Boolean, "Directory is not empty - contains subdirectories");
        return BooleanReply(id, ::rmdir(path.c_str()) == 0);
    });
}

void TDirectoryApi::DeleteDirRecursively(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerForFolder(fn, request, [](const TRequestReader&, const std::string& path, const std::string& id) {
        if (!IsFolder(path)) return FailureReply(id, ReplyFamily::Boolean, "Directory does not exist");
        // A link to a folder goes as the link: what it points to lies outside
        // the tree the page named and may hold anything, other users' data
        // or the whole system included. The name is looked at without its
        // trailing "/", which would make the system follow the link.
        const fs::path named = WithoutTrailingSeparator(path);
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(named, ec))) {
            fs::remove(named, ec);
            return BooleanReply(id, !ec);
        }
        // The root of the file system holds the whole system and every
        // user's data; a page that arrives there (an empty name joined to
        // "/", ".." once too often) has made a mistake.
        if (fs::canonical(path, ec) == "/" && !ec)
            return FailureReply(id, ReplyFamily::Boolean, "Cannot delete the root folder");
        DeleteTree(path);
        return BooleanReply(id, true);
    });
}

void TDirectoryApi::ListFiles(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerForFolder(fn, request,
                    [&request](const TRequestReader& reader, const std::string& path, const std::string& id) {
                        const std::string mask = reader.Text("fileMask", "*.*");
                        const bool allDirs = ReadAllDirs(request);
                        if (!IsFolder(path)) return FailureReply(id, ReplyFamily::Array, "Directory does not exist");
                        std::vector<std::string> found;
                        CollectFiles(WithTrailingSeparator(path), mask, allDirs, true, found);
                        std::vector<TScriptLiteral> items;
                        items.reserve(found.size());
                        for (const std::string& file : found) items.push_back(TScriptLiteral::Text(file));
                        // Items separated by "," alone, as the page has always received them.
                        return ValueReply(id, ArrayLiteral(items, ","));
                    });
}

} // namespace tessaloom
