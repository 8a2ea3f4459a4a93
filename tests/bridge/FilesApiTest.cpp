/*
 * Tests TFilesApi by sending it JSON requests through a RecordingHost and comparing each answered
 * script, such as window.cb(true);, byte for byte while checking what happened on disk. The
 * fixture builds a fresh temporary folder whose app subfolder is the application folder that
 * relative paths resolve against. The memory store and the handler are built from that folder.
 * Request builds the JSON, and Quoted, False and ErrorObject build the expected answers.
 * FilesApiExtractTest also loads a packaged executable into the store so that extractFile has
 * entries to write out.
 */
#include "bridge/FilesApi.h"

#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "content/MemoryFileStore.h"
#include "support/Fixtures.h"

#include "support/RecordingHost.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The three bytes that writeTextFile puts in front of the text and that readTextFile skips once at
// the start of a file; extractFile neither adds nor removes them.
const std::string kBom = "\xEF\xBB\xBF";

using test::RecordingHost;

using Members = std::vector<std::pair<std::string, std::string>>;

// A request as the page's script sends it: string members only, callbackId "cb" first.
std::string Request(const Members& members, bool withCallback = true) {
    // Members are written in the order given, after callbackId, and values always go out as JSON
    // strings. Tests that need numbers, arrays, objects or a different callbackId write raw JSON
    // instead.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    if (withCallback) {
        writer.Key("callbackId");
        writer.String("cb");
    }
    for (const auto& [name, value] : members) {
        // Lengths are passed explicitly so that embedded NUL bytes survive; a bare C string would
        // end at the first NUL, and the invalid-path tests depend on those bytes.
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    // The result is built from the pointer and the size together, so NULs inside values reach the
    // handler unchanged.
    return {buffer.GetString(), buffer.GetSize()};
}

// Expected text goes through EscapeScriptString, so each comparison checks the whole script
// exactly, escapes included.
std::string Quoted(std::string_view text) { return '"' + EscapeScriptString(text) + '"'; }
// The shape of a failure answer that carries a boolean. For example, False("x") yields
// window.cb(false, "x");.
std::string False(std::string_view message) { return "window.cb(false, " + Quoted(message) + ");"; }
// The failure shape of extractFile, whose answer is an object literal rather than positional
// arguments.
std::string ErrorObject(std::string_view message) {
    return "window.cb({success: false, error: " + Quoted(message) + "});";
}
// The C library's own message for an errno value, so the expectations follow the system's wording
// rather than a fixed string.
std::string SystemText(int error) { return std::error_code(error, std::system_category()).message(); }

// The success answer of every handler that answers with a boolean.
const std::string kTrue = "window.cb(true);";

// Members are initialised in declaration order, and that order matters: FApp needs FDir, and both
// FStore and FApi are built from FApp.
class FilesApiTest : public testing::Test {
protected:
    // This runs after every member is built, so each test starts with an existing, empty app
    // folder.
    FilesApiTest() { fs::create_directories(FApp); }

    // Every script the request was answered with.
    std::vector<std::string> SendAll(std::string_view type, std::string_view json) {
        // A request can be answered with several scripts or with none; requests without a callback
        // are expected to produce an empty list.
        return FHost.Send(FApi, type, json);
    }
    // The one answer of a request.
    std::string Send(std::string_view type, std::string_view json) {
        const std::vector<std::string> scripts = SendAll(type, json);
        // A count other than one is recorded as a failure, but the test goes on, using the last
        // script or an empty string.
        EXPECT_EQ(scripts.size(), 1u) << type << " " << json;
        return scripts.empty() ? std::string() : scripts.back();
    }
    std::string Send(std::string_view type, const Members& members) { return Send(type, Request(members)); }

    // FApp already ends in a slash, so At simply concatenates. For example, At("notes/a.txt")
    // becomes the temp folder, then app/notes/a.txt.
    std::string At(std::string_view relative) const { return FApp + std::string(relative); }

    TempDir FDir;
    // The trailing slash is part of every resolved path that the error messages are expected to
    // contain.
    const std::string FApp = (FDir.Path() / "app").string() + "/";
    TMemoryFileStore FStore{"{5A0B6C1D-2E3F-4A5B-8C7D-9E0F1A2B3C4D}", FApp, nullptr};
    RecordingHost FHost;
    // The handler under test answers through FHost and resolves relative paths against FApp.
    TFilesApi FApi{FHost, FApp, FStore};
};

