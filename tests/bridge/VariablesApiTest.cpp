/*
 * Drives TVariablesApi through a RecordingHost. Each test builds a JSON request as text, sends it,
 * and compares the reply scripts the host recorded, which call window.<callbackId> with the
 * result. The fixture gives every test a fresh temporary folder, which the API uses as its
 * application folder, so relative file names in save and load requests land there. The helpers
 * paste names and values into the JSON unescaped, so callers write them already JSON-escaped. The
 * tests cover exact names, missing members, the getAllVars reply, the saved file's layout and
 * replacement, the loading rules, what a save and load loses, and clearing.
 */
#include "bridge/VariablesApi.h"

#include "bridge/RequestReader.h"
#include "support/Fixtures.h"

#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::RecordingHost;

// Members are built in declaration order, so FDir and FHost exist before FApi's initializer calls
// AppFolder() and takes the host; moving FApi above them would read a folder not yet built.
class VariablesApiTest : public testing::Test {
protected:
    // Sends one request and returns the scripts it ran.
    std::vector<std::string> Send(const std::string& json) { return FHost.Send(FApi, json); }
    // The one reply script of a request.
    std::string Reply(const std::string& json) {
        // Every request that names a callback must yield exactly one script; the request text is
        // printed on a mismatch.
        const std::vector<std::string> scripts = Send(json);
        EXPECT_EQ(scripts.size(), 1u) << json;
        // With no script an empty string is returned instead of calling front() on an empty
        // vector, so the test fails on its comparison and keeps running.
        return scripts.empty() ? std::string() : scripts.front();
    }
    std::string Set(const std::string& name, const std::string& value) {
        // Name and value go into the JSON as they are: R"(a\"b)" arrives as a"b, while a bare
        // quote would break the request.
        return Reply(R"({"type":"web.variables.setVar","callbackId":"cb","varName":")" + name + R"(","varValue":")" +
                     value + R"("})");
    }
    std::string Get(const std::string& name) {
        return Reply(R"({"type":"web.variables.getVar","callbackId":"cb","varName":")" + name + R"("})");
    }
    std::string All() { return Reply(R"({"type":"web.variables.getAllVars","callbackId":"cb"})"); }
    std::string FileRequest(const std::string& type, const std::string& fileName) {
        // type is the part after web.variables., such as saveVariables or loadVariables.
        return Reply(R"({"type":"web.variables.)" + type + R"(","callbackId":"cb","fileName":")" + fileName + R"("})");
    }
    std::string Clear(const std::string& namesJson) {
        // namesJson is pasted in as a raw JSON value: a text must carry its own quotes, and an
        // array is written as it is.
        return Reply(R"({"type":"web.variables.clearVariables","callbackId":"cb","variableNames":)" + namesJson + "}");
    }
    // The trailing slash marks the folder; relative file names are joined to it.
    std::string AppFolder() const { return FDir.Path().string() + "/"; }

    TempDir FDir;
    RecordingHost FHost;
    TVariablesApi FApi{FHost, AppFolder()};
};

TEST_F(VariablesApiTest, SetAndGetKeepNamesExactAndValuesAsGiven) {
    EXPECT_EQ(Set("Color", "blue"), "window.cb(true);");
    EXPECT_EQ(Get("Color"), R"(window.cb("blue");)");
    EXPECT_EQ(Get("color"), "window.cb(null);"); // names differ by case
    EXPECT_EQ(Set("Color", "red"), "window.cb(true);");
    EXPECT_EQ(Get("Color"), R"(window.cb("red");)");
    // An empty value is stored and read back as empty text, not as null like an unknown name.
    EXPECT_EQ(Set("empty", ""), "window.cb(true);");
    EXPECT_EQ(Get("empty"), R"(window.cb("");)");
    // A path with "\n" in it and a real line break reach the page unchanged.
    EXPECT_EQ(Set(R"(path)", R"(C:\\new\\\"x\"\r\nnext)"), "window.cb(true);");
    // The request decodes to C:\new\"x" followed by CR LF and next; the reply escapes it back, so
    // the script text equals what was sent.
    EXPECT_EQ(Get("path"), R"(window.cb("C:\\new\\\"x\"\r\nnext");)");
}

