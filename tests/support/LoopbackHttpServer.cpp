/*
 * Runs a single-threaded HTTP responder on the loopback interface. The constructor binds and
 * listens, then starts a thread whose Run loop accepts one connection at a time and hands it to
 * Serve. Serve reads the request head, records the path under FMutex for Requests, and answers
 * from FRoutes, falling back to 404. Every wait polls in 20 ms steps and rechecks FStopping, so
 * the destructor's join returns soon after it sets the flag. The listener is closed only after
 * that join, so the thread never polls a closed handle.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tessaloom::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 20;
constexpr std::size_t kMaxRequestHead = 64 * 1024;
// These bound how long a stalled route or a slow request head may hold the single serving thread.
constexpr auto kMaxStall = std::chrono::seconds(10);
constexpr auto kMaxRequestWait = std::chrono::seconds(10);

// Binds a TCP socket to 127.0.0.1 on an ephemeral port; returns the port.
int BindLoopback(int handle) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one it chose.
    address.sin_port = 0;
    if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("Cannot bind a loopback socket");
    socklen_t length = sizeof address;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("Cannot read the loopback port");
    return ntohs(address.sin_port);
}

// Sends everything unless the peer has gone; false then.
bool SendAll(int client, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error result instead of a SIGPIPE,
        // which would end the test process.
        const ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // A zero-byte send counts as the peer being gone, so the loop cannot spin without
        // progress.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// True once the peer has closed its side (or the socket failed).
bool PeerGone(int client, int waitMs) {
    pollfd entry{client, POLLIN, 0};
    if (::poll(&entry, 1, waitMs) <= 0) return false;
    char byte = 0;
    // Readable with nothing to peek means an orderly close (0) or an error (-1). Pending request
    // bytes give 1 and count as still connected, and MSG_PEEK leaves them unread.
    return ::recv(client, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Closes the handle when the object goes; a negative handle, such as one from a failed socket(),
// is left alone.
class Socket {
public:
    explicit Socket(int handle) : FHandle(handle) {}
    ~Socket() {
        if (FHandle >= 0) ::close(FHandle);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return FHandle; }

private:
    int FHandle;
};

} // namespace

LoopbackHttpServer::LoopbackHttpServer(std::map<std::string, HttpRoute> routes, std::chrono::seconds lifetime)
    : FRoutes(std::move(routes)), FDeadline(Clock::now() + lifetime) {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0) throw std::runtime_error("Cannot create a socket");
    try {
        // A destructor does not run when a constructor throws, so the catch below closes the
        // listener by hand.
        FPort = BindLoopback(FListener);
        if (::listen(FListener, 16) != 0) throw std::runtime_error("Cannot listen on the loopback socket");
    } catch (...) {
        ::close(FListener);
        throw;
    }
    // The thread starts last, once FListener and FPort are set, because Run reads them from that
    // thread.
    FThread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    FStopping = true;
    // Run and Serve check FStopping in every loop, so the join does not wait for the lifetime to
    // run out.
    if (FThread.joinable()) FThread.join();
    ::close(FListener);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    // Returns a copy taken under the lock, because Serve appends from the server thread.
    const std::lock_guard lock(FMutex);
    return FRequests;
}

void LoopbackHttpServer::Run() {
    while (!FStopping && Clock::now() < FDeadline) {
        pollfd entry{FListener, POLLIN, 0};
        // A timeout or an interrupted poll just loops, which rechecks the stop flag and the
        // deadline.
        if (::poll(&entry, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // The guard closes the client socket on every path out of Serve.
        const Socket guard(client);
        Serve(client);
    }
}

void LoopbackHttpServer::Serve(int client) {
    // The request head: up to the empty line, within a size and time limit.
    std::string head;
    const auto requestDeadline = Clock::now() + kMaxRequestWait;
    while (head.find("\r\n\r\n") == std::string::npos) {
        // The limit is checked before each read, so the head can exceed 64 KiB by up to one
        // 4096-byte read before the request is dropped without an answer.
        if (FStopping || Clock::now() > requestDeadline || head.size() > kMaxRequestHead) return;
        pollfd entry{client, POLLIN, 0};
        if (::poll(&entry, 1, kPollMs) <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        if (count <= 0) return;
        head.append(buffer, static_cast<std::size_t>(count));
    }
    // "GET /path HTTP/1.1"
    const std::size_t pathStart = head.find(' ');
    // Without a first space the second search is skipped, because find from npos + 1 would wrap
    // around to 0.
    const std::size_t pathEnd = pathStart == std::string::npos ? pathStart : head.find(' ', pathStart + 1);
    if (pathEnd == std::string::npos) return;
    // "GET /a?b HTTP/1.1" gives "/a?b": the query stays part of the key, so a route must match it
    // exactly.
    const std::string path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
    {
        const std::lock_guard lock(FMutex);
        // The path is recorded before routing, so unknown paths and stalled requests also appear
        // in Requests.
        FRequests.push_back(path);
    }

    const auto found = FRoutes.find(path);
    HttpRoute route;
    if (found != FRoutes.end()) {
        route = found->second;
    } else {
        // An unknown path keeps the default empty headers and body, so it is answered with
        // Content-Length: 0.
        route.status = 404;
        route.reason = "Not Found";
    }

    if (route.kind == HttpRoute::Kind::Stall) {
        const auto stallDeadline = Clock::now() + kMaxStall;
        // Holds the connection open without answering until the client closes, the server stops or
        // ten seconds pass.
        while (!FStopping && Clock::now() < stallDeadline && !PeerGone(client, kPollMs)) {
        }
        return;
    }

    std::string response = "HTTP/1.1 " + std::to_string(route.status) + " " + route.reason + "\r\n";
    for (const auto& [name, value] : route.headers) response += name + ": " + value + "\r\n";
    // Content-Length always states the full body, also for CloseMidBody: a 10-byte body is
    // announced as 10, and only 5 bytes follow.
    response += "Content-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n\r\n";
    // If the head cannot be sent, the body is not tried.
    if (!SendAll(client, response)) return;
    const std::string_view body = route.body;
    SendAll(client, route.kind == HttpRoute::Kind::CloseMidBody ? body.substr(0, body.size() / 2) : body);
    ::shutdown(client, SHUT_WR);
    // Let the client read everything before the socket closes.
    const auto lingerDeadline = Clock::now() + std::chrono::seconds(2);
    // The shutdown above ends the stream while the socket stays open. This wait ends when the
    // client closes, after two seconds, or on stop.
    while (!FStopping && Clock::now() < lingerDeadline && !PeerGone(client, kPollMs)) {
    }
}

int UnusedLoopbackPort() {
    // The probe is never listened on and is closed on return, so its port is free again, though
    // nothing reserves it.
    const Socket probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.Get() < 0) throw std::runtime_error("Cannot create a socket");
    return BindLoopback(probe.Get());
}

} // namespace tessaloom::test