TEST_F(FilesApiTest, WrittenTextGetsTheBomAndReadsBackUnchanged) {
    // The text mixes backslashes, quotes, all three line-end styles and multibyte characters. Any
    // escaping or line-end translation on the way in or out would change the bytes.
    const std::string text = "C:\\new\\table \"quoted\"\r\nline two\nline three\r\xC3\xA9\xE2\x82\xAC";
    // A relative path lands in the application folder, missing folders created.
    EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", "notes\\2024/day.txt"}, {"contents", text}}), kTrue);
    // On disk the mark comes before the text. Reading strips it, so the answer below holds the
    // original text only.
    EXPECT_EQ(ReadFile(At("notes/2024/day.txt")), kBom + text);
    EXPECT_EQ(Send("web.files.readTextFile", {{"filePath", "notes/2024/day.txt"}}), "window.cb(" + Quoted(text) + ");");

    // Replacing a longer file leaves nothing of it; empty contents are allowed.
    EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", At("notes/2024/day.txt")}, {"contents", ""}}), kTrue);
    EXPECT_EQ(ReadFile(At("notes/2024/day.txt")), kBom);
    // Leaving out contents entirely acts like an empty string, not like a missing parameter.
    EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", "absent-contents.txt"}}), kTrue);
    EXPECT_EQ(ReadFile(At("absent-contents.txt")), kBom);
    EXPECT_EQ(Send("web.files.readTextFile", {{"filePath", "absent-contents.txt"}}), "window.cb(\"\");");
}

// Numbers keep their JSON spelling, so 12.50 is not shortened to 12.5. true and null become their
// keywords, while arrays and objects write nothing but the mark.
TEST_F(FilesApiTest, ContentsOfOtherJsonTypesAreWrittenAsTheirText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12.50", "12.50"}, {"true", "true"}, {"null", "null"}, {"[1, 2]", ""}, {"{\"a\": 1}", ""}};
    // Every case rewrites the same t.txt, so each check sees only that case's bytes.
    for (const auto& [json, written] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(
            Send("web.files.writeTextFile", R"({"callbackId": "cb", "filePath": "t.txt", "contents": )" + json + "}"),
            kTrue);
        EXPECT_EQ(ReadFile(At("t.txt")), kBom + written);
    }
}

TEST_F(FilesApiTest, HugeContentsAreWrittenAndReadWhole) {
    // Five megabytes plus seven is odd, so it is no multiple of any power-of-two buffer size. The
    // last byte differs so that a dropped or repeated final chunk would show.
    std::string text(5 * 1024 * 1024 + 7, 'x');
    text.back() = 'y';
    EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", "big.txt"}, {"contents", text}}), kTrue);
    // The three extra bytes are the mark.
    EXPECT_EQ(fs::file_size(At("big.txt")), text.size() + 3);
    // Neither x nor y needs escaping, so the expected answer is the raw text in quotes.
    EXPECT_EQ(Send("web.files.readTextFile", {{"filePath", "big.txt"}}), "window.cb(\"" + text + "\");");
}

TEST_F(FilesApiTest, ReadTextFileSkipsOneBomAndReplacesInvalidBytes) {
    // The byte sequence that each invalid byte is expected to become in the answer.
    const std::string replacement = "\xEF\xBF\xBD";
    // The fourth literal is split after \xFF so the following b is not read as another hex digit.
    // Its trailing lone \xC3 is an incomplete sequence and is replaced as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain \xC3\xA9t\xC3\xA9", "plain \xC3\xA9t\xC3\xA9"},
        {kBom + "marked", "marked"},
        {kBom + kBom + "twice", kBom + "twice"}, // only the leading mark is a mark
        {"a\xFF"
         "b\xC3",
         "a" + replacement + "b" + replacement},
        // UTF-16 is not recognised: its mark and the zero bytes come through as they are.
        {"\xFF\xFEh\0i\0"s, replacement + replacement + "h\0i\0"s},
    };
    // Each case writes raw bytes with WriteFile rather than writeTextFile, so no mark is added.
    for (const auto& [bytes, text] : cases) {
        // PrintToString shows embedded NULs and high bytes readably in the trace.
        SCOPED_TRACE(testing::PrintToString(bytes));
        WriteFile(At("in.txt"), bytes);
        EXPECT_EQ(Send("web.files.readTextFile", {{"filePath", "in.txt"}}), "window.cb(" + Quoted(text) + ");");
    }
}

