#include "content/ResourceServer.h"

#include "common/DebugOutput.h"
#include "common/FileIO.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "content/MemoryFileStore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace tessaloom {
namespace fs = std::filesystem;

namespace {

// RequestedName drops exactly this many characters, so callers must check the prefix first.
constexpr std::string_view kFilePrefix = "file:///";
constexpr std::string_view kRelativePrefix = "index.html/";

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

// Searched in order for an exact match with the lower-cased extension; an extension that is not
// listed gets text/plain.
constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "application/javascript; charset=utf-8"},
    {".mjs", "application/javascript; charset=utf-8"},
    {".json", "application/json; charset=utf-8"},
    {".xml", "application/xml; charset=utf-8"},
    {".xhtml", "application/xhtml+xml; charset=utf-8"},
    {".rss", "application/rss+xml; charset=utf-8"},
    {".atom", "application/atom+xml; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".tsv", "text/tab-separated-values; charset=utf-8"},
    {".markdown", "text/markdown; charset=utf-8"},
    {".md", "text/markdown; charset=utf-8"},
    {".appcache", "text/cache-manifest; charset=utf-8"},
    {".manifest", "text/cache-manifest; charset=utf-8"},
    {".vtt", "text/vtt; charset=utf-8"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".ico", "image/x-icon"},
    {".tiff", "image/tiff"},
    {".tif", "image/tiff"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".eot", "application/vnd.ms-fontobject"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".m4a", "audio/mp4"},
    {".aac", "audio/aac"},
    {".flac", "audio/flac"},
    {".opus", "audio/opus"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".ogv", "video/ogg"},
    {".avi", "video/x-msvideo"},
    {".mov", "video/quicktime"},
    {".wmv", "video/x-ms-wmv"},
    {".flv", "video/x-flv"},
    {".mkv", "video/x-matroska"},
    {".wasm", "application/wasm"},
    {".swf", "application/x-shockwave-flash"},
    {".srt", "application/x-subrip"},
};

// The extension runs from the last "." of the last segment; only "\" and ":"
// end a segment, as in the host's native path rules.
std::string Extension(std::string_view name) {
    // E.g. "img/Logo.PNG" gives ".png", and "a.b\c" gives "" because "\" follows the dot; "/" does
    // not end a segment, so "dir.v2/readme" gives ".v2/readme", which matches nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::size_t separator = name.find_last_of("\\:");
    if (separator != std::string_view::npos && separator > dot) return {};
    return ToLowerAscii(name.substr(dot));
}

// A response with a status and reason only, with no header or body.
ResourceResponse Status(int status, std::string reason) {
    ResourceResponse response;
    response.status = status;
    response.reason = std::move(reason);
    return response;
}

ResourceResponse Ok(std::string header) {
    ResourceResponse response = Status(200, "OK");
    response.header = std::move(header);
    return response;
}

// Only the first 512 bytes are checked. A byte-order mark means text even though UTF-16 holds
// NULs; otherwise any NUL means binary. An empty or unreadable file counts as text.
bool LooksBinary(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[512];
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    if (bytes.empty() || bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
        bytes.starts_with("\xFE\xFF"))
        return false;
    return bytes.find('\0') != std::string_view::npos;
}

// A text file from disk as UTF-8: the UTF-8 mark dropped, ill-formed bytes
// replaced, UTF-16 files (by their mark) converted.
std::string DiskText(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return SanitizeUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), true);
    return SanitizeUtf8(bytes);
}

