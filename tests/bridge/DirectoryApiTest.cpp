/*
 * Checks the directory part of the bridge: plain-message getters that answer fixed, named
 * callbacks with a folder path, and the JSON requests dirExists, createDir, deleteDir,
 * deleteDirRecursively and listFiles, which answer through window.<callbackId>. A RecordingHost
 * collects every script TDirectoryApi hands it, and tests compare those scripts as whole strings
 * built with the bridge's own escaping. The API is given five folders in the order desktop,
 * executable, data, documents, temp. In the fixture, relative request paths land under an "app"
 * folder inside a fresh temporary directory. MatchesFileMask is also checked directly, apart from
 * any request.
 */
#include "bridge/DirectoryApi.h"

#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "support/Fixtures.h"

#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::TempDir;
using test::WriteFile;

using test::RecordingHost;

// Expected replies use the same EscapeScriptString as the bridge, so quotes and backslashes in
// paths compare equal without being escaped by hand.
std::string Quoted(std::string_view text) { return '"' + EscapeScriptString(text) + '"'; }
// Builds the failure reply for the fixture's callback; for example, False("x") gives
// window.cb(false, "x");. Every fixture request carries callbackId "cb".
std::string False(std::string_view message) { return "window.cb(false, " + Quoted(message) + ");"; }
// A JSON string literal: for the characters of the test paths, JSON escapes
// them as a script does.
std::string Json(std::string_view text) { return Quoted(text); }

// Success for the boolean operations carries no message argument.
const std::string kTrue = "window.cb(true);";

// Each getter takes its folder from the constructor list and adds "/" when it is missing.
// "/opt/app/" already ends with one and is not doubled.
TEST(DirectoryGettersTest, AnswerTheirFixedCallbacksWithTheTrailingSeparator) {
    RecordingHost host;
    // The desktop entry holds double quotes, so its reply shows them as \"top\" inside the script
    // string.
    TDirectoryApi api(host, {"/home/ann/Desk \"top\"", "/opt/app/", "/home/ann/.local/share/x", "", "/tmp"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"web.directory.getUserDesktopDir",
         "window.webDirectoryGetUserDesktopDirCallback(\"/home/ann/Desk \\\"top\\\"/\");"},
        {"web.directory.getAppExeDir", "window.webDirectoryGetAppExeDirCallback(\"/opt/app/\");"},
        {"web.directory.getAppDataDir", "window.webDirectoryGetAppDataDirCallback(\"/home/ann/.local/share/x/\");"},
        // A documents folder that could not be found answers the separator alone.
        {"web.directory.getUserDocumentsDir", "window.webDirectoryGetUserDocumentsDirCallback(\"/\");"},
        {"web.directory.getTempDir", "window.webDirectoryGetTempDirCallback(\"/tmp/\");"},
    };
    for (const auto& [message, script] : cases) {
        // Cleared per case so that the comparison sees only this getter's two answers, both
        // identical.
        host.FScripts.clear();
        api.HandlePlain(message);
        api.HandlePlain(message); // each request gets its own answer
        EXPECT_EQ(host.FScripts, (std::vector<std::string>{script, script}));
    }

    host.FScripts.clear();
    // With an empty temp entry, getTempDir answers an empty string, unlike the empty documents
    // entry above, which answered "/". An unknown getter name produces no script.
    TDirectoryApi unknownTemp(host, {"/d", "/e/", "/a", "/o", ""});
    unknownTemp.HandlePlain("web.directory.getTempDir");
    unknownTemp.HandlePlain("web.directory.getSomethingElse");
    // Exactly one script: the unknown getter added nothing to the host.
    EXPECT_EQ(host.FScripts, std::vector<std::string>{"window.webDirectoryGetTempDirCallback(\"\");"});
}

// Each test gets its own TempDir. The constructor creates the "app" folder first, so relative
// request paths resolve into a folder that exists.
class DirectoryApiTest : public testing::Test {
protected:
    DirectoryApiTest() { fs::create_directories(FApp); }