// readTextFile names the path exactly as sent, while the other handlers name the resolved path.
// sub\..\missing.txt resolves to At("missing.txt"), because .. cancels sub even though sub does
// not exist.
TEST_F(FilesApiTest, MissingFilesAreNamedAsSentForReadingAndResolvedOtherwise) {
    fs::create_directories(At("folder")); // a folder is no file
    // Each entry is a string literal converted into a fresh std::string, so the loop variable is a
    // copy rather than a reference.
    for (const std::string sent : {"sub\\..\\missing.txt", "folder"}) {
        SCOPED_TRACE(sent);
        // A folder counts as missing for every handler, so it appears in the messages under its
        // own resolved name.
        const std::string resolved = At(sent == "folder" ? "folder" : "missing.txt");
        EXPECT_EQ(Send("web.files.readTextFile", {{"filePath", sent}}),
                  "window.cb(\"\", " + Quoted("File not found: " + sent) + ");");
        EXPECT_EQ(Send("web.files.deleteFile", {{"filePath", sent}}), False("File not found: " + resolved));
        EXPECT_EQ(Send("web.files.fileErase", {{"fileName", sent}}), False("File not found: " + resolved));
        EXPECT_EQ(Send("web.files.fileSize", {{"filePath", sent}}),
                  "window.cb(-1, " + Quoted("File not found: " + resolved) + ");");
        EXPECT_EQ(Send("web.files.fileCopy", {{"sourceFile", sent}, {"destinationFile", "x"}}),
                  False("Source file not found: " + resolved));
        EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", sent}, {"newFileName", "x"}}),
                  False("Source file not found: " + resolved));
        // fileExists reports absence as a plain false, with no message.
        EXPECT_EQ(Send("web.files.fileExists", {{"filePath", sent}}), "window.cb(false);");
    }
    // Neither the failed copy nor the failed rename created the destination x.
    EXPECT_FALSE(fs::exists(At("x")));
}

TEST_F(FilesApiTest, FileExistsResolvesRelativeAndDottedPaths) {
    WriteFile(At("data/a.txt"), "a");
    // The backslash, ./ and x/.. spellings and the absolute path all name one file. data/x does
    // not exist, yet .. still cancels it, so resolution works on the text of the path.
    for (const std::string& path :
         std::vector<std::string>{"data/a.txt", "data\\a.txt", "./data/x/../a.txt", At("data/a.txt")})
        EXPECT_EQ(Send("web.files.fileExists", {{"filePath", path}}), kTrue) << path;
    // ".." above the root stays at the root.
    EXPECT_EQ(Send("web.files.fileExists", {{"filePath", "/../../" + At("data/a.txt")}}), kTrue);
}

TEST_F(FilesApiTest, DeleteAndEraseRemoveTheFile) {
    // The two handlers take different member names but must act alike; the file is recreated
    // before each one.
    for (const auto& [type, member] :
         {std::pair{"web.files.deleteFile", "filePath"}, std::pair{"web.files.fileErase", "fileName"}}) {
        WriteFile(At("victim.txt"), "bye");
        EXPECT_EQ(Send(type, {{member, "victim.txt"}}), kTrue) << type;
        EXPECT_FALSE(fs::exists(At("victim.txt")));
    }
}

TEST_F(FilesApiTest, DeleteRefusedByTheSystemAnswersItsText) {
    // A kernel file that nobody, root included, may unlink.
    if (!fs::is_regular_file("/proc/version")) GTEST_SKIP() << "no /proc";
    // The answer is the system text for EPERM alone, with no path attached.
    EXPECT_EQ(Send("web.files.deleteFile", {{"filePath", "/proc/version"}}), False(SystemText(EPERM)));
    EXPECT_EQ(Send("web.files.fileErase", {{"fileName", "/proc/version"}}), False(SystemText(EPERM)));
}