TEST_F(VariablesApiTest, RequestsWithoutCallbackOrRequiredMembers) {
    // No callbackId, or an empty one, means no reply at all; the check below shows the request was
    // not carried out either.
    EXPECT_TRUE(Send(R"({"type":"web.variables.setVar","varName":"a","varValue":"1"})").empty());
    EXPECT_TRUE(Send(R"({"type":"web.variables.getAllVars","callbackId":""})").empty());
    EXPECT_EQ(Get("a"), "window.cb(null);"); // the request without a callback did nothing

    // Each reply carries false, or null for getVar, with the reason; a varName that is present but
    // empty counts as missing, and a fileName of blanks only is refused as invalid rather than
    // missing.
    const struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {R"({"type":"web.variables.setVar","callbackId":"cb","varValue":"1"})",
         R"(window.cb(false, "Missing required parameters");)"},
        {R"({"type":"web.variables.setVar","callbackId":"cb","varName":""})",
         R"(window.cb(false, "Missing required parameters");)"},
        {R"({"type":"web.variables.getVar","callbackId":"cb"})", R"(window.cb(null, "Missing required parameters");)"},
        {R"({"type":"web.variables.saveVariables","callbackId":"cb"})",
         R"(window.cb(false, "Missing required parameters");)"},
        {R"({"type":"web.variables.loadVariables","callbackId":"cb","fileName":""})",
         R"(window.cb(false, "Missing required parameters");)"},
        {R"({"type":"web.variables.saveVariables","callbackId":"cb","fileName":"   "})",
         R"(window.cb(false, "Invalid characters in path");)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Reply(c.request), c.reply) << c.request;
}

TEST_F(VariablesApiTest, GetAllVarsSendsCompactJsonAsOneText) {
    // With no variables the reply still passes a JSON text, the empty array, rather than null.
    EXPECT_EQ(All(), R"(window.cb("[]");)");
    Set("b", R"(say \"hi\" \\ done)");
    Set("a", R"(line1\nline2)");
    // The JSON text {"key":"a","value":"line1\nline2"}... escaped once more
    // for the script string.
    EXPECT_EQ(All(), R"(window.cb("[{\"key\":\"a\",\"value\":\"line1\\nline2\"},)"
                     R"({\"key\":\"b\",\"value\":\"say \\\"hi\\\" \\\\ done\"}]");)");
}

TEST_F(VariablesApiTest, SaveWritesTheVariablesFile) {
    EXPECT_EQ(FileRequest("saveVariables", "empty.txt"), R"(window.cb(true, "0 variables saved");)");
    const std::string empty = ReadFile(FDir / "empty.txt");
    // Three marker bytes open the file, then the title line and the start of the stamp line; every
    // line ends with CR LF.
    const std::string head = "\xEF\xBB\xBF# Tessaloom Variables File\r\n# Generated: ";
    ASSERT_TRUE(empty.starts_with(head)) << empty;
    // The stamp runs from the end of head to the next CR LF; its wording is not checked, only that
    // it is not empty.
    const std::size_t stampEnd = empty.find("\r\n", head.size());
    ASSERT_NE(stampEnd, std::string::npos);
    EXPECT_GT(stampEnd, head.size()); // some date
    // For zero variables the count line and one empty line end the file.
    EXPECT_EQ(empty.substr(stampEnd), "\r\n# Variable Count: 0\r\n\r\n");

    // An '=' inside a value is written as is; loading splits at the first '=' only, so such a
    // value survives.
    Set("name", "value with = sign");
    Set("blank", "");
    // A relative name goes into the application folder; missing folders are made.
    EXPECT_EQ(FileRequest("saveVariables", "data/sub/vars.txt"), R"(window.cb(true, "2 variables saved");)");
    const std::string text = ReadFile(FDir / "data/sub/vars.txt");
    // Entries follow the header as name=value lines, blank before name although it was set later,
    // each ended by CR LF; an empty value leaves nothing after '='.
    EXPECT_TRUE(text.ends_with("\r\n# Variable Count: 2\r\n\r\nblank=\r\nname=value with = sign\r\n")) << text;

    // Saving again replaces the file and leaves no temporary file beside it.
    Clear("\"\"");
    // The folder's own path joined with the name reaches the same file as the relative name did.
    EXPECT_EQ(FileRequest("saveVariables", FDir.Path().string() + "/data/sub/vars.txt"),
              R"(window.cb(true, "0 variables saved");)");
    EXPECT_TRUE(ReadFile(FDir / "data/sub/vars.txt").ends_with("# Variable Count: 0\r\n\r\n"));
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir / "data/sub"), fs::directory_iterator()), 1);
}