    // Returns every script the request produced, for checks that expect none at all.
    std::vector<std::string> SendAll(std::string_view type, std::string_view json) {
        return FHost.Send(FApi, type, json);
    }
    // Wraps the members in an object with callbackId "cb" and expects exactly one reply. On no
    // reply it returns an empty string, so the comparison fails instead of reading past an empty
    // vector.
    std::string Send(std::string_view type, std::string_view members) {
        const std::vector<std::string> scripts = SendAll(type, R"({"callbackId": "cb", )" + std::string(members) + "}");
        EXPECT_EQ(scripts.size(), 1u) << type << " " << members;
        return scripts.empty() ? std::string() : scripts.back();
    }
    std::string SendPath(std::string_view type, std::string_view path) {
        // The path goes through the same quoting as replies, which is valid JSON for the
        // characters these paths use.
        return Send(type, "\"dirPath\": " + Json(path));
    }

    // FApp already ends with "/", so a relative name can simply be appended.
    std::string At(std::string_view relative) const { return FApp + std::string(relative); }

    // Members are initialized in declaration order. FDir must come before FApp, whose initializer
    // reads FDir.Path(). FHost must come before FApi, which is built on it.
    TempDir FDir;
    const std::string FApp = (FDir.Path() / "app").string() + "/";
    RecordingHost FHost;
    TDirectoryApi FApi{FHost, {"/desktop", FApp, "/data", "/documents", "/tmp/"}};
};

// Only folders answer true; a regular file answers false. Backslashes act as separators.
// "data\\sub\\.." answers true although data/sub was never created, so the ".." is taken away from
// the text of the path. A path that climbs past the root also answers true.
TEST_F(DirectoryApiTest, DirExistsSeesFoldersOnly) {
    WriteFile(At("data/file.txt"), "f");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"data", true},           {"data/", true},    {"data\\sub\\..", true}, {At("data"), true},
        {"data/file.txt", false}, {"missing", false}, {"/../..", true}};
    for (const auto& [path, exists] : cases)
        EXPECT_EQ(SendPath("web.directory.dirExists", path), exists ? kTrue : "window.cb(false);") << path;
}

TEST_F(DirectoryApiTest, CreateDirMakesEveryLevel) {
    // Backslash and slash both separate levels, and every missing level is created in one request.
    EXPECT_EQ(SendPath("web.directory.createDir", "one\\two/three"), kTrue);
    EXPECT_TRUE(fs::is_directory(At("one/two/three")));
    // An existing folder is reported as an error rather than as success.
    EXPECT_EQ(SendPath("web.directory.createDir", "one/two"), False("Directory already exists"));
    WriteFile(At("plain"), "p");
    // The text comes from the operating system, so the expected reply is built the same way rather
    // than written out.
    const std::string notFolder = False(std::error_code(ENOTDIR, std::system_category()).message());
    EXPECT_EQ(SendPath("web.directory.createDir", "plain/inner"), notFolder);
    // A path naming an existing file, or passing through one, fails with the same not-a-directory
    // message and leaves the file in place.
    EXPECT_EQ(SendPath("web.directory.createDir", "plain"), notFolder);
    EXPECT_TRUE(fs::is_regular_file(At("plain")));
}

