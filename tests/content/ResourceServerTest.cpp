#include "content/ResourceServer.h"

#include "common/DebugOutput.h"
#include "content/MemoryFileStore.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace tessaloom {
namespace {
namespace fs = std::filesystem;

using test::ContainsInOrder;
using test::TempDir;
using test::WriteFile;

// Sixteen bytes: the PNG signature, then the first chunk's length and type. They give the
// image/png header and the "(16 bytes)" count in the served line, and the embedded NULs check that
// bodies are compared byte for byte.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

class ResourceServerTest : public testing::Test {
protected:
    void SetUp() override {
        // "my%20page.html" and "my page.html" hold different bodies, so a response shows which
        // name a lookup reached; "images" has no extension at all.
        const fs::path exe = FDir / "app.exe";
        WriteFile(exe,
                  test::BuildPackagedPe({{"index.html", "<html>home</html>", true},
                                         {"css/site.css", "body{}", true},
                                         {"img/a.png", kPng, false},
                                         {"images", "a name without extension", true},
                                         {"my%20page.html", "<p>stored with the escape</p>", true},
                                         {"my page.html", "<p>stored with the blank</p>", true},
                                         {"donn\xC3\xA9"
                                          "es.json",
                                          "{}", true},
                                         {"subs/movie.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n", true}}));
        // The sink is cleared after loading so the load messages do not mix with the lines the
        // requests are checked for.
        FStore.LoadZipFromExeFile(exe);
        FLines.Clear();
    }

