#pragma once
// Answers the page's file:/// requests from the in-memory file store, with a
// fallback to the real file system. Knows nothing of the browser engine: the
// engine layer only translates requests and responses.

#include "common/Bytes.h"

#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace tessaloom {

class TMemoryFileStore;

struct ResourceResponse {
    int status = 0;      // 0: not answered; the request is left to the browser
    std::string reason;  // "OK", "Not Found", "Internal Server Error"
    std::string header;  // "Content-Type: ..." on 200 responses, else empty
    Bytes body;          // shared with the store: no copy per request
    std::unique_ptr<std::istream> bodyStream;  // a binary file on disk, streamed instead of loaded

    bool Answered() const { return status != 0; }
};

class TResourceServer {
public:
    explicit TResourceServer(const TMemoryFileStore& store) : FStore(store) {}

    ResourceResponse WebResourceRequested(std::string_view uri) const;

    // The single header line for a name, from its lower-cased extension.
    static std::string GetContentType(std::string_view name);
    // The store name a file:/// address asks for: trailing "/", query and a
    // leading "index.html/" removed.
    static std::string RequestedName(std::string_view uri, bool log = false);

private:
    ResourceResponse ServeFromDisk(std::string_view uri, const std::string& name) const;

    const TMemoryFileStore& FStore;
};

} // namespace tessaloom