// deleteDir removes only a folder with nothing in it. A dot-file counts as a file. A folder
// holding both files and subfolders gets the files message. A regular file answers "does not
// exist" and is not removed.
TEST_F(DirectoryApiTest, DeleteDirRemovesOnlyAnEmptyFolder) {
    const std::string files = "Directory is not empty - contains files";
    WriteFile(At("hidden/.secret"), "s");
    fs::create_directories(At("nested/empty"));
    fs::create_directories(At("linked"));
    // The link points at a folder, yet the folder holding it is reported as containing files: the
    // link is not treated as a subdirectory.
    fs::create_directory_symlink(At("nested"), At("linked/to-nested"));
    WriteFile(At("both/sub/x"), "x");
    WriteFile(At("both/y"), "y");
    fs::create_directories(At("empty"));

    EXPECT_EQ(SendPath("web.directory.deleteDir", "hidden"), False(files));
    EXPECT_EQ(SendPath("web.directory.deleteDir", "linked"), False(files));
    EXPECT_EQ(SendPath("web.directory.deleteDir", "both"), False(files));
    EXPECT_EQ(SendPath("web.directory.deleteDir", "nested"), False("Directory is not empty - contains subdirectories"));
    EXPECT_EQ(SendPath("web.directory.deleteDir", "missing"), False("Directory does not exist"));
    EXPECT_EQ(SendPath("web.directory.deleteDir", "hidden/.secret"), False("Directory does not exist"));
    // Refused requests leave everything as it was, including nested/empty inside the refused
    // folder.
    EXPECT_TRUE(fs::exists(At("hidden/.secret")));
    EXPECT_TRUE(fs::is_directory(At("nested/empty")));

    EXPECT_EQ(SendPath("web.directory.deleteDir", "empty"), kTrue);
    EXPECT_FALSE(fs::exists(At("empty")));
}

