/*
 * Checks TDownloadApi's four request types: download writes base64 data from the page into a file,
 * downloadFromUrl saves an HTTP body to a path, fetchToBase64 returns a body as base64, and
 * downloadBatch fetches a list of URLs one at a time with progress calls. A LoopbackHttpServer
 * serves fixed routes and records each request path, so tests can tell whether a fetch happened.
 * ScriptedDialogs answers the folder and overwrite questions from its fields. FHost collects
 * scripts and is given for two constructor parameters; its RunPosted calls drain work the API
 * posts. Later tests cover transfers queued behind the dispatcher, cancellation on destruction,
 * and HttpGet's redirect and cancel rules.
 */
#include "bridge/DownloadApi.h"

#include "bridge/BridgeError.h"
#include "bridge/Dispatcher.h"
#include "bridge/HttpGet.h"
#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "common/Text.h"
#include "support/Fixtures.h"
#include "support/LoopbackHttpServer.h"

#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::HttpRoute;
using test::LoopbackHttpServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::RecordingHost;

// Answers the dialogs from a script and records what was asked.
class ScriptedDialogs : public IUserDialogs {
public:
    // An empty FFolder answers the folder dialog as cancelled. Every question is recorded in
    // FAsked, so tests can check which dialogs appeared and with what path.
    std::optional<std::string> SelectFolder() override {
        FAsked.push_back("folder");
        return FFolder;
    }
    bool ConfirmOverwrite(const std::string& path) override {
        FAsked.push_back("overwrite " + path);
        return FOverwrite;
    }

    std::optional<std::string> FFolder;
    bool FOverwrite = false;
    std::vector<std::string> FAsked;
};

// Sixteen bytes long, which is the "size: 16" in the successful replies.
const std::string kHello = "Hello, loopback!";

// Several megabytes that are not one repeated byte.
std::string LargeBody() {
    // 5 * 1024 * 1024 + 7 = 5242887 bytes.
    std::string body(5 * 1024 * 1024 + 7, '\0');
    // Adding i / 4096 shifts the byte pattern every 4096 bytes, so the content does not simply
    // repeat every 256 bytes.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return body;
}

