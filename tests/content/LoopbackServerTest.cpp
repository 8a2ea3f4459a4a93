// The loopback server answered by a plain HTTP client, as the engine (or
// anyone else on the machine) would ask it.

#include "content/LoopbackServer.h"

#include "content/MemoryFileStore.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

namespace tessaloom {
namespace {

using test::TempDir;
using test::WriteFile;

// SetUp packs three entries into a fixture executable, puts one file beside it in the folder and
// one just outside, loads the executable's zip into a memory store and serves the store and the
// folder with two allowed origins.
class LoopbackServerTest : public testing::Test {
protected:
    void SetUp() override {
        // Over 3 MiB in a pattern that repeats every 251 bytes, so a shifted range or a truncated
        // body compares unequal.
        FBig.resize(3 * 1024 * 1024 + 17);
        for (std::size_t i = 0; i < FBig.size(); ++i) FBig[i] = static_cast<char>(i * 7 % 251);
        WriteFile(FDir / "Fixture.exe", test::BuildPackagedPe({{"index.html", "<p>home</p>", true},
                                                               {"my page.html", "<p>blank</p>", true},
                                                               {"big.bin", FBig, false}}));
        WriteFile(FDir / "beside.json", "{\"disk\":true}");
        // Named after the temporary folder and placed next to it, so a path climbing one level out
        // of the folder would reach it.
        WriteFile(FDir.Path().parent_path() / (FDir.Path().filename().string() + "-secret.txt"), "outside");
        auto store = std::make_shared<TMemoryFileStore>("id", FDir.Path(), nullptr);
        store->LoadZipFromExeFile(FDir / "Fixture.exe");
        FServer.Serve({store, FDir.Path(), {"http://app.localhost", "http://web.server.localhost"}});
    }
    // The sibling file lies outside the temporary folder and is removed here; the error_code form
    // keeps a missing file from throwing.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(FDir.Path().parent_path() / (FDir.Path().filename().string() + "-secret.txt"), ec);
    }

    // Host picks the virtual host that answers; the secret header is added unless secret is false.
    httplib::Result Get(const std::string& host, const std::string& path, httplib::Headers headers = {},
                        bool secret = true) {
        headers.emplace("Host", host);
        if (secret) headers.emplace(std::string(kSecretHeader), FServer.Secret());
        return FClient.Get(path.c_str(), headers);
    }

