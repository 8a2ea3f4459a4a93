#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the host's HTTP client.
// It answers one connection at a time from a table of routes, on a thread of
// its own, and stops when the object goes or when its lifetime runs out,
// whichever comes first. Every loop in it is bounded.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaloom::test {

struct HttpRoute {
    enum class Kind {
        Normal,       // status line, headers, body
        Stall,        // reads the request and answers nothing until the client goes
        CloseMidBody, // announces the whole body, sends half of it and closes
    };
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers; // Content-Length is added
    std::string body;
    Kind kind = Kind::Normal;
};

class LoopbackHttpServer {
public:
    // Listens on an ephemeral port of 127.0.0.1. Routes are fixed from here on.
    explicit LoopbackHttpServer(std::map<std::string, HttpRoute> routes,
                                std::chrono::seconds lifetime = std::chrono::seconds(120));
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // The paths requested so far, in order.
    std::vector<std::string> Requests() const;

private:
    void Run();
    void Serve(int client);

    const std::map<std::string, HttpRoute> FRoutes;
    const std::chrono::steady_clock::time_point FDeadline;
    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    mutable std::mutex FMutex;
    std::vector<std::string> FRequests;
    std::thread FThread;
};

// A loopback port with nothing listening on it (taken, then released).
int UnusedLoopbackPort();

} // namespace tessaloom::test