std::string OneLineBase64(std::string_view bytes) {
    // Any CR and LF the encoder inserts are removed, because the replies carry base64 on one line.
    std::string text = Base64Encode(bytes);
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

std::string AllBytes() {
    // All 256 byte values, NUL included, so that a round trip shows no byte is altered or dropped.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::map<std::string, HttpRoute> Routes() {
    std::map<std::string, HttpRoute> routes;
    // /moved redirects to /hello. /stall sends nothing, for time-outs. /cut closes partway through
    // a 200000-byte body. /empty has no Content-Type, which shows up as contentType "".
    routes["/hello"] = {200, "OK", {{"Content-Type", "text/plain; charset=utf-8"}}, kHello};
    routes["/bytes"] = {200, "OK", {{"Content-Type", "application/octet-stream"}}, AllBytes()};
    routes["/empty"] = {200, "OK", {}, ""};
    routes["/missing"] = {404, "Not Found", {{"Content-Type", "text/plain"}}, "no such thing"};
    routes["/moved"] = {302, "Found", {{"Location", "/hello"}}, "go elsewhere"};
    routes["/stall"] = {200, "OK", {}, "", HttpRoute::Kind::Stall};
    routes["/large"] = {200, "OK", {{"Content-Type", "application/octet-stream"}}, LargeBody()};
    routes["/cut"] = {200, "OK", {}, std::string(200000, 'x'), HttpRoute::Kind::CloseMidBody};
    return routes;
}

class DownloadApiTest : public testing::Test {
protected:
    std::vector<std::string> Send(const std::string& json) { return FHost.Send(FApi, json); }
    // Same one-reply check as in the directory tests; on no reply it returns an empty string, so
    // the comparison fails.
    std::string Reply(const std::string& json) {
        const std::vector<std::string> scripts = Send(json);
        EXPECT_EQ(scripts.size(), 1u) << json;
        return scripts.empty() ? std::string() : scripts.back();
    }
    std::string Path(const std::string& relative) const { return (FDir / relative).string(); }
    // Until the server has been asked for `path`.
    bool WaitForRequest(const std::string& path) const {
        // Polls every 10 ms, up to 6000 times, which is about a minute.
        for (int i = 0; i < 6000; ++i) {
            const std::vector<std::string> requests = FServer.Requests();
            if (std::find(requests.begin(), requests.end(), path) != requests.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Everything in the folder tree, so that left-over temporary files show.
    std::vector<std::string> FilesUnder(const fs::path& folder) const {
        std::vector<std::string> names;
        // Folders are skipped, so folders created on the way do not count; only files left behind
        // do.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir FDir;
    TempDir FAppDir;
    RecordingHost FHost;
    ScriptedDialogs FDialogs;
    // FAppDir, given with a trailing "/", is where a bare file name from downloadFromUrl is
    // placed.
    TDownloadApi FApi{FHost, FHost, FDialogs, FAppDir.Path().string() + "/"};
    LoopbackHttpServer FServer{Routes()};
};

// ---- web.files.download ----

TEST_F(DownloadApiTest, DownloadWritesDecodedBytesToTheGivenFolder) {
    // Every byte value survives the decode and the write. Missing folders new/sub are created, and
    // no dialog is shown when a path is given.
    const std::string bytes = AllBytes();
    EXPECT_EQ(Reply(R"({"type":"web.files.download","callbackId":"cb","data":")" + OneLineBase64(bytes) +
                    R"(","filename":"out.bin","path":")" + Path("new/sub") + R"("})"),
              "window.cb({success: true, path: \"" + Path("new/sub/out.bin") + "\"});");
    EXPECT_EQ(ReadFile(FDir / "new/sub/out.bin"), bytes);
    EXPECT_TRUE(FDialogs.FAsked.empty());

    // Backslashes separate folders; a rooted file name stands alone.
    EXPECT_EQ(Reply(R"({"type":"web.files.download","callbackId":"cb","data":"YQ==","filename":"a\\b.txt","path":")" +
                    Path("win") + R"("})"),
              "window.cb({success: true, path: \"" + Path("win/a/b.txt") + "\"});");
    // A rooted filename is used as is, and the path member, "/ignored" here, plays no part.
    EXPECT_EQ(Reply(R"({"type":"web.files.download","callbackId":"cb","data":"YQ==","filename":")" + Path("abs.txt") +
                    R"(","path":"/ignored"})"),
              "window.cb({success: true, path: \"" + Path("abs.txt") + "\"});");
    EXPECT_EQ(ReadFile(FDir / "abs.txt"), "a");
}

// With no path member the folder dialog is shown, and with an empty path it is shown too. A
// cancelled dialog fails the request, and the file is not written.
TEST_F(DownloadApiTest, DownloadAsksForAFolderWhenNoneIsGiven) {
    FDialogs.FFolder = FDir.Path().string();
    // Without a filename member the file is download.bin.
    EXPECT_EQ(Reply(R"({"type":"web.files.download","callbackId":"cb","data":"aGk="})"),
              "window.cb({success: true, path: \"" + Path("download.bin") + "\"});");
    EXPECT_EQ(ReadFile(FDir / "download.bin"), "hi");

    FDialogs.FFolder.reset();
    EXPECT_EQ(Reply(R"({"type":"web.files.download","callbackId":"cb","data":"aGk=","filename":"x.bin","path":""})"),
              R"(window.cb({success: false, error: "Download cancelled by user"});)");
    EXPECT_EQ(FDialogs.FAsked, (std::vector<std::string>{"folder", "folder"}));
}