TEST_F(FilesApiTest, FileCopyCreatesFoldersAndReplacesButNeverTruncatesItsSource) {
    // Leading NUL bytes check that the copy is byte-exact rather than text-based.
    WriteFile(At("src.bin"), "\0\1\2 source"s);
    // out/deep does not exist beforehand; the copy creates both folders.
    EXPECT_EQ(Send("web.files.fileCopy", {{"sourceFile", "src.bin"}, {"destinationFile", "out/deep/copy.bin"}}), kTrue);
    EXPECT_EQ(ReadFile(At("out/deep/copy.bin")), "\0\1\2 source"s);

    WriteFile(At("old.bin"), "a much longer file that is replaced");
    // The destination is longer than the source, and afterwards only the source's bytes remain.
    EXPECT_EQ(Send("web.files.fileCopy", {{"sourceFile", "src.bin"}, {"destinationFile", "old.bin"}}), kTrue);
    EXPECT_EQ(ReadFile(At("old.bin")), "\0\1\2 source"s);

    // Onto itself, by another spelling: refused, and the file keeps its bytes.
    EXPECT_EQ(Send("web.files.fileCopy", {{"sourceFile", "src.bin"}, {"destinationFile", "x/../src.bin"}}),
              False(std::make_error_code(std::errc::file_exists).message()));
    // A copy that emptied its destination before noticing it was the source would leave this file
    // empty.
    EXPECT_EQ(ReadFile(At("src.bin")), "\0\1\2 source"s);

    fs::create_directories(At("a-folder"));
    const std::string refused =
        Send("web.files.fileCopy", {{"sourceFile", "src.bin"}, {"destinationFile", "a-folder"}});
    // Only the prefix is checked, because the system text for copying onto a folder is left open;
    // the folder itself must survive.
    EXPECT_TRUE(refused.starts_with("window.cb(false, \"")) << refused;
    EXPECT_TRUE(fs::is_directory(At("a-folder")));
}

TEST_F(FilesApiTest, FileRenameMovesButNeverOverwrites) {
    WriteFile(At("a.txt"), "A");
    // Like writeTextFile, rename creates missing folders and accepts backslash separators.
    EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", "a.txt"}, {"newFileName", "moved\\here\\b.txt"}}), kTrue);
    EXPECT_FALSE(fs::exists(At("a.txt")));
    EXPECT_EQ(ReadFile(At("moved/here/b.txt")), "A");

    WriteFile(At("c.txt"), "C");
    // Every occupied name is refused with this one fixed message rather than system text: another
    // file, the source itself, a folder, and a dangling link.
    const std::string exists = False("The specified file already exists");
    EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", "c.txt"}, {"newFileName", "moved/here/b.txt"}}), exists);
    EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", "c.txt"}, {"newFileName", "c.txt"}}), exists);
    fs::create_directories(At("taken"));
    EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", "c.txt"}, {"newFileName", "taken"}}), exists);
    // The link's target does not exist, so a check that follows links would find nothing there.
    // The refusal shows that the name itself is tested.
    fs::create_symlink(At("nowhere"), At("dangling"));
    EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", "c.txt"}, {"newFileName", "dangling"}}), exists);
    // Nothing moved: both files keep their bytes and the link is still a link.
    EXPECT_EQ(ReadFile(At("c.txt")), "C");
    EXPECT_EQ(ReadFile(At("moved/here/b.txt")), "A");
    EXPECT_TRUE(fs::is_symlink(At("dangling")));
}

TEST_F(FilesApiTest, FileRenameAcrossFileSystemsCopiesThenDeletes) {
    // /dev/shm is a memory file system, usually apart from the temporary folder.
    struct stat shm {
    }, here{};
    // Equal st_dev values mean one device, where a plain rename would do and the copy-then-delete
    // path would go untested, so the test is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(FApp.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The target lies under /dev/shm, outside FDir, so removing FDir does not clear it; Cleanup
    // does.
    const fs::path target = fs::path("/dev/shm") / ("tessaloom-move-" + FDir.Path().filename().string());
    // Its destructor removes the target tree whenever the test ends, including after a failed
    // check.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{target};

    // The 0xFF and NUL bytes check that the cross-device move copies exactly.
    WriteFile(At("travel.bin"), "\xFF\0payload"s);
    EXPECT_EQ(Send("web.files.fileRename",
                   {{"oldFileName", "travel.bin"}, {"newFileName", (target / "in/travel.bin").string()}}),
              kTrue);
    // The source no longer exists, so the move deleted it after copying.
    EXPECT_FALSE(fs::exists(At("travel.bin")));
    EXPECT_EQ(ReadFile(target / "in/travel.bin"), "\xFF\0payload"s);

    WriteFile(At("second.bin"), "2");
    // Across devices, too, an existing destination is refused and the source is kept.
    EXPECT_EQ(Send("web.files.fileRename",
                   {{"oldFileName", "second.bin"}, {"newFileName", (target / "in/travel.bin").string()}}),
              False("The specified file already exists"));
    EXPECT_EQ(ReadFile(At("second.bin")), "2");
}

