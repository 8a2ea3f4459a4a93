#include "content/LoopbackServer.h"

#include "common/DebugOutput.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "content/ResourceServer.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <istream>
#include <stdexcept>
#include <thread>

namespace tessaloom {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
// The engine keeps up to six idle connections per host name open, and each
// holds a thread of the pool until it times out: leave room for both names.
constexpr std::size_t kThreads = 32;

std::string RandomSecret() {
    std::array<unsigned char, 32> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        throw THostError("No random numbers for the server's secret");
    std::string secret = HexEncode(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
    OPENSSL_cleanse(random.data(), random.size());
    return secret;
}

// "App.Localhost:80" -> "app.localhost".
std::string HostName(const std::string& hostHeader) {
    return ToLowerAscii(std::string_view(hostHeader).substr(0, hostHeader.rfind(':')));
}

// A body served from a shared buffer or streamed from a file, in the ranges
// the engine asks for; never copied whole.
httplib::ContentProvider BodyProvider(ResourceResponse& response) {
    if (response.bodyStream) {
        std::shared_ptr<std::istream> stream = std::move(response.bodyStream);
        return [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::array<char, 64 * 1024> buffer;
            stream->clear();
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(std::min(length, buffer.size())));
            const auto n = static_cast<std::size_t>(stream->gcount());
            return n > 0 && sink.write(buffer.data(), n);
        };
    }
    return [bytes = response.body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(bytes.data() + offset, std::min(length, kChunk));
    };
}

} // namespace

struct TLoopbackServer::Impl {
    httplib::Server server;
    int port = 0;
    std::string secret = RandomSecret();
    ServedContent content;
    std::thread thread;
    std::atomic<bool> listenReturned{false};

    bool IsAppOrigin(const std::string& origin) const {
        return std::find(content.appOrigins.begin(), content.appOrigins.end(), origin) != content.appOrigins.end();
    }

    bool CarriesSecret(const httplib::Request& request) const {
        const std::string given = request.get_header_value(std::string(kSecretHeader));
        return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
    }

    // Lets the application's other origins read what they ask for.
    void AllowAppOrigin(const httplib::Request& request, httplib::Response& response) const {
        const std::string origin = request.get_header_value("Origin");
        if (!origin.empty() && IsAppOrigin(origin)) response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Vary", "Origin");
    }

    void Answer(const httplib::Request& request, httplib::Response& response) const {
        // No byte of the application may reach the engine's disk cache.
        response.set_header("Cache-Control", "no-store");
        const std::string host = HostName(request.get_header_value("Host"));
        if (host != kAppHost && host != kServerHost) {
            response.status = 404;
            return;
        }
        AllowAppOrigin(request, response);
        if (!CarriesSecret(request)) {
            response.status = 403;
            return;
        }
        ResourceResponse answer = host == kAppHost
                                      ? TResourceServer(*content.store, content.appFolder)
                                            .WebResourceRequested("file:///" + request.target.substr(1))
                                      : TResourceServer::ServeFolderFile(content.appFolder, request.target);
        if (!answer.Answered()) {
            response.status = 404;
            return;
        }
        if (answer.status != 200) {
            response.status = answer.status;
            return;
        }
        // The status is left to the library: 206 when a range was asked for.
        constexpr std::string_view kPrefix = "Content-Type: ";
        const std::string type = answer.header.substr(std::min(answer.header.size(), kPrefix.size()));
        const std::size_t size = answer.bodyStream ? answer.bodyStreamSize : answer.body.size();
        if (size == 0) return response.set_content("", type);
        response.set_header("Accept-Ranges", "bytes");
        response.set_content_provider(size, type, BodyProvider(answer));
    }

    // Preflights carry no content: they are answered without the secret,
    // and only for the application's own origins.
    void AnswerPreflight(const httplib::Request& request, httplib::Response& response) const {
        response.set_header("Cache-Control", "no-store");
        const std::string origin = request.get_header_value("Origin");
        if (origin.empty() || !IsAppOrigin(origin)) {
            response.status = 403;
            return;
        }
        response.status = 204;
        response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Access-Control-Allow-Methods", "GET, HEAD");
        if (request.has_header("Access-Control-Request-Headers"))
            response.set_header("Access-Control-Allow-Headers",
                                request.get_header_value("Access-Control-Request-Headers"));
        response.set_header("Vary", "Origin");
    }
};

TLoopbackServer::TLoopbackServer() : FImpl(std::make_unique<Impl>()) {
    FImpl->server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    FImpl->server.set_keep_alive_max_count(1000);
    // Headers and body leave in separate writes: without this, the second
    // waits for the engine's delayed acknowledgement of the first.
    FImpl->server.set_tcp_nodelay(true);
    FImpl->port = FImpl->server.bind_to_any_port("127.0.0.1");
    if (FImpl->port <= 0) throw THostError("Cannot listen on the loopback interface");
}

TLoopbackServer::~TLoopbackServer() {
    if (FImpl->thread.joinable()) {
        // stop() does nothing before the listening loop runs: wait for it.
        while (!FImpl->server.is_running() && !FImpl->listenReturned) std::this_thread::yield();
        FImpl->server.stop();
        FImpl->thread.join();
    }
}

int TLoopbackServer::Port() const { return FImpl->port; }

const std::string& TLoopbackServer::Secret() const { return FImpl->secret; }

void TLoopbackServer::Serve(ServedContent content) {
    Impl& impl = *FImpl;
    impl.content = std::move(content);
    impl.server.Get(".*", [&impl](const httplib::Request& rq, httplib::Response& rs) { impl.Answer(rq, rs); });
    impl.server.Options(".*",
                        [&impl](const httplib::Request& rq, httplib::Response& rs) { impl.AnswerPreflight(rq, rs); });
    impl.thread = std::thread([&impl] {
        impl.server.listen_after_bind();
        impl.listenReturned = true;
    });
    DebugOutput::Write("Serving the application on 127.0.0.1:" + std::to_string(impl.port));
}

} // namespace tessaloom