// An existing file brings up the overwrite question with its full path. Answering no keeps the old
// contents; answering yes replaces them. An overwrite member of "TRUE" replaces the file without
// asking. The final listing shows that no temporary file is left behind.
TEST_F(DownloadApiTest, DownloadOntoAnExistingFileAsksUnlessOverwriteIsSet) {
    const std::string target = Path("file.txt");
    WriteFile(target, "original");
    const std::string request =
        R"({"type":"web.files.download","callbackId":"cb","data":"bmV3","filename":"file.txt","path":")" +
        FDir.Path().string() + "\"";

    FDialogs.FOverwrite = false;
    EXPECT_EQ(Reply(request + "}"), R"(window.cb({success: false, error: "Download cancelled - file exists"});)");
    EXPECT_EQ(ReadFile(target), "original");

    FDialogs.FOverwrite = true;
    EXPECT_EQ(Reply(request + "}"), "window.cb({success: true, path: \"" + target + "\"});");
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(FDialogs.FAsked, (std::vector<std::string>{"overwrite " + target, "overwrite " + target}));

    FDialogs.FAsked.clear();
    WriteFile(target, "original");
    EXPECT_EQ(Reply(request + R"(,"overwrite":"TRUE"})"), "window.cb({success: true, path: \"" + target + "\"});");
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_TRUE(FDialogs.FAsked.empty());
    EXPECT_EQ(FilesUnder(FDir.Path()), (std::vector<std::string>{"file.txt"}));
}

// Each case is refused before anything is written. Base64 positions count from zero: in "YWJj!A=="
// the "!" is at 4, and a "data:" prefix fails on its ":" at position 4. A non-string overwrite
// value repeats as empty text.
TEST_F(DownloadApiTest, DownloadRefusesBadInputWithoutWritingAnything) {
    const std::string folder = FDir.Path().string();
    const struct {
        std::string members;
        std::string error;
    } cases[] = {
        {R"("data":"","filename":"f")", "Missing required parameters"},
        {R"("data":"YQ==","filename":"")", "Missing required parameters"},
        {R"("filename":"f")", "Missing required parameters"},
        {R"("data":"YWJj!A==","filename":"f")", "Invalid base64 data: invalid character at position 4"},
        {R"("data":"YWJ","filename":"f")", "Invalid base64 data: the length (3) is not a multiple of 4"},
        {R"("data":"Y===","filename":"f")", "Invalid base64 data: unexpected \"=\" at position 1"},
        {R"("data":"YQ==YQ==","filename":"f")", "Invalid base64 data: data after the \"=\" padding at position 4"},
        {R"("data":"data:text/plain;base64,YQ==","filename":"f")",
         "Invalid base64 data: invalid character at position 4"},
        {R"("data":"YQ==","filename":"f","overwrite":"maybe")", "Member \"overwrite\" is not a valid boolean: maybe"},
        {R"("data":"YQ==","filename":"f","overwrite":[true])", "Member \"overwrite\" is not a valid boolean: "},
    };
    for (const auto& c : cases) {
        const std::string request =
            R"({"type":"web.files.download","callbackId":"cb","path":")" + folder + "\"," + c.members + "}";
        // Some messages hold double quotes, so the expected reply escapes them as the bridge does.
        std::string expected = "window.cb({success: false, error: \"" + EscapeScriptString(c.error) + "\"});";
        EXPECT_EQ(Reply(request), expected) << c.members;
    }
    EXPECT_TRUE(FilesUnder(FDir.Path()).empty());
    // A callback name that is not text gets no answer at all.
    EXPECT_TRUE(Send(R"({"type":"web.files.download","callbackId":{"x":1},"data":"YQ=="})").empty());
}

TEST(DownloadBase64Test, DecodesWhatTheEncoderWritesIncludingLineBreaks) {
    // Empty, one and two bytes cover both padding lengths as well as no data; the large body
    // covers an encoding that spans many lines.
    for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"), AllBytes(), LargeBody()})
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << bytes.size();
}

// ---- web.files.downloadFromUrl ----

std::string FromUrl(const std::string& url, const std::string& filePath, const std::string& extra = {}) {
    // extra is pasted in before the closing brace and must start with its own comma.
    return R"({"type":"web.files.downloadFromUrl","callbackId":"cb","url":")" + url + R"(","filePath":")" + filePath +
           "\"" + extra + "}";
}

