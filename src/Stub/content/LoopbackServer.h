#pragma once
// Serves the application to the browser engine over HTTP on the loopback
// interface, so that pages get what only http(s) has in the engine: fetch(),
// real statuses, workers, service workers, streaming compilation. Two stable
// host names, which the engine maps to this server's port, keep the page's
// origin (and with it its storage) the same from run to run:
//   http://app.localhost/X         the in-memory store (file:///X)
//   http://web.server.localhost/X  the application folder (https://web.server/X)
// Only the engine may ask: every request must carry a per-run secret that the
// engine's request interceptor adds to the application's own requests.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

class TMemoryFileStore;

inline constexpr std::string_view kAppHost = "app.localhost";
inline constexpr std::string_view kServerHost = "web.server.localhost";
inline constexpr std::string_view kSecretHeader = "X-Tessaloom-Key";

struct ServedContent {
    std::shared_ptr<const TMemoryFileStore> store; // immutable while served
    std::filesystem::path appFolder;
    // Origins ("scheme://host[:port]") whose documents may read the content
    // across origins (CORS).
    std::vector<std::string> appOrigins;
};

class TLoopbackServer {
public:
    // Binds a free port on 127.0.0.1 at once: the engine must be told the
    // port before it starts. Requests wait until Serve. Throws
    // std::runtime_error when no port can be bound.
    TLoopbackServer();
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    int Port() const;
    // At least 128 random bits, hex-encoded; never written anywhere.
    const std::string& Secret() const;

    // Starts answering, on threads of its own. Call once.
    void Serve(ServedContent content);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace tessaloom