    TempDir FDir;
    // Members are built in declaration order: FDir exists before the store and server take its
    // path, and FStore exists before FServer keeps a reference to it.
    TMemoryFileStore FStore{"id", FDir.Path(), nullptr};
    TResourceServer FServer{FStore, FDir.Path()};
    ScopedDebugSink FLines;
};

TEST_F(ResourceServerTest, ServesStoreFilesWithTheirContentType) {
    // Each case gives the address, debug lines that must appear in this order, the exact header
    // and the body. Worked paths: "?v=3" is stripped before lookup; "index.html/img/a.png" becomes
    // "img/a.png"; "IMG/A.PNG" finds "img/a.png" but the log keeps the requested spelling;
    // "images/" loses its slash; "my%2520page.html" misses as written and decodes once to
    // "my%20page.html", the entry stored with the escape; "donn%C3%A9es.json" decodes to the UTF-8
    // name.
    const struct {
        std::string uri;
        std::vector<std::string> lines; // in this order, among others
        std::string header;
        std::string body;
    } cases[] = {
        {"file:///index.html",
         {"=== WebResourceRequested EVENT FIRED! ===", "Intercepting URI: file:///index.html",
          "Extracted filename: index.html (Original: file:///index.html)",
          "SUCCESS: Served text file index.html (17 bytes)"},
         "Content-Type: text/html; charset=utf-8",
         "<html>home</html>"},
        {"file:///css/site.css?v=3",
         {"Removing query parameters from: css/site.css?v=3",
          "Extracted filename: css/site.css (Original: file:///css/site.css?v=3)"},
         "Content-Type: text/css; charset=utf-8",
         "body{}"},
        {"file:///index.html/img/a.png",
         {"Fixed relative URL resolution: file:///index.html/img/a.png -> img/a.png",
          "Extracted filename: img/a.png (Original: file:///index.html/img/a.png)",
          "SUCCESS: Served binary file img/a.png (16 bytes)"},
         "Content-Type: image/png",
         kPng},
        {"file:///IMG/A.PNG", {"SUCCESS: Served binary file IMG/A.PNG (16 bytes)"}, "Content-Type: image/png", kPng},
        {"file:///images/",
         {"Extracted filename: images (Original: file:///images/)"},
         "Content-Type: text/plain; charset=utf-8",
         "a name without extension"},
        // Store names are looked up as written first, then percent-decoded
        // (the engine asks for "my%20page.html" when the page names "my page.html").
        {"file:///my%20page.html",
         {"SUCCESS: Served text file my%20page.html (29 bytes)"},
         "Content-Type: text/html; charset=utf-8",
         "<p>stored with the escape</p>"},
        {"file:///my%2520page.html",
         {"SUCCESS: Served text file my%2520page.html (29 bytes)"},
         "Content-Type: text/html; charset=utf-8",
         "<p>stored with the escape</p>"},
        {"file:///donn%C3%A9es.json",
         {"SUCCESS: Served text file donn%C3%A9es.json (2 bytes)"},
         "Content-Type: application/json; charset=utf-8",
         "{}"},
        {"file:///subs/movie.srt",
         {},
         "Content-Type: application/x-subrip",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n"},
    };
    for (const auto& c : cases) {
        // Cleared per case so ContainsInOrder only sees the lines of this request.
        FLines.Clear();
        const ResourceResponse response = FServer.WebResourceRequested(c.uri);
        EXPECT_EQ(response.status, 200) << c.uri;
        EXPECT_EQ(response.reason, "OK");
        EXPECT_EQ(response.header, c.header) << c.uri;
        // view() compares the whole byte range, so the NULs inside kPng are checked too.
        EXPECT_EQ(response.body.view(), c.body) << c.uri;
        // A store hit is answered with an in-memory body; no stream is opened.
        EXPECT_EQ(response.bodyStream, nullptr);
        EXPECT_TRUE(ContainsInOrder(FLines.Lines(), c.lines)) << c.uri;
    }
}

// Pointer equality shows that the served body refers to the store's own bytes instead of a copy of
// them.
TEST_F(ResourceServerTest, ServedBodySharesTheStoreBuffer) {
    const ResourceResponse response = FServer.WebResourceRequested("file:///img/a.png");
    const auto stored = FStore.GetMemoryFileStream("img/a.png");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(response.body.data(), stored->data());
}

TEST_F(ResourceServerTest, UnknownAndForeignRequests) {
    const ResourceResponse foreign = FServer.WebResourceRequested("https://example.com/index.html");
    EXPECT_FALSE(foreign.Answered());
    EXPECT_EQ(FLines.Lines(), (std::vector<std::string>{"=== WebResourceRequested EVENT FIRED! ===",
                                                        "Intercepting URI: https://example.com/index.html",
                                                        "IGNORED: Non-file request: https://example.com/index.html"}));

    for (const std::string uri : {"file:///missing.js", "file:///"}) {
        FLines.Clear();
        const ResourceResponse response = FServer.WebResourceRequested(uri);
        EXPECT_EQ(response.status, 404) << uri;
        EXPECT_EQ(response.reason, "Not Found");
        EXPECT_EQ(response.header, "");
        EXPECT_TRUE(response.body.empty());
        EXPECT_EQ(response.bodyStream, nullptr);
        EXPECT_EQ(FLines.Lines().back(), "ERROR: File not found in memory: " + std::string(uri.substr(8))) << uri;
    }
}

// Names missing from the store are looked up in the folder given to the server, not in the current
// directory. Binary files come back as a stream with its size. Text files come back as an
// in-memory UTF-8 body: the byte-order mark of notes.txt is dropped, and the UTF-16 little-endian
// wide.txt becomes "hi".
TEST_F(ResourceServerTest, FallsBackToFilesRelativeToTheApplicationFolder) {
    // A 12-byte video header followed by 600 filler bytes, 612 in all, so the streamed size and
    // content can both be checked.
    const std::string binary = std::string(
                                   "\x00\x00\x00\x18"
                                   "ftypmp42",
                                   12) +
                               std::string(600, 'v');
    WriteFile(FDir / "clip.mp4", binary);
    WriteFile(FDir / "notes.txt",
              "\xEF\xBB\xBF"
              "caf\xC3\xA9");
    WriteFile(FDir / "wide.txt", std::string("\xFF\xFEh\0i\0", 6));
    WriteFile(FDir / "disk only.html", "<p>from disk</p>");
    // The name on disk really contains "?x=1": the folder lookup keeps the query, and the type,
    // read from "md?x=1", falls back to plain text.
    WriteFile(FDir / "docs" / "read.md?x=1", "# title");
    // Started from another folder, a file of the same name there is not served.
    TempDir elsewhere;
    WriteFile(elsewhere / "planted.html", "<p>not ours</p>");
    // With the working directory in the other folder, a lookup relative to it would find
    // planted.html; the 404 at the end shows that it is not used.
    const test::CurrentDirGuard cwd(elsewhere.Path());

    const struct {
        std::string uri;
        std::string header;
        std::string body; // for a text file
        bool streamed;
    } cases[] = {
        {"file:///clip.mp4", "Content-Type: video/mp4", binary, true},
        {"file:///notes.txt", "Content-Type: text/plain; charset=utf-8", "caf\xC3\xA9", false},
        {"file:///wide.txt", "Content-Type: text/plain; charset=utf-8", "hi", false},
        {"file:///disk%20only.html", "Content-Type: text/html; charset=utf-8", "<p>from disk</p>",
         false}, // decoded for the disk
        // The header is taken from the whole address, query and all.
        {"file:///docs/read.md?x=1", "Content-Type: text/plain; charset=utf-8", "# title", false},
        {"file:////" + (FDir / "notes.txt").string().substr(1), "Content-Type: text/plain; charset=utf-8",
         "caf\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        ResourceResponse response = FServer.WebResourceRequested(c.uri);
        EXPECT_EQ(response.status, 200) << c.uri;
        EXPECT_EQ(response.header, c.header) << c.uri;
        // Streamed answers leave body empty and report the file's size in bodyStreamSize.
        if (c.streamed) {
            ASSERT_NE(response.bodyStream, nullptr) << c.uri;
            EXPECT_TRUE(response.body.empty());
            EXPECT_EQ(response.bodyStreamSize, c.body.size());
            // Reads the stream to its end, so a short or long stream fails the comparison.
            const std::string streamed(std::istreambuf_iterator<char>(*response.bodyStream),
                                       std::istreambuf_iterator<char>{});
            EXPECT_EQ(streamed, c.body) << c.uri;
        } else {
            EXPECT_EQ(response.bodyStream, nullptr) << c.uri;
            EXPECT_EQ(response.body.view(), c.body) << c.uri;
        }
    }
    // A NUL would cut the opened name short of the name the type comes from.
    for (const std::string uri : {"file:///planted.html", "file:///notes.txt%00.html"})
        EXPECT_EQ(FServer.WebResourceRequested(uri).status, 404) << uri;
}

// ServeFolderFile takes a URL path, drops query and fragment, percent-decodes it and serves only
// files that end up inside the folder. "/data/../page.html" stays inside and is served. Climbing
// out with "..", with encoded slashes, dots or backslashes, or through the "up" link is answered
// with 404, as are a directory and an embedded NUL.
TEST(ResourceServerFolderTest, ServesOnlyFilesInsideTheFolder) {
    TempDir top;
    WriteFile(top / "secret.txt", "outside");
    WriteFile(top / "app" / "data" / "a b.json", "{\"a\":1}");
    WriteFile(top / "app" / "page.html", "<p>inside</p>");
    // A link inside the folder to its parent, so a path that looks inside can still reach
    // secret.txt.
    std::filesystem::create_directory_symlink(top.Path(), top / "app" / "up");
    const std::filesystem::path folder = top / "app";

    const struct {
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"/page.html", 200, "<p>inside</p>"},
        {"/data/a%20b.json?x=1#top", 200, "{\"a\":1}"},
        {"/data/../page.html", 200, "<p>inside</p>"},
        {"/missing.html", 404, ""},
        {"/data", 404, ""},
        {"/../secret.txt", 404, ""},
        {"/..%2F..%2Fsecret.txt", 404, ""},
        {"/%2e%2e/secret.txt", 404, ""},
        {"/..%5Csecret.txt", 404, ""},
        {"/up/secret.txt", 404, ""}, // a link out of the folder
        {"/page.html%00.txt", 404, ""},
    };
    for (const auto& c : cases) {
        ResourceResponse response = TResourceServer::ServeFolderFile(folder, c.path);
        EXPECT_EQ(response.status, c.status) << c.path;
        // Refused cases have no stream to read.
        if (c.status != 200) continue;
        ASSERT_NE(response.bodyStream, nullptr) << c.path;
        const std::string body(std::istreambuf_iterator<char>(*response.bodyStream), std::istreambuf_iterator<char>{});
        EXPECT_EQ(body, c.body) << c.path;
    }
    // Files from the folder take their type from the extension, like store entries.
    EXPECT_EQ(TResourceServer::ServeFolderFile(folder, "/data/a%20b.json").header,
              "Content-Type: application/json; charset=utf-8");
}

// The extension is the text after the last dot, lower-cased, and it counts only when that dot
// comes after the last "\" and ":". "c:file.css" is CSS, "c.css:stream" has no extension, and an
// extension missing from the table, such as "gz", gives plain text.
TEST(ResourceServerContentTypeTest, HeaderFollowsTheLowerCasedExtension) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"app.js", "application/javascript; charset=utf-8"},
        {"data.JSON", "application/json; charset=utf-8"},
        {"font.woff2", "font/woff2"},
        {"icon.svg", "image/svg+xml"},
        {"photo.JPEG", "image/jpeg"},
        {"sound.mp3", "audio/mpeg"},
        {"module.wasm", "application/wasm"},
        {"archive.tar.gz", "text/plain; charset=utf-8"},
        {"folder.d\\README", "text/plain; charset=utf-8"}, // a dot before the last "\" is no extension
        {"c:file.css", "text/css; charset=utf-8"},
        {"c.css:stream", "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TResourceServer::GetContentType(c.name), std::string("Content-Type: ") + c.type) << c.name;
}

} // namespace
} // namespace tessaloom