// The reply gives the path, the byte count and the Content-Type. The redirect from /moved is
// followed to /hello. A timeout written as the string "10000" is accepted. Afterwards only the
// four requested files exist.
TEST_F(DownloadApiTest, DownloadFromUrlWritesTheBodyAndFollowsRedirects) {
    EXPECT_EQ(Reply(FromUrl(FServer.Url("/hello"), Path("a/hello.txt"))),
              "window.cb({success: true, filePath: \"" + Path("a/hello.txt") +
                  "\", size: 16, contentType: \"text/plain; charset=utf-8\"});");
    EXPECT_EQ(ReadFile(FDir / "a/hello.txt"), kHello);

    EXPECT_EQ(Reply(FromUrl(FServer.Url("/moved"), Path("moved.txt"))),
              "window.cb({success: true, filePath: \"" + Path("moved.txt") +
                  "\", size: 16, contentType: \"text/plain; charset=utf-8\"});");
    EXPECT_EQ(ReadFile(FDir / "moved.txt"), kHello);

    EXPECT_EQ(Reply(FromUrl(FServer.Url("/empty"), Path("empty.txt"))),
              "window.cb({success: true, filePath: \"" + Path("empty.txt") + "\", size: 0, contentType: \"\"});");
    EXPECT_EQ(ReadFile(FDir / "empty.txt"), "");

    EXPECT_EQ(Reply(FromUrl(FServer.Url("/large"), Path("large.bin"), R"(,"timeout":"10000")")),
              "window.cb({success: true, filePath: \"" + Path("large.bin") +
                  "\", size: " + std::to_string(LargeBody().size()) + ", contentType: \"application/octet-stream\"});");
    EXPECT_TRUE(ReadFile(FDir / "large.bin") == LargeBody());
    EXPECT_EQ(FilesUnder(FDir.Path()),
              (std::vector<std::string>{"a/hello.txt", "empty.txt", "large.bin", "moved.txt"}));
}

TEST_F(DownloadApiTest, DownloadFromUrlFailuresLeaveNoFile) {
    // UnusedLoopbackPort gives a port with no listener, so the connection is refused.
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/x";
    const struct {
        std::string url;
        std::string extra;
        std::string errorStart;
    } cases[] = {
        {FServer.Url("/missing"), "", "HTTP 404: Not Found"},
        {FServer.Url("/stall"), R"(,"timeout":300)", "Operation timed out"},
        {FServer.Url("/cut"), "", "transfer closed"},
        {unreachable, R"(,"timeout":2000)", "Failed to connect"},
        {"ftp://127.0.0.1/file", "", "Protocol"},
        {"not a url at all", "", "URL using bad/illegal format"},
    };
    for (const auto& c : cases) {
        const std::string reply = Reply(FromUrl(c.url, Path("sub/target.bin"), c.extra));
        const std::string prefix = "window.cb({success: false, error: \"" + c.errorStart;
        EXPECT_TRUE(reply.starts_with(prefix)) << c.url << "\n" << reply;
        // The failure reply must carry some error text.
        EXPECT_NE(reply, "window.cb({success: false, error: \"\"});") << c.url;
    }
    EXPECT_TRUE(FilesUnder(FDir.Path()).empty());
}

// Without overwrite, an existing target is refused before anything is fetched. With overwrite, a
// failed transfer keeps the old contents and a successful one replaces them. No temporary file is
// left beside kept.txt.
TEST_F(DownloadApiTest, DownloadFromUrlOntoAnExistingFile) {
    const std::string target = Path("kept.txt");
    WriteFile(target, "before");
    EXPECT_EQ(Reply(FromUrl(FServer.Url("/hello"), target)),
              R"(window.cb({success: false, error: "File already exists"});)");
    EXPECT_TRUE(FServer.Requests().empty()); // nothing was fetched

    // A failed transfer with overwrite set keeps the old file.
    EXPECT_EQ(Reply(FromUrl(FServer.Url("/missing"), target, R"(,"overwrite":true)")),
              R"(window.cb({success: false, error: "HTTP 404: Not Found"});)");
    EXPECT_EQ(ReadFile(target), "before");

    EXPECT_TRUE(
        Reply(FromUrl(FServer.Url("/hello"), target, R"(,"overwrite":true)")).starts_with("window.cb({success: true"));
    EXPECT_EQ(ReadFile(target), kHello);
    EXPECT_EQ(FilesUnder(FDir.Path()), (std::vector<std::string>{"kept.txt"}));
}

