#pragma once
// Answers the page's file:/// requests from the in-memory file store, with a
// fallback to the real file system. Knows nothing of the browser engine: the
// engine layer only translates requests and responses.

#include "common/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace tessaloom {

class TMemoryFileStore;

struct ResourceResponse {
    int status = 0;                           // 0: not answered; the request is left to the browser
    std::string reason;                       // "OK", "Not Found", "Internal Server Error"
    std::string header;                       // "Content-Type: ..." on 200 responses, else empty
    Bytes body;                               // shared with the store: no copy per request
    std::unique_ptr<std::istream> bodyStream; // a binary file on disk, streamed instead of loaded
    std::uint64_t bodyStreamSize = 0;

    bool Answered() const { return status != 0; }
};

class TResourceServer {
public:
    // appFolder: where relative names missing from the store are looked for on disk.
    TResourceServer(const TMemoryFileStore& store, std::filesystem::path appFolder)
        : FStore(store), FAppFolder(std::move(appFolder)) {}

    ResourceResponse WebResourceRequested(std::string_view uri) const;

    // A file of `folder` by the percent-encoded path of a web address (query
    // and fragment ignored). Nothing outside the folder is ever served,
    // however the path is encoded: 404 like a missing file.
    static ResourceResponse ServeFolderFile(const std::filesystem::path& folder, std::string_view encodedPath);

    // The single header line for a name, from its lower-cased extension.
    static std::string GetContentType(std::string_view name);
    // The store name a file:/// address asks for: trailing "/", query and a
    // leading "index.html/" removed.
    static std::string RequestedName(std::string_view uri, bool log = false);

private:
    ResourceResponse ServeFromDisk(std::string_view uri, const std::string& name) const;

    const TMemoryFileStore& FStore;
    std::filesystem::path FAppFolder;
};

} // namespace tessaloom