TEST_F(VariablesApiTest, SaveFailureIsReportedWithTheSystemText) {
    // A regular file named plain stands where the save needs a folder, so making the folders
    // fails.
    WriteFile(FDir / "plain", "a file, not a folder");
    const std::string reply = FileRequest("saveVariables", "plain/vars.txt");
    // Only the shape is checked: false with a quoted, non-empty text, since the system's wording
    // varies.
    EXPECT_TRUE(reply.starts_with("window.cb(false, \"")) << reply;
    EXPECT_NE(reply, R"(window.cb(false, "");)");
}

TEST_F(VariablesApiTest, SaveRefusesToReplaceAPipe) {
    // Saving never opens the target itself, so a pipe cannot block it; but
    // moving the finished file into place would replace the pipe. (Never a
    // system device here: a faulty save would replace it on the test machine.)
    const fs::path pipe = FDir / "pipe";
    // mkfifo makes a named pipe that only the owner may read and write; 0 means it was made.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The refusal names the resolved full path, not the name as sent.
    EXPECT_EQ(FileRequest("saveVariables", "pipe"), "window.cb(false, \"Not a regular file: " + pipe.string() + "\");");
    // The pipe is still a pipe afterwards, so nothing was moved over it.
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir.Path()), fs::directory_iterator()), 1); // no temporary left
}

TEST_F(VariablesApiTest, LoadFollowsTheReaderRules) {
    // These two exist before loading; a load adds and overwrites but removes nothing.
    Set("keep", "untouched");
    Set("plain", "old");
    // Line by line: marker bytes and a comment line, an empty line, an LF-ended line, a CR-ended
    // line, a line with no name, one without '=', one whose name is only blanks, a value holding
    // '=', a repeat of plain, and a tab-indented last line with no line break.
    WriteFile(FDir / "in.txt",
              "\xEF\xBB\xBF# comment=ignored\r\n"
              "\r\n"
              "plain=new\n"
              "  spaced  =  inner blanks stay, end blanks go   \r"
              "=no name\r\n"
              "no equals sign\r\n"
              "   = blank name\r\n"
              "first=a=b\r\n"
              "plain=newer\r\n"
              "\tlast=x");
    // Five lines are taken, plain twice plus spaced, first and last, so the count is of accepted
    // lines, not of distinct names.
    EXPECT_EQ(FileRequest("loadVariables", "in.txt"), R"(window.cb(true, "5 variables loaded");)");
    EXPECT_EQ(Get("keep"), R"(window.cb("untouched");)");
    // The later plain line wins.
    EXPECT_EQ(Get("plain"), R"(window.cb("newer");)");
    // Blanks around the name are dropped; of the value only the trailing blanks go.
    EXPECT_EQ(Get("spaced"), R"(window.cb("  inner blanks stay, end blanks go");)");
    EXPECT_EQ(Get("first"), R"(window.cb("a=b");)");
    // The leading tab is trimmed, and the final line is read without a line break.
    EXPECT_EQ(Get("last"), R"(window.cb("x");)");
    // A line starting with # is skipped although it holds '='.
    EXPECT_EQ(Get("# comment"), "window.cb(null);");

    // Loading the same file again counts the same and changes nothing.
    const std::string before = All();
    EXPECT_EQ(FileRequest("loadVariables", "in.txt"), R"(window.cb(true, "5 variables loaded");)");
    EXPECT_EQ(All(), before);
}