TEST_F(DownloadApiTest, DownloadFromUrlPlacesABareNameInTheApplicationFolder) {
    // A name without a folder goes into the application folder. The reply reports the path as the
    // page sent it.
    EXPECT_TRUE(Reply(FromUrl(FServer.Url("/hello"), "bare.txt"))
                    .starts_with("window.cb({success: true, filePath: \"bare.txt\""));
    EXPECT_EQ(ReadFile(FAppDir / "bare.txt"), kHello);
}

// Bad members are refused before any request reaches the server. A timeout must be an integer that
// fits and is not negative. A url that is an array cannot be read as text.
TEST_F(DownloadApiTest, DownloadFromUrlRejectsBadMembers) {
    const struct {
        std::string request;
        std::string error;
    } cases[] = {
        {FromUrl("", Path("x")), "Missing required parameters"},
        {FromUrl(FServer.Url("/hello"), ""), "Missing required parameters"},
        {FromUrl(FServer.Url("/hello"), Path("x"), R"(,"timeout":"soon")"),
         "Member \"timeout\" is not a valid integer: soon"},
        {FromUrl(FServer.Url("/hello"), Path("x"), R"(,"timeout":99999999999999999999999)"),
         "Member \"timeout\" is not a valid integer: 99999999999999999999999"},
        {FromUrl(FServer.Url("/hello"), Path("x"), R"(,"timeout":-5)"),
         "Member \"timeout\" must be a positive number of milliseconds"},
        {R"({"type":"web.files.downloadFromUrl","callbackId":"cb","url":["http://x"],"filePath":"y"})",
         "Member \"url\" cannot be read as text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reply(c.request), "window.cb({success: false, error: \"" + EscapeScriptString(c.error) + "\"});")
            << c.request;
    EXPECT_TRUE(FServer.Requests().empty());

    // A time-out far beyond any real one is simply generous.
    EXPECT_TRUE(Reply(FromUrl(FServer.Url("/hello"), Path("x"), R"(,"timeout":9000000000000000000)"))
                    .starts_with("window.cb({success: true"));
}

// ---- web.files.fetchToBase64 ----

std::string Fetch(const std::string& url, const std::string& extra = {}) {
    return R"({"type":"web.files.fetchToBase64","callbackId":"cb","url":")" + url + "\"" + extra + "}";
}

TEST_F(DownloadApiTest, FetchToBase64AnswersThroughAGuardedCall) {
    // Replies put the callback call inside an "if (window.cb)" guard with three spaces, passing
    // (base64, null) on success and (null, message) on failure. The hello reply also serves for
    // /moved, since the redirect ends at /hello.
    const std::string hello = "if (window.cb) {   window.cb(\"SGVsbG8sIGxvb3BiYWNrIQ==\", null); }";
    EXPECT_EQ(Reply(Fetch(FServer.Url("/hello"))), hello);
    EXPECT_EQ(Reply(Fetch(FServer.Url("/bytes"))),
              "if (window.cb) {   window.cb(\"" + OneLineBase64(AllBytes()) + "\", null); }");
    EXPECT_EQ(Reply(Fetch(FServer.Url("/empty"))), "if (window.cb) {   window.cb(\"\", null); }");
    EXPECT_EQ(Reply(Fetch(FServer.Url("/moved"))), hello);
    EXPECT_EQ(Reply(Fetch(FServer.Url("/missing"))), R"(if (window.cb) {   window.cb(null, "HTTP 404: Not Found"); })");
    EXPECT_EQ(Reply(Fetch(FServer.Url("/large"))),
              "if (window.cb) {   window.cb(\"" + OneLineBase64(LargeBody()) + "\", null); }");
    // Only the missing address is answered without the guard.
    EXPECT_EQ(Reply(Fetch("")), R"(window.cb(null, "Missing required parameters");)");
}

TEST_F(DownloadApiTest, FetchToBase64ErrorsArriveOnOneLine) {
    // A time-out, a cut transfer, a boolean timeout and a refused connection must each give a
    // guarded failure. Any line breaks the error text might hold must not reach the script, even
    // as escapes.
    for (const std::string& request : {Fetch(FServer.Url("/stall"), R"(,"timeout":300)"), Fetch(FServer.Url("/cut")),
                                       Fetch(FServer.Url("/hello"), R"(,"timeout":true)"),
                                       Fetch("http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()))}) {
        const std::string reply = Reply(request);
        EXPECT_TRUE(reply.starts_with(R"(if (window.cb) {   window.cb(null, ")")) << reply;
        EXPECT_TRUE(reply.ends_with(R"("); })")) << reply;
        EXPECT_EQ(reply.find("\\n"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("\\r"), std::string::npos) << reply;
    }
}

// ---- web.files.downloadBatch ----

std::string Batch(const std::string& downloads, const std::string& extra = {}) {
    // The final reply goes to cb, and progress calls go to prog.
    return R"({"type":"web.files.downloadBatch","callbackId":"cb","progressCallbackId":"prog","downloads":)" +
           downloads + extra + "}";
}

std::string Item(const std::string& url, const std::string& filePath) {
    return R"({"url":")" + url + R"(","filePath":")" + filePath + R"("})";
}

std::string Progress(int completed, int total, const std::string& name, bool success) {
    // Progress calls are guarded by "if (window.prog)" and pass the completed count, the total and
    // an object with the bare file name and the outcome.
    return "if (window.prog) window.prog(" + std::to_string(completed) + ", " + std::to_string(total) +
           ", {filename: \"" + name + "\", success: " + (success ? "true" : "false") + "});";
}

TEST_F(DownloadApiTest, BatchDownloadsInOrderWithProgress) {
    // Four items: a plain fetch, one without a url, a 404 and a redirect. The results list all
    // four in order. The item without a url gets no progress call and is not counted, so progress
    // reaches 3 of 4. Only the two successful files exist afterwards, and /hello shows twice in
    // the server log because the redirect fetches it.
    const std::string downloads = "[" + Item(FServer.Url("/hello"), Path("one.txt")) + "," + R"({"filePath":")" +
                                  Path("nourl.txt") + R"("},)" + Item(FServer.Url("/missing"), Path("two.txt")) + "," +
                                  Item(FServer.Url("/moved"), Path("dir/three.txt")) + "]";
    const std::vector<std::string> scripts = Send(Batch(downloads, R"(,"parallel":10)"));
    const std::string results = R"([{"success":true,"filePath":")" + Path("one.txt") +
                                R"(","size":16,"contentType":"text/plain; charset=utf-8"},)"
                                R"({"success":false,"filePath":")" +
                                Path("nourl.txt") +
                                R"(","error":"Missing url or filePath"},)"
                                R"({"success":false,"filePath":")" +
                                Path("two.txt") +
                                R"(","error":"HTTP 404: Not Found"},)"
                                R"({"success":true,"filePath":")" +
                                Path("dir/three.txt") + R"(","size":16,"contentType":"text/plain; charset=utf-8"}])";
    EXPECT_EQ(scripts, (std::vector<std::string>{Progress(1, 4, "one.txt", true), Progress(2, 4, "two.txt", false),
                                                 Progress(3, 4, "three.txt", true), "window.cb(" + results + ");"}));
    // One after another, in element order, whatever "parallel" says.
    EXPECT_EQ(FServer.Requests(), (std::vector<std::string>{"/hello", "/missing", "/moved", "/hello"}));
    EXPECT_EQ(FilesUnder(FDir.Path()), (std::vector<std::string>{"dir/three.txt", "one.txt"}));
}