// The tree holds a hidden file, a read-only file, a folder without owner write permission, a link
// to a folder outside the tree and a link to a file outside. After the request, nothing of the
// tree remains, while the targets of both links keep their contents.
TEST_F(DirectoryApiTest, DeleteDirRecursivelyTakesReadOnlyEntriesAndNeverFollowsLinks) {
    WriteFile(At("outside/keep.txt"), "keep");
    WriteFile(At("tree/.hidden"), "h");
    WriteFile(At("tree/read-only.txt"), "r");
    fs::permissions(At("tree/read-only.txt"), fs::perms::owner_read);
    WriteFile(At("tree/locked/deep/file.bin"), "d");
    // locked keeps only owner read and execute, yet locked/deep/file.bin is expected gone after
    // the request.
    fs::permissions(At("tree/locked"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory_symlink(At("outside"), At("tree/link-out"));
    fs::create_symlink(At("outside/keep.txt"), At("tree/locked-link"));

    EXPECT_EQ(SendPath("web.directory.deleteDirRecursively", "tree"), kTrue);
    EXPECT_FALSE(fs::exists(At("tree")));
    EXPECT_EQ(test::ReadFile(At("outside/keep.txt")), "keep");

    // A second call on the removed tree, and a call on a file, both answer "does not exist".
    EXPECT_EQ(SendPath("web.directory.deleteDirRecursively", "tree"), False("Directory does not exist"));
    EXPECT_EQ(SendPath("web.directory.deleteDirRecursively", "outside/keep.txt"), False("Directory does not exist"));
}

TEST_F(DirectoryApiTest, DeleteDirRecursivelyOnALinkDeletesTheLinkAlone) {
    WriteFile(At("outside/sub/keep.txt"), "keep");
    // The link is recreated on each pass. A trailing slash or backslash on the name must not make
    // the request follow it into outside.
    for (const std::string named : {"link", "link/", "link\\"}) {
        SCOPED_TRACE(named);
        fs::create_directory_symlink(At("outside"), At("link"));
        EXPECT_EQ(Send("web.directory.deleteDirRecursively", "\"dirPath\": " + Json(named)), kTrue);
        // symlink_status looks at the link itself. Plain exists would follow the link to outside,
        // which still exists.
        EXPECT_FALSE(fs::exists(fs::symlink_status(At("link"))));
        EXPECT_EQ(test::ReadFile(At("outside/sub/keep.txt")), "keep");
    }
}

// The listing tree mixes upper- and lower-case extensions, a dot-file, a name with no extension
// and two levels of subfolders. It also holds link-out, a link to a folder whose o.txt must never
// show up in a listing.
class DirectoryListTest : public DirectoryApiTest {
protected:
    DirectoryListTest() {
        for (const char* name : {"list/b.TXT", "list/a.txt", "list/c.log", "list/.hidden.txt", "list/Makefile",
                                 "list/sub/d.txt", "list/sub/deep/e.txt", "list/sub/f.log", "outside/o.txt"})
            WriteFile(At(name), "x");
        fs::create_directory_symlink(At("outside"), At("list/link-out"));
    }

    // The reply listing the files, given relative to the listed folder.
    std::string Listed(const std::vector<std::string>& names) const {
        std::string items;
        // Listings give full paths, joined by commas, in the order of the names vector, so each
        // expected vector also fixes the order of the reply.
        for (const std::string& name : names) items += (items.empty() ? "" : ",") + Quoted(At("list/" + name));
        return "window.cb([" + items + "]);";
    }
};

TEST_F(DirectoryListTest, MasksAndDepth) {
    // The order ignores case: Makefile comes after c.log, although 'M' sorts before lowercase
    // letters by byte value.
    const std::vector<std::string> top = {".hidden.txt", "a.txt", "b.TXT", "c.log", "Makefile"};
    // With allDirs, the top-level matches come before those in sub, and sub/deep comes after sub's
    // own files. Nothing from link-out appears.
    const std::vector<std::string> textTree = {".hidden.txt", "a.txt", "b.TXT", "sub/d.txt", "sub/deep/e.txt"};
    // Empty, missing and "*" masks list everything. Mask matching ignores case, so "?.LOG" finds
    // c.log. "*." matches only the name without an extension. "make*.*" matches Makefile, because
    // a missing extension matches ".*". allDirs is true for true, 1, "True" and "2.5", and false
    // for 0, "FALSE" and null.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", top},
        {R"("fileMask": "")", top},
        {R"("fileMask": "*")", top},
        {R"("fileMask": "*.txt")", {".hidden.txt", "a.txt", "b.TXT"}},
        {R"("fileMask": "?.LOG")", {"c.log"}},
        {R"("fileMask": "*.")", {"Makefile"}},
        {R"("fileMask": "make*.*")", {"Makefile"}},
        {R"("fileMask": "*.none")", {}},
        {R"("fileMask": "*.txt", "allDirs": true)", textTree},
        {R"("fileMask": "*.txt", "allDirs": 1)", textTree},
        {R"("fileMask": "*.txt", "allDirs": "True")", textTree},
        {R"("fileMask": "*.txt", "allDirs": "2.5")", textTree},
        {R"("fileMask": "*.txt", "allDirs": 0)", {".hidden.txt", "a.txt", "b.TXT"}},
        {R"("fileMask": "*.txt", "allDirs": "FALSE")", {".hidden.txt", "a.txt", "b.TXT"}},
        {R"("fileMask": "*.txt", "allDirs": null)", {".hidden.txt", "a.txt", "b.TXT"}},
        {R"("fileMask": "*.log", "allDirs": true)", {"c.log", "sub/f.log"}},
    };
    for (const auto& [members, names] : cases)
        EXPECT_EQ(Send("web.directory.listFiles", R"("dirPath": "list")" + (members.empty() ? "" : ", " + members)),
                  Listed(names))
            << members;
}

// An empty folder answers an empty array. A missing path or a file answers an empty array plus the
// message. An allDirs value that cannot be read as a boolean fails the whole request.
TEST_F(DirectoryListTest, FailuresAndEmptyFolders) {
    fs::create_directories(At("empty"));
    EXPECT_EQ(SendPath("web.directory.listFiles", "empty"), "window.cb([]);");
    EXPECT_EQ(Send("web.directory.listFiles", R"("dirPath": "empty", "allDirs": true)"), "window.cb([]);");
    EXPECT_EQ(SendPath("web.directory.listFiles", "missing"), "window.cb([], \"Directory does not exist\");");
    EXPECT_EQ(SendPath("web.directory.listFiles", "list/a.txt"), "window.cb([], \"Directory does not exist\");");
    for (const std::string value : {"\"yes\"", "\"\"", "[true]", "{}"}) {
        // The message repeats a string value without its quotes, so "\"yes\"" gives yes and "\"\""
        // gives nothing. Arrays and objects also give empty text.
        const std::string text = value.front() == '"' ? value.substr(1, value.size() - 2) : "";
        EXPECT_EQ(Send("web.directory.listFiles", R"("dirPath": "list", "allDirs": )" + value),
                  "window.cb([], " + Quoted("Member \"allDirs\" is not a valid boolean: " + text) + ");")
            << value;
    }
}

TEST_F(DirectoryApiTest, NamesAreEscapedInTheListing) {
    // A double quote and a backslash in a file name must come back escaped inside the JSON array.
    WriteFile(At("odd/q\"uo\\te.txt"), "x");
    EXPECT_EQ(SendPath("web.directory.listFiles", "odd"), "window.cb([" + Quoted(At("odd/q\"uo\\te.txt")) + "]);");
}

// All five request types share their checks; a failure answers false, or [] for listFiles,
// followed by the message. A missing, empty, array or object dirPath counts as missing. A blank
// path or one with a NUL character counts as invalid. Without a usable callbackId nothing is
// answered, and even the delete requests leave target in place.
TEST_F(DirectoryApiTest, MissingCallbackMissingPathAndInvalidPaths) {
    const std::vector<std::pair<std::string, std::string>> families = {
        {"web.directory.dirExists", "false"}, {"web.directory.createDir", "false"},
        {"web.directory.deleteDir", "false"}, {"web.directory.deleteDirRecursively", "false"},
        {"web.directory.listFiles", "[]"},
    };
    fs::create_directories(At("target"));
    for (const auto& [type, failure] : families) {
        SCOPED_TRACE(type);
        const auto expected = [&](std::string_view message) {
            return "window.cb(" + failure + ", " + Quoted(message) + ");";
        };
        for (const std::string members :
             {R"("fileMask": "*")", R"("dirPath": "")", R"("dirPath": [])", R"("dirPath": {})"})
            EXPECT_EQ(Send(type, members), expected("Missing required parameters")) << members;
        for (const std::string members : {R"("dirPath": "  ")", R"("dirPath": "a\u0000b")"})
            EXPECT_EQ(Send(type, members), expected("Invalid characters in path")) << members;
        EXPECT_TRUE(SendAll(type, R"({"dirPath": "target"})").empty());
        EXPECT_TRUE(SendAll(type, R"({"callbackId": "", "dirPath": "target"})").empty());
        EXPECT_TRUE(fs::is_directory(At("target")));
    }
}

// Matching ignores case, also for letters outside ASCII. "?" takes one character, where a two-byte
// UTF-8 sequence and a lone byte that is not valid UTF-8 each count as one. Brackets are literal,
// not a character class. A mask must match the whole name, so "*.txt" rejects report.txt.bak.
// "*a*a*a*" needs three a's, so "aa" fails.
TEST(DirectoryFileMaskTest, WildcardsIgnoreCaseAndTheMissingExtension) {
    struct Case {
        std::string name, mask;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"report.txt", "*.txt", true},
        {"report.txt.bak", "*.txt", false},
        {"REPORT.TXT", "*.txt", true},
        {"readme", "readme.*", true},
        {"readme", "*.*", true},
        {"a.b", "*.", false},
        {"abc", "a*c*", true},
        {"abc", "a?", false},
        {"[x].txt", "[x]*", true},
        {"x.txt", "[x]*", false},
        {"\xC3\xA9.txt", "?.txt", true},
        {"\xC3\x84rger.md", "\xC3\xA4*.MD", true},
        {"aaa", "*a*a*a*", true},
        {"aa", "*a*a*a*", false},
        {"\xFF.bin", "?.bin", true},
        // A "*" in the name is an ordinary character that wildcards match.
        {"*notes.txt", "*.*", true},
        {"*notes.txt", "*notes.txt", true},
        {"a*b", "a*", true},
        {"*x", "?x", true},
        {"**", "*", true},
        {"*x", "*y", false},
    };
    // The name and mask are streamed on failure so that a broken case can be identified among the
    // rest.
    for (const Case& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

} // namespace
} // namespace tessaloom
