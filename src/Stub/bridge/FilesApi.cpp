#include "bridge/FilesApi.h"

#include "bridge/AppPath.h"
#include "bridge/BridgeError.h"
#include "bridge/RequestReader.h"
#include "common/FileIO.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "content/MemoryFileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tessaloom {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A "file" here is a regular file, links followed. Folders count as no file,
// and so do pipes and devices: reading one of those could block the window
// for ever or never end.
bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Anything at all at the path, a dangling link included.
bool IsOccupied(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Moves a file without ever replacing one at the target. Within one file
// system the kernel renames it in place; across file systems the file is
// copied, then the original deleted. A move that fails leaves the original
// where it was and no copy behind.
void MoveFile(const fs::path& from, const fs::path& to) {
    static const std::string kTargetExists = "The specified file already exists";
    if (IsOccupied(to)) throw TBridgeError(kTargetExists);
    // RENAME_NOREPLACE also refuses a file that appeared since the test above.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without the flag: the test above has to do.
        if (::rename(from.c_str(), to.c_str()) == 0) return;
        error = errno;
    }
    if (error == EEXIST) throw TBridgeError(kTargetExists);
    if (error != EXDEV) ThrowSystemError(error);

    std::error_code ec;
    // Without overwrite the copy creates the target exclusively, so what
    // exists there after a failure other than "exists" is the partial copy.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) {
        if (ec == std::errc::file_exists) throw TBridgeError(kTargetExists);
        std::error_code ignored;
        fs::remove(to, ignored);
        ThrowSystemError(ec);
    }
    fs::remove(from, ec);
    if (ec) {
        // Keep one file, not two: the original stays, the copy goes.
        std::error_code ignored;
        fs::remove(to, ignored);
        ThrowSystemError(ec);
    }
}

} // namespace

TFilesApi::TFilesApi(IBridgeHost& host, std::string appFolder, const TMemoryFileStore& store)
    : TApiModule(host), FAppFolder(std::move(appFolder)), FStore(store) {}

const TPageHandlers<TFilesApi::Handler>& TFilesApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Files, {
                              {PageFunction("web.files.fileExists"), &TFilesApi::FileExists},
                              {PageFunction("web.files.writeTextFile"), &TFilesApi::WriteTextFile},
                              {PageFunction("web.files.readTextFile"), &TFilesApi::ReadTextFile},
                              {PageFunction("web.files.deleteFile"), &TFilesApi::DeleteFile},
                              {PageFunction("web.files.fileErase"), &TFilesApi::FileErase},
                              {PageFunction("web.files.fileCopy"), &TFilesApi::FileCopy},
                              {PageFunction("web.files.fileRename"), &TFilesApi::FileRename},
                              {PageFunction("web.files.fileSize"), &TFilesApi::FileSize},
                              {PageFunction("web.files.extractFile"), &TFilesApi::ExtractFileFromVFS},
                          });
    return handlers;
}

std::string TFilesApi::Resolve(std::string_view path) const { return ResolveAppPath(path, FAppFolder); }

void TFilesApi::FileExists(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        return BooleanReply(id, IsFile(Resolve(reader.Text("filePath"))));
    });
}

void TFilesApi::WriteTextFile(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const fs::path path = Resolve(reader.Text("filePath"));
        const std::string contents = reader.Text("contents");
        CreateParentFolders(path);
        WriteWholeFile(path, kUtf8Bom, contents);
        return BooleanReply(id, true);
    });
}

void TFilesApi::ReadTextFile(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const std::string sent = reader.Text("filePath");
        const fs::path path = Resolve(sent);
        // The page sees its own spelling of the path here.
        if (!IsFile(path)) return FailureReply(id, ReplyFamily::Text, "File not found: " + sent);
        const std::string bytes = ReadWholeFile(path);
        std::string_view text = bytes;
        if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
        std::string repaired;
        return TextReply(id, SanitizeUtf8(text, repaired));
    });
}

void TFilesApi::DeleteFile(const TPageFunction& fn, const rapidjson::Value& request) {
    RemoveFile(fn, request, "filePath", "File could not be deleted");
}

void TFilesApi::FileErase(const TPageFunction& fn, const rapidjson::Value& request) {
    RemoveFile(fn, request, "fileName", "File could not be erased");
}

void TFilesApi::RemoveFile(const TPageFunction& fn, const rapidjson::Value& request, std::string_view member,
                           std::string_view stillThereText) {
    Answer(fn, request, [this, member, stillThereText](const TRequestReader& reader, const std::string& id) {
        const std::string path = Resolve(reader.Text(member));
        if (!IsFile(path)) return FailureReply(id, ReplyFamily::Boolean, "File not found: " + path);
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) ThrowSystemError(ec);
        if (IsFile(path)) return FailureReply(id, ReplyFamily::Boolean, stillThereText);
        return BooleanReply(id, true);
    });
}

void TFilesApi::FileCopy(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const std::string source = Resolve(reader.Text("sourceFile"));
        const std::string destination = Resolve(reader.Text("destinationFile"));
        if (!IsFile(source)) return FailureReply(id, ReplyFamily::Boolean, "Source file not found: " + source);
        RefuseSpecialFile(destination);
        CreateParentFolders(destination);
        // A copy onto the source itself is refused by the library
        // rather than truncating the one file both names mean.
        std::error_code ec;
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
        if (ec) ThrowSystemError(ec);
        if (!IsFile(destination)) return FailureReply(id, ReplyFamily::Boolean, "File copy verification failed");
        return BooleanReply(id, true);
    });
}

void TFilesApi::FileRename(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const std::string from = Resolve(reader.Text("oldFileName"));
        const std::string to = Resolve(reader.Text("newFileName"));
        if (!IsFile(from)) return FailureReply(id, ReplyFamily::Boolean, "Source file not found: " + from);
        CreateParentFolders(to);
        MoveFile(from, to);
        if (!IsFile(to) || IsOccupied(from))
            return FailureReply(id, ReplyFamily::Boolean, "File rename verification failed");
        return BooleanReply(id, true);
    });
}

void TFilesApi::FileSize(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const std::string path = Resolve(reader.Text("filePath"));
        if (!IsFile(path)) return FailureReply(id, ReplyFamily::Number, "File not found: " + path);
        // The size comes from the file's metadata, which needs no read
        // permission: an unreadable file still has its true size.
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec) ThrowSystemError(ec);
        return NumberReply(id, static_cast<std::int64_t>(size));
    });
}

void TFilesApi::ExtractFileFromVFS(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request, [this](const TRequestReader& reader, const std::string& id) {
        const std::string source = reader.Text("sourceFile");
        std::string target = ReplaceChar(reader.Text("targetFile"), '\\', '/');
        const std::optional<MemoryFile> file = FStore.FindMemoryFile(source);
        if (!file) return FailureReply(id, ReplyFamily::ResultObject, "File not found in VFS: " + source);

        // The target is joined to the application folder when it is
        // relative, and otherwise taken as written ("." and ".." are
        // left to the file system).
        if (Trim(target).empty() || target.find('\0') != std::string::npos)
            throw TBridgeError("Invalid characters in path");
        if (target.front() != '/') {
            std::string joined = FAppFolder;
            if (!joined.empty() && joined.back() != '/') joined += '/';
            target = joined + target;
        }
        CreateParentFolders(target);
        // Text and binary entries alike hold the file's bytes as packaged.
        WriteWholeFile(target, {}, file->bytes.view());
        if (!IsFile(target)) return FailureReply(id, ReplyFamily::ResultObject, "File extraction verification failed");
        return SuccessObjectReply(id);
    });
}

} // namespace tessaloom