TEST_F(VariablesApiTest, LoadOfMissingFileNamesTheResolvedPath) {
    // sub does not exist, yet the name resolves to missing.txt directly in the folder, as the
    // message shows.
    EXPECT_EQ(FileRequest("loadVariables", "sub/../missing.txt"),
              "window.cb(false, \"Variable file not found: " + FDir.Path().string() + "/missing.txt\");");
    fs::create_directory(FDir / "folder");
    // A folder is not a variable file, so it gets the same not-found reply.
    EXPECT_EQ(FileRequest("loadVariables", "folder"),
              "window.cb(false, \"Variable file not found: " + FDir.Path().string() + "/folder\");");
}

// The file format has no escaping; these are its documented quirks, kept so
// that files stay exchangeable.
TEST_F(VariablesApiTest, SaveAndLoadRoundTripQuirks) {
    // The line break splits the saved line, so its second half loads as a variable of its own,
    // second with the value part.
    Set("multi", R"(first\nsecond=part)");
    // Loading splits at the first '=', turning this into key with the value with=equals.
    Set("key=with", "equals");
    // Written to the file but read back as a comment line, so it is lost.
    Set("#hidden", "skipped");
    // Loading trims the trailing blanks but keeps the leading ones.
    Set("tail", "  lead and tail  ");
    EXPECT_EQ(FileRequest("saveVariables", "q.txt"), R"(window.cb(true, "4 variables saved");)");
    // Clearing everything first leaves only what the file brings back.
    Clear("\"\"");
    // The four loaded are multi, second, key and tail.
    EXPECT_EQ(FileRequest("loadVariables", "q.txt"), R"(window.cb(true, "4 variables loaded");)");
    EXPECT_EQ(All(), R"(window.cb("[{\"key\":\"key\",\"value\":\"with=equals\"},)"
                     R"({\"key\":\"multi\",\"value\":\"first\"},)"
                     R"({\"key\":\"second\",\"value\":\"part\"},)"
                     R"({\"key\":\"tail\",\"value\":\"  lead and tail\"}]");)");
}

TEST_F(VariablesApiTest, ClearByListOrEverything) {
    // Gives a, b, c and d the value 1 before each kind of clearing.
    const auto fill = [this] {
        for (const char* name : {"a", "b", "c", "d"}) Set(name, "1");
    };
    fill();
    // Both | and , separate names, blanks around a name are trimmed, and the empty entry and the
    // unknown nope add nothing: a, b and c go, 3 in all.
    EXPECT_EQ(Clear(R"("a|b, c,,nope|")"), R"(window.cb(true, "3 variables cleared");)");
    EXPECT_EQ(All(), R"(window.cb("[{\"key\":\"d\",\"value\":\"1\"}]");)");

    fill();
    // Text of only blanks and a tab clears everything, and the reply counts what was there.
    EXPECT_EQ(Clear(R"(" \t ")"), R"(window.cb(true, "All 4 variables cleared");)");
    EXPECT_EQ(All(), R"(window.cb("[]");)");
    // A request without variableNames also clears everything, here with nothing left.
    EXPECT_EQ(Reply(R"({"type":"web.variables.clearVariables","callbackId":"cb"})"),
              R"(window.cb(true, "All 0 variables cleared");)");

    // An array names exactly the variables to remove; it never means "all".
    fill();
    // Only string items match, and untrimmed: " b" names nothing, 7 and the object are skipped, so
    // only a and d go.
    EXPECT_EQ(Clear(R"(["a", " b", 7, {"c":1}, "d"])"), R"(window.cb(true, "2 variables cleared");)");
    EXPECT_EQ(All(), R"(window.cb("[{\"key\":\"b\",\"value\":\"1\"},{\"key\":\"c\",\"value\":\"1\"}]");)");
    // An empty array removes nothing.
    EXPECT_EQ(Clear("[]"), R"(window.cb(true, "0 variables cleared");)");
}

} // namespace
} // namespace tessaloom