TEST_F(DownloadApiTest, BatchStopOnErrorEndsAtTheFirstFailure) {
    // A relative path with folders is taken from the current folder.
    const TempDir current;
    // While the guard lives, relative batch paths resolve against current.
    const test::CurrentDirGuard inCurrent(current.Path());
    WriteFile(Path("exists.txt"), "old");
    const std::string downloads = "[" + Item(FServer.Url("/hello"), "C:\\\\dl\\\\..\\\\one.txt") + "," +
                                  Item(FServer.Url("/hello"), Path("exists.txt")) + "," +
                                  Item(FServer.Url("/hello"), Path("never.txt")) + "]";
    // stopOnError may be the string "true". The second item fails because its file exists and no
    // overwrite was given; that failure gets no progress call, and the third item is never
    // fetched.
    const std::vector<std::string> scripts = Send(Batch(downloads, R"(,"stopOnError":"true")"));
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], Progress(1, 3, "one.txt", true));
    // The page's backslashes come back as it wrote them, JSON-escaped.
    EXPECT_EQ(scripts[1], R"(window.cb([{"success":true,"filePath":"C:\\dl\\..\\one.txt","size":16,)"
                          R"("contentType":"text/plain; charset=utf-8"},{"success":false,"filePath":")" +
                              Path("exists.txt") + R"(","error":"File already exists"}]);)");
    // C:\dl\..\one.txt resolves to C:/one.txt under the current folder: backslashes act as
    // separators, "dl\.." cancels out, and "C:" is an ordinary folder name here.
    EXPECT_EQ(ReadFile(current / "C:/one.txt"), kHello);
    EXPECT_EQ(ReadFile(Path("exists.txt")), "old");
    EXPECT_FALSE(fs::exists(Path("never.txt")));
}