// A pipe with its reading end open: a write that opens it goes through
// instead of blocking, so a handler that fails to refuse it shows as a
// wrong answer, not as a hung test.
class ReadPipe {
public:
    // A failed mkfifo is recorded with the system text, but the object is still built.
    explicit ReadPipe(const fs::path& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << SystemText(errno);
        // Opening a FIFO for reading alone would block until a writer appears; O_NONBLOCK returns
        // at once.
        FFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~ReadPipe() {
        // The descriptor is closed only if open succeeded.
        if (FFd >= 0) ::close(FFd);
    }
    // Copying is deleted so that two objects never close the same descriptor.
    ReadPipe(const ReadPipe&) = delete;
    ReadPipe& operator=(const ReadPipe&) = delete;

private:
    // Stays -1 unless open succeeds; the destructor checks this.
    int FFd = -1;
};

// A Unix socket's file: another kind of file that is no regular file, and
// one that no test must mind losing. (A handler that replaced a system
// device such as /dev/null would damage the machine the tests run on.)
void MakeSocketFile(const fs::path& path) {
    // bind creates the socket's file at the path. Closing the descriptor straight away leaves that
    // file in place, which is all the tests need.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so the path has to be strictly shorter
    // than the array. A fatal assertion here returns from this helper only.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    // At most size - 1 bytes are copied, and the zero-initialised address supplies the terminator.
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0) << SystemText(errno);
}

TEST_F(FilesApiTest, WritesRefusePipesAndOtherSpecialFiles) {
    // The pipe object lives for the whole test, so its read end stays open while the handlers
    // touch the FIFO.
    ReadPipe pipe(At("pipe"));
    // A link to the pipe checks that the regular-file test follows links; the message names the
    // link path, not the pipe.
    fs::create_symlink(At("pipe"), At("link-to-pipe"));
    MakeSocketFile(At("socket"));
    WriteFile(At("src.txt"), "source");
    for (const std::string& target : {At("pipe"), At("link-to-pipe"), At("socket")}) {
        SCOPED_TRACE(target);
        // writeTextFile and fileCopy name the refused path, while rename answers with its generic
        // already-exists message because the name is taken.
        const std::string refused = False("Not a regular file: " + target);
        EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", target}, {"contents", "x"}}), refused);
        EXPECT_EQ(Send("web.files.fileCopy", {{"sourceFile", "src.txt"}, {"destinationFile", target}}), refused);
        EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", "src.txt"}, {"newFileName", target}}),
                  False("The specified file already exists"));
    }
    // fs::status follows links, and both special files keep their type, so nothing replaced them.
    EXPECT_EQ(fs::status(At("pipe")).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(At("socket")).type(), fs::file_type::socket);
    EXPECT_EQ(ReadFile(At("src.txt")), "source");
    // readTextFile treats the pipe as not found and names it as sent.
    EXPECT_EQ(Send("web.files.readTextFile", {{"filePath", "pipe"}}),
              "window.cb(\"\", " + Quoted("File not found: pipe") + ");");
}

TEST_F(FilesApiTest, FileSizeIsTheByteCountEvenWhenUnreadable) {
    WriteFile(At("empty.txt"), "");
    WriteFile(At("five.bin"), "\0\0\0\0\0"s);
    WriteFile(At("locked.bin"), "123");
    // Without permissions an unprivileged user cannot open the file, so the 3 reported below must
    // come from the file's metadata.
    fs::permissions(At("locked.bin"), fs::perms::none);
    // An empty file answers 0, which differs from the -1 of a missing one.
    EXPECT_EQ(Send("web.files.fileSize", {{"filePath", "empty.txt"}}), "window.cb(0);");
    EXPECT_EQ(Send("web.files.fileSize", {{"filePath", "five.bin"}}), "window.cb(5);");
    EXPECT_EQ(Send("web.files.fileSize", {{"filePath", "locked.bin"}}), "window.cb(3);");
}