// The disk path a file:/// address names: percent-decoded, "\\" as "/",
// relative names taken from the application folder. Empty when the decoded
// path holds a NUL, which would cut the name the system opens short of the
// name the content type was taken from.
fs::path LocalPath(std::string_view uri, const fs::path& appFolder) {
    std::string_view rest = uri;
    for (std::string_view prefix : {std::string_view("file:///"), std::string_view("file://")}) {
        if (rest.size() >= prefix.size() && ToLowerAscii(rest.substr(0, prefix.size())) == prefix) {
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    const std::string decoded = ReplaceChar(PercentDecode(rest), '\\', '/');
    if (decoded.find('\0') != std::string::npos) return {};
    return appFolder / fs::path(decoded); // an absolute path replaces the folder
}

// A disk file streamed as the body.
ResourceResponse StreamFile(const fs::path& path, std::string header) {
    // The stream is opened before the size is taken. The response owns the stream, and the reader
    // is told bodyStreamSize bytes.
    auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!*stream || ec) return {}; // vanished or unreadable since the test
    ResourceResponse response = Ok(std::move(header));
    response.bodyStream = std::move(stream);
    response.bodyStreamSize = size;
    return response;
}

// True when `path` is `folder` or lies below it; both canonical.
bool IsInside(const fs::path& path, const fs::path& folder) {
    // Compares path components, not characters: with root /srv/app, /srv/app2/x differs at "app2"
    // and is outside, while a path shorter than the folder never matches.
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

} // namespace

// Returns the whole header line, not just the type.
std::string TResourceServer::GetContentType(std::string_view name) {
    const std::string extension = Extension(name);
    for (const ContentType& entry : kContentTypes)
        if (entry.extension == extension) return "Content-Type: " + std::string(entry.type);
    return "Content-Type: text/plain; charset=utf-8";
}

std::string TResourceServer::RequestedName(std::string_view uri, bool log) {
    std::string name(uri.substr(kFilePrefix.size()));
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (const std::size_t query = name.find('?'); query != std::string::npos) {
        if (log) DebugOutput::Write("Removing query parameters from: " + name);
        name.erase(query);
    }
    if (name.starts_with(kRelativePrefix)) {
        name.erase(0, kRelativePrefix.size());
        if (log) DebugOutput::Write("Fixed relative URL resolution: " + std::string(uri) + " -> " + name);
    }
    return name;
}

ResourceResponse TResourceServer::WebResourceRequested(std::string_view uri) const {
    // A request that comes while the files are still loading is told after
    // the load, and may be answered before the load has ended.
    const auto heldLines = FStore.HoldLinesWhileLoading();
    DebugOutput::Write("=== WebResourceRequested EVENT FIRED! ===");
    DebugOutput::Write("Intercepting URI: " + std::string(uri));
    // A request that is not for a file is returned unanswered, left to the browser.
    if (!uri.starts_with(kFilePrefix)) {
        DebugOutput::Write("IGNORED: Non-file request: " + std::string(uri));
        return {};
    }

    const std::string name = RequestedName(uri, true);
    DebugOutput::Write("Extracted filename: " + name + " (Original: " + std::string(uri) + ")");

    auto file = FStore.FindMemoryFile(name);
    // The engine asks for "my%20page.html"; the store holds "my page.html".
    if (!file && name.find('%') != std::string::npos) {
        const std::string decoded = PercentDecode(name);
        // The decoded name is tried only when decoding changed it and produced no NUL.
        if (decoded != name && decoded.find('\0') == std::string::npos) file = FStore.FindMemoryFile(decoded);
    }
    if (!file) return ServeFromDisk(uri, name);
    try {
        // Here the type comes from the cleaned name; ServeFromDisk takes it from the whole URI.
        ResourceResponse response = Ok(GetContentType(name));
        response.body = file->bytes;
        DebugOutput::Write(
            std::string(file->kind == FileKind::Text ? "SUCCESS: Served text file " : "SUCCESS: Served binary file ") +
            name + " (" + std::to_string(response.body.size()) + " bytes)");
        return response;
    } catch (const std::exception& e) {
        DebugOutput::Write("ERROR: Failed to decode binary file " + name + ": " + e.what());
        return Status(500, "Internal Server Error");
    }
}

ResourceResponse TResourceServer::ServeFromDisk(std::string_view uri, const std::string& name) const {
    const std::string header = GetContentType(uri);
    const fs::path path = LocalPath(uri, FAppFolder);
    std::error_code ec;
    // An empty path, from a NUL in the decoded name, is treated the same as a missing file.
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        DebugOutput::Write("ERROR: File not found in memory: " + name);
        return Status(404, "Not Found");
    }
    // Binary files are streamed from disk; text files are read whole and converted to UTF-8 in
    // memory.
    if (LooksBinary(path)) return StreamFile(path, header);
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const THostError&) {
        return {}; // vanished or unreadable since the test: left to the browser
    }
    ResourceResponse response = Ok(header);
    response.body = Bytes::Copy(DiskText(bytes));
    return response;
}

ResourceResponse TResourceServer::ServeFolderFile(const fs::path& folder, std::string_view encodedPath) {
    // The query and fragment are cut before decoding, so an encoded "?" or "#" stays part of the
    // name; e.g. "/img/a%20b.png?x" becomes "img/a b.png".
    encodedPath = encodedPath.substr(0, encodedPath.find_first_of("?#"));
    std::string relative = ReplaceChar(PercentDecode(encodedPath), '\\', '/');
    if (relative.find('\0') != std::string::npos) return Status(404, "Not Found");
    while (relative.starts_with('/')) relative.erase(0, 1);
    std::error_code ec;
    // The root is canonicalized so that IsInside compares canonical forms on both sides; a missing
    // folder gives 404.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return Status(404, "Not Found");
    // Canonical paths: "..", encoded separators and links out of the folder all end up outside it.
    const fs::path path = fs::weakly_canonical(root / relative, ec);
    if (ec || !IsInside(path, root) || !fs::is_regular_file(path, ec)) return Status(404, "Not Found");
    ResourceResponse response = StreamFile(path, GetContentType(path.filename().string()));
    // A file that cannot be opened gets a 404 here rather than being left unanswered.
    return response.Answered() ? std::move(response) : Status(404, "Not Found");
}

} // namespace tessaloom