// A missing or null downloads member answers an empty list. A malformed request answers a
// one-element array holding an error object. These error objects are written as script objects
// with unquoted keys, while results are JSON. No case reaches the server.
TEST_F(DownloadApiTest, BatchRequestShapes) {
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {R"({"type":"web.files.downloadBatch","callbackId":"cb"})", "window.cb([]);"},
        {R"({"type":"web.files.downloadBatch","callbackId":"cb","downloads":null})", "window.cb([]);"},
        {Batch("[]"), "window.cb([]);"},
        {Batch(R"("not a list")"), R"(window.cb([{success: false, error: "Member \"downloads\" is not an array"}]);)"},
        {Batch(R"([{"url":7,"filePath":{"a":1}}])"),
         R"(window.cb([{success: false, error: "Member \"filePath\" cannot be read as text"}]);)"},
        {Batch("[]", R"(,"parallel":"many")"),
         R"(window.cb([{success: false, error: "Member \"parallel\" is not a valid integer: many"}]);)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Reply(c.request), c.reply) << c.request;
    EXPECT_TRUE(FServer.Requests().empty());

    // The element before the string was downloaded and reported; its result is not sent.
    EXPECT_EQ(Send(Batch("[" + Item(FServer.Url("/hello"), Path("first.txt")) + R"(,"second"])")),
              (std::vector<std::string>{
                  Progress(1, 2, "first.txt", true),
                  R"(window.cb([{success: false, error: "Element 1 of \"downloads\" is not an object"}]);)"}));
    EXPECT_EQ(FServer.Requests(), (std::vector<std::string>{"/hello"}));
    // Without a callbackId a batch produces no script, not even progress.
    EXPECT_TRUE(Send(R"({"type":"web.files.downloadBatch","downloads":[]})").empty());
}

// ---- transfers away from the UI thread ----