    TempDir FDir;
    std::string FBig;
    TLoopbackServer FServer;
    // Built before SetUp runs Serve, so the server has its port from construction; declaration
    // order puts FServer first.
    httplib::Client FClient{"127.0.0.1", FServer.Port()};
};

TEST_F(LoopbackServerTest, AnswersOnlyRequestsCarryingTheSecret) {
    EXPECT_GE(FServer.Secret().size(), 32u) << "at least 128 bits";
    auto plain = Get("app.localhost", "/index.html", {}, false);
    ASSERT_TRUE(plain);
    // Without the secret the answer is 403 with an empty body.
    EXPECT_EQ(plain->status, 403);
    EXPECT_EQ(plain->body, "");
    // A wrong secret of the right length is refused the same way.
    auto wrong = Get("app.localhost", "/index.html",
                     {{std::string(kSecretHeader), std::string(FServer.Secret().size(), '0')}}, false);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    // The right secret on a host the server does not serve gives 404.
    auto otherHost = Get("127.0.0.1", "/index.html");
    ASSERT_TRUE(otherHost);
    EXPECT_EQ(otherHost->status, 404);
}

TEST_F(LoopbackServerTest, ServesTheStoreAndTheApplicationFolderWithRealStatuses) {
    // Host matches case-insensitively and without its port, the query is dropped and %20 is
    // decoded; app.localhost falls back to the folder when the store lacks a path, while
    // web.server.localhost serves only the folder.
    const struct {
        const char* host;
        const char* path;
        int status;
        const char* type;
        std::string body;
    } cases[] = {
        {"app.localhost", "/index.html", 200, "text/html; charset=utf-8", "<p>home</p>"},
        {"App.Localhost:80", "/index.html?v=1", 200, "text/html; charset=utf-8", "<p>home</p>"},
        {"app.localhost", "/my%20page.html", 200, "text/html; charset=utf-8", "<p>blank</p>"},
        {"app.localhost", "/beside.json", 200, "application/json; charset=utf-8", "{\"disk\":true}"}, // disk fallback
        {"app.localhost", "/missing.js", 404, "", ""},
        {"web.server.localhost", "/beside.json", 200, "application/json; charset=utf-8", "{\"disk\":true}"},
        {"web.server.localhost", "/index.html", 404, "", ""}, // the folder, not the store
        {"web.server.localhost", "/..%2F", 404, "", ""},
    };
    for (const auto& c : cases) {
        auto response = Get(c.host, c.path);
        ASSERT_TRUE(response) << c.path;
        EXPECT_EQ(response->status, c.status) << c.host << c.path;
        EXPECT_EQ(response->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(response->body, c.body) << c.path;
        // Every answer, 404s included, forbids caching.
        EXPECT_EQ(response->get_header_value("Cache-Control"), "no-store") << c.path;
    }
    // An encoded slash climbing out of the folder to the sibling file gives 404, not the file.
    const std::string outside = "/..%2F" + FDir.Path().filename().string() + "-secret.txt";
    auto climbed = Get("web.server.localhost", outside);
    ASSERT_TRUE(climbed);
    EXPECT_EQ(climbed->status, 404);
}

TEST_F(LoopbackServerTest, LargeEntriesWithRangesAndHead) {
    // Compression is offered, yet the reply must carry no Content-Encoding.
    auto whole = Get("app.localhost", "/big.bin", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Encoding"), "") << "served as stored";
    // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing the 3 MiB body.
    EXPECT_TRUE(whole->body == FBig);

    // Range ends are inclusive, so 1000000 to 1000009 is 10 bytes, and Content-Range gives the
    // full length after the slash.
    auto range = Get("app.localhost", "/big.bin", {{"Range", "bytes=1000000-1000009"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->body, FBig.substr(1000000, 10));
    EXPECT_EQ(range->get_header_value("Content-Range"), "bytes 1000000-1000009/" + std::to_string(FBig.size()));

    // HEAD reports the full length with no body.
    auto head = FClient.Head("/big.bin", {{"Host", "app.localhost"}, {std::string(kSecretHeader), FServer.Secret()}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(FBig.size()));
    EXPECT_EQ(head->body, "");
}

TEST_F(LoopbackServerTest, OtherApplicationOriginsMayReadAcrossOrigins) {
    auto fromServerOrigin = Get("app.localhost", "/index.html", {{"Origin", "http://web.server.localhost"}});
    ASSERT_TRUE(fromServerOrigin);
    // An allowed origin is echoed back; any other gets no such header, so a browser withholds the
    // body.
    EXPECT_EQ(fromServerOrigin->get_header_value("Access-Control-Allow-Origin"), "http://web.server.localhost");
    auto fromElsewhere = Get("app.localhost", "/index.html", {{"Origin", "http://example.com"}});
    ASSERT_TRUE(fromElsewhere);
    EXPECT_FALSE(fromElsewhere->has_header("Access-Control-Allow-Origin"));

    // The preflight carries no secret, as a browser's preflight does not; it gets 204 for an
    // allowed origin, echoing the requested header, and 403 otherwise.
    const httplib::Headers preflight{{"Host", "web.server.localhost"},
                                     {"Access-Control-Request-Method", "GET"},
                                     {"Access-Control-Request-Headers", "x-tessaloom-key"}};
    httplib::Headers fromApp = preflight;
    fromApp.emplace("Origin", "http://app.localhost");
    auto allowed = FClient.Options("/beside.json", fromApp);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 204);
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "http://app.localhost");
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Headers"), "x-tessaloom-key");
    httplib::Headers fromOther = preflight;
    fromOther.emplace("Origin", "http://example.com");
    auto refused = FClient.Options("/beside.json", fromOther);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
}

} // namespace
} // namespace tessaloom