TEST_F(FilesApiTest, WorkRefusedByTheSystemAnswersItsText) {
    WriteFile(At("plain.txt"), "p");
    fs::create_directories(At("dir"));
    // ENOTDIR: the path goes through a regular file as if it were a folder.
    const std::string noFolder = SystemText(ENOTDIR);
    EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", "plain.txt/inner.txt"}, {"contents", "x"}}),
              False(noFolder));
    // Writing onto a folder answers with the system text for EISDIR.
    EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", "dir"}, {"contents", "x"}}), False(SystemText(EISDIR)));
    EXPECT_EQ(Send("web.files.fileCopy", {{"sourceFile", "plain.txt"}, {"destinationFile", "plain.txt/copy.txt"}}),
              False(noFolder));
    // The file that was used as a folder keeps its one byte.
    EXPECT_EQ(ReadFile(At("plain.txt")), "p");
}

TEST_F(FilesApiTest, RequiredMembersMissingOrNotText) {
    struct Case {
        std::string type, members, failure;
    };
    // Most handlers answer a failure with false. readTextFile answers with an empty string,
    // fileSize with -1 and extractFile with an object, each carrying the same message. An empty
    // path, an array, an object or a wrong member name all count as missing.
    const std::string bool_ = "window.cb(false, \"Missing required parameters\");";
    const std::vector<Case> cases = {
        {"web.files.fileExists", "", bool_},
        {"web.files.writeTextFile", R"("contents": "x")", bool_},
        {"web.files.readTextFile", R"("filePath": "")", "window.cb(\"\", \"Missing required parameters\");"},
        {"web.files.deleteFile", R"("filePath": [])", bool_},
        {"web.files.fileErase", R"("filePath": "a.txt")", bool_}, // its member is fileName
        {"web.files.fileCopy", R"("sourceFile": "a.txt")", bool_},
        {"web.files.fileRename", R"("oldFileName": {}, "newFileName": "b.txt")", bool_},
        {"web.files.fileSize", R"("filePath": {"path": "a.txt"})", "window.cb(-1, \"Missing required parameters\");"},
        {"web.files.extractFile", R"("sourceFile": "a.txt")",
         "window.cb({success: false, error: \"Missing required parameters\"});"},
    };
    WriteFile(At("a.txt"), "a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The members are spliced in after callbackId, with a comma only when there are any.
        EXPECT_EQ(Send(c.type, R"({"callbackId": "cb")" + (c.members.empty() ? "" : ", " + c.members) + "}"),
                  c.failure);
        // Without a callback nothing is answered, and nothing is done.
        EXPECT_TRUE(SendAll(c.type, "{" + c.members + "}").empty());
        // An empty callbackId counts as none, even though filePath and fileName would give several
        // handlers real work to do.
        EXPECT_TRUE(SendAll(c.type, R"({"callbackId": "", "filePath": "a.txt", "fileName": "a.txt"})").empty());
    }
    // These requests are valid except for the missing callback, yet new.txt is not created and
    // a.txt is not deleted.
    EXPECT_TRUE(SendAll("web.files.writeTextFile", Request({{"filePath", "new.txt"}}, false)).empty());
    EXPECT_TRUE(SendAll("web.files.deleteFile", Request({{"filePath", "a.txt"}}, false)).empty());
    EXPECT_FALSE(fs::exists(At("new.txt")));
    EXPECT_TRUE(fs::exists(At("a.txt")));
}

TEST_F(FilesApiTest, PathsThatAreBlankOrHoldNulAreInvalid) {
    const std::string invalid = "Invalid characters in path";
    // Whitespace-only paths count as blank. The NUL path needs the s suffix, or the literal would
    // end at the NUL.
    for (const std::string& path : {"   "s, "a\0b.txt"s, "\t"s}) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_EQ(Send("web.files.fileExists", {{"filePath", path}}), False(invalid));
        EXPECT_EQ(Send("web.files.writeTextFile", {{"filePath", path}}), False(invalid));
        EXPECT_EQ(Send("web.files.readTextFile", {{"filePath", path}}), "window.cb(\"\", " + Quoted(invalid) + ");");
        EXPECT_EQ(Send("web.files.deleteFile", {{"filePath", path}}), False(invalid));
        EXPECT_EQ(Send("web.files.fileErase", {{"fileName", path}}), False(invalid));
        EXPECT_EQ(Send("web.files.fileSize", {{"filePath", path}}), "window.cb(-1, " + Quoted(invalid) + ");");
        // The invalid path is the destination for copy and the source for rename. Source a does
        // not exist, yet the answer is about validity, so validation comes before any lookup.
        EXPECT_EQ(Send("web.files.fileCopy", {{"sourceFile", "a"}, {"destinationFile", path}}), False(invalid));
        EXPECT_EQ(Send("web.files.fileRename", {{"oldFileName", path}, {"newFileName", "b"}}), False(invalid));
    }
    // The app folder is still empty: no handler created anything for an invalid path.
    EXPECT_EQ(fs::directory_iterator(FApp), fs::directory_iterator());
}