TEST_F(DownloadApiTest, TransfersLeaveTheUiThreadFreeAndLaterMessagesWaitForTheirAnswer) {
    // A real dispatcher with the API as its downloads module. The stalled fetch answers later, so
    // the quick one waits in the dispatcher's queue.
    TMessageDispatcher dispatcher(FHost);
    dispatcher.RegisterModule(ApiModule::Downloads, FApi);
    dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.files.fetchToBase64","callbackId":"slow","url":")" +
                                            FServer.Url("/stall") + R"(","timeout":300})");
    dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.files.fetchToBase64","callbackId":"quick","url":")" +
                                            FServer.Url("/hello") + R"("})");
    // Back on the UI thread while the server has not answered.
    EXPECT_TRUE(FHost.FScripts.empty());

    // The answers only arrive by running what the API posts back. The stalled fetch times out
    // after 300 ms and answers first, then the queued fetch is started.
    ASSERT_TRUE(FHost.RunPostedUntil([this] { return FHost.FScripts.size() == 2; }));
    EXPECT_TRUE(FHost.FScripts[0].starts_with(R"(if (window.slow) {   window.slow(null, "Operation timed out)"))
        << FHost.FScripts[0];
    EXPECT_EQ(FHost.FScripts[1], "if (window.quick) {   window.quick(\"SGVsbG8sIGxvb3BiYWNrIQ==\", null); }");
    // The second transfer began only after the first had answered.
    EXPECT_EQ(FServer.Requests(), (std::vector<std::string>{"/stall", "/hello"}));
}

TEST_F(DownloadApiTest, ClosingDuringAStalledTransferCancelsItAndDropsItsAnswer) {
    // A separate API that the test can destroy while its transfer is running.
    auto api = std::make_unique<TDownloadApi>(FHost, FHost, FDialogs, FAppDir.Path().string() + "/");
    rapidjson::Document request;
    ASSERT_TRUE(ParseRequest(FromUrl(FServer.Url("/stall"), Path("never.bin"), R"(,"timeout":600000)"), request));
    // Held in a shared_ptr, so the notice's copy stays valid whenever it might run.
    const auto answered = std::make_shared<bool>(false);
    ASSERT_TRUE(api->HandleAsync("web.files.downloadFromUrl", request, [answered] { *answered = true; }));
    // Waiting until the server has the request makes sure the transfer is under way before the API
    // is destroyed.
    ASSERT_TRUE(WaitForRequest("/stall"));

    api.reset(); // returns at once, not when the time-out ends
    // Any answer posted during destruction would run here. The checks expect no script, no notice
    // and no file.
    FHost.RunPosted();
    EXPECT_TRUE(FHost.FScripts.empty());
    EXPECT_FALSE(*answered);
    EXPECT_TRUE(FilesUnder(FDir.Path()).empty());
}

// An https URL may only be redirected to https, whatever the case of the scheme and with leading
// spaces. Any other URL, including one without a scheme, allows http and https.
TEST(HttpRedirectTest, AnHttpsTransferIsOnlyRedirectedToHttps) {
    const struct {
        std::string url;
        std::string_view protocols;
    } cases[] = {
        {"https://example.com/file", "https"},   {"HTTPS://example.com/file", "https"},
        {"  https://example.com/file", "https"}, {"http://example.com/file", "http,https"},
        {"example.com/file", "http,https"}, // libcurl guesses http
    };
    for (const auto& c : cases) EXPECT_EQ(AllowedRedirectProtocols(c.url), c.protocols) << c.url;
}

TEST(HttpCancelTest, ACancelledTokenStopsATransferBeforeItConnects) {
    LoopbackHttpServer server(Routes());
    THttpCancel cancel;
    // Cancelled before the call, so the transfer must stop before any connection.
    cancel.Cancel();
    try {
        // The data sink ignores the body. The call must throw instead of returning.
        HttpGet(
            server.Url("/hello"), 5000, [](std::string_view) {}, &cancel);
        ADD_FAILURE() << "the transfer ran";
    } catch (const TBridgeError& error) {
        EXPECT_STREQ(error.what(), "The transfer was cancelled");
    }
    // The server log stays empty: no connection was made.
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
} // namespace tessaloom