// The store holds what a packaged executable carries.
class FilesApiExtractTest : public FilesApiTest {
protected:
    FilesApiExtractTest() {
        FBinary.resize(1024 * 1024 * 2 + 123); // more than one write chunk
        // The bytes vary with the index rather than being one uniform value.
        for (std::size_t i = 0; i < FBinary.size(); ++i) FBinary[i] = static_cast<char>((i * 7919) >> 3);
        const fs::path exe = FDir / "packaged.exe";
        // The packaged executable is written into FDir, outside the app folder, and then loaded
        // into the store.
        WriteFile(exe, test::BuildPackagedPe({{"docs/readme.txt", kText, true}, {"img/logo.png", FBinary, true}}));
        FStore.LoadZipFromExeFile(exe);
    }

    // The packaged text already begins with the mark, so an extraction that added or stripped one
    // would be caught.
    const std::string kText = kBom + "h\xC3\xA9llo\r\nworld";
    std::string FBinary;
};

TEST_F(FilesApiExtractTest, WritesTheStoredBytesCreatingFolders) {
    // The checks below assume the logo is among the binary files and the readme among the text
    // files.
    ASSERT_TRUE(FStore.BinaryFiles().Contains("img/logo.png"));
    ASSERT_TRUE(FStore.TextFiles().Contains("docs/readme.txt"));
    const std::string success = "window.cb({success: true});";

    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "docs/readme.txt"}, {"targetFile", "out/text/readme.txt"}}),
              success);
    EXPECT_EQ(ReadFile(At("out/text/readme.txt")), kText); // as packaged: no mark added, none taken away

    // An absolute target outside the app folder is accepted, and its missing folder is created.
    const std::string absolute = (FDir / "elsewhere" / "logo.png").string();
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "img/logo.png"}, {"targetFile", absolute}}), success);
    EXPECT_EQ(ReadFile(absolute), FBinary);

    // Backslashes separate folders; an existing longer file is emptied first.
    WriteFile(At("out/bin/logo.png"), std::string(FBinary.size() + 10, 'z'));
    // The existing file is ten bytes longer, so the equality below proves it was truncated.
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "img/logo.png"}, {"targetFile", "out\\bin\\logo.png"}}),
              success);
    EXPECT_EQ(ReadFile(At("out/bin/logo.png")), FBinary);

    // The target is not normalised beforehand, yet ".." works as on disk.
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "docs/readme.txt"}, {"targetFile", "made/../up.txt"}}),
              success);
    // made/../up.txt lands at up.txt even though made never existed.
    EXPECT_EQ(ReadFile(At("up.txt")), kText);
}

TEST_F(FilesApiExtractTest, Failures) {
    // The message echoes the source name exactly as sent, backslash and capital letter included.
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "Docs\\nothing.txt"}, {"targetFile", "x.txt"}}),
              ErrorObject("File not found in VFS: Docs\\nothing.txt"));
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "img/logo.png"}, {"targetFile", "a\0b"s}}),
              ErrorObject("Invalid characters in path"));
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "img/logo.png"}, {"targetFile", "  "}}),
              ErrorObject("Invalid characters in path"));
    fs::create_directories(At("folder"));
    // A folder target answers with the EISDIR text inside the object form.
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "img/logo.png"}, {"targetFile", "folder"}}),
              ErrorObject(SystemText(EISDIR)));
    ReadPipe pipe(At("pipe"));
    // The pipe is refused by its resolved path, as writeTextFile refuses it.
    EXPECT_EQ(Send("web.files.extractFile", {{"sourceFile", "docs/readme.txt"}, {"targetFile", "pipe"}}),
              ErrorObject("Not a regular file: " + At("pipe")));
    // No failure left x.txt behind.
    EXPECT_FALSE(fs::exists(At("x.txt")));
}

} // namespace
} // namespace tessaloom
