/*
 * Tests TShellApi's three requests: web.shell.command, web.shell.execute and
 * web.shell.showInExplorer. The tests send JSON through RecordingHost and compare the single reply
 * script each request produces. Desktop actions go to RecordingLauncher, which records a line per
 * call and answers with a chosen code, so nothing is opened. Commands really run under /bin/sh,
 * which lets the tests check output capture, exit codes, time limits, output caps, working
 * folders, reply order through TMessageDispatcher, and the stopping of a running command when the
 * module is destroyed. Where a node binary exists, the command's output is also evaluated as the
 * page would see it.
 */
#include "bridge/ShellApi.h"

#include "bridge/Dispatcher.h"

#include "support/Fixtures.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::RecordingHost;
using test::TempDir;

// Records what the page asked the desktop to do, and answers with a
// chosen code instead of starting anything.
class RecordingLauncher : public IDesktopLauncher {
public:
    // Each action records one line describing its arguments and returns FAnswer. OpenTerminal also
    // keeps its argv for inspection.
    TLaunchCode OpenUrl(const std::string& url) override { return Record("url " + url); }
    TLaunchCode OpenPath(const std::string& path) override { return Record("open " + path); }
    TLaunchCode StartProgram(const std::string& program, const std::string& arguments,
                             const std::string& workingDir) override {
        return Record("start " + program + " [" + arguments + "] in [" + workingDir + "]");
    }
    TLaunchCode ShowItem(const std::string& path) override { return Record("show item " + path); }
    TLaunchCode ShowFolder(const std::string& path) override { return Record("show folder " + path); }
    TLaunchCode OpenTerminal(const std::vector<std::string>& argv, const std::string& workingDir) override {
        FTerminalArgv = argv;
        return Record("terminal in [" + workingDir + "]");
    }

    std::vector<std::string> FCalls;
    std::vector<std::string> FTerminalArgv;
    // Launched by default. Tests set a refusal code here to check the text each request replies
    // with.
    TLaunchCode FAnswer = TLaunchCode::Launched;

private:
    TLaunchCode Record(std::string call) {
        FCalls.push_back(std::move(call));
        return FAnswer;
    }
};

#ifdef TESSALOOM_NODE
constexpr std::string_view kNode = TESSALOOM_NODE;
#else
constexpr std::string_view kNode;
#endif

// The arguments the page's callback `cb` receives from the reply script,
// as JSON text, evaluated by a JavaScript engine.
std::string PageReceives(const std::string& script) {
    TempDir dir;
    test::WriteFile(dir / "reply.js",
                    "globalThis.window = globalThis;\nlet got;\nglobalThis.cb = (...args) => { got = args; };\n" +
                        script + "\nprocess.stdout.write(JSON.stringify(got));\n");
    const std::string command =
        "'" + std::string(kNode) + "' '" + (dir / "reply.js").string() + "' > '" + (dir / "out.json").string() + "'";
    if (std::system(command.c_str()) != 0) return "node failed";
    return test::ReadFile(dir / "out.json");
}

// Quotes text as a JSON string, escaping only double quote, backslash and line feed. Every other
// byte is copied unchanged.
std::string Json(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

class ShellApiTest : public testing::Test {
protected:
    // Each request must give at most one script. When none is given, the reply reads as an empty
    // string.
    std::string Reply(const std::string& json) { return Reply(FApi, json); }
    std::string Reply(TShellApi& api, const std::string& json) {
        const std::vector<std::string> scripts = FHost.Send(api, json);
        EXPECT_LE(scripts.size(), 1u) << json;
        return scripts.empty() ? std::string() : scripts.back();
    }
    std::string CommandReply(const std::string& command, const std::string& more = {}) {
        // more is appended after the command member, so it must start with a comma.
        return Reply(R"({"type":"web.shell.command","callbackId":"cb","command":)" + Json(command) + more + "}");
    }
    // This is the successful command reply: the output text, escaped for the script, followed by
    // null.
    static std::string Output(const std::string& text) {
        return "window.cb(\"" + EscapeScriptString(text) + "\", null);";
    }

    TempDir FDir;
    RecordingHost FHost;
    RecordingLauncher FLauncher;
    TShellApi FApi{FHost, FHost, FLauncher};
};

constexpr std::string_view kNoOutput = "Command executed successfully but produced no output. Exit code: ";
constexpr std::string_view kTimedOut = "\r\n[Command timed out after 30 seconds]";

// ---- web.shell.command ----

TEST_F(ShellApiTest, CommandOutputArrivesInThePageUnchanged) {
    if (kNode.empty() || !fs::exists(kNode)) GTEST_SKIP() << "needs node, the JavaScript engine";
    const std::string reply =
        CommandReply(R"(printf 'C:\\new\\t "quoted" \\" end\r\nline two\rlone\n'; printf 'err\r\n' >&2)");
    EXPECT_EQ(PageReceives(reply), R"(["C:\\new\\t \"quoted\" \\\" end\r\nline two\rlone\nerr\r\n",null])");
}

TEST_F(ShellApiTest, CommandRepliesWithTheOutputOrTheExitCode) {
    const struct {
        std::string command;
        std::string text;
    } cases[] = {
        {"true", std::string(kNoOutput) + "0"},
        {"", std::string(kNoOutput) + "0"}, // an empty command runs like any other
        {"exit 255", std::string(kNoOutput) + "255"},
        {"echo out; echo err >&2; exit 4", "out\nerr\n"},
        // Ill-formed UTF-8 reads as U+FFFD; a well-formed character is kept whole.
        {R"(printf '\377ok \303\274')", "\xEF\xBF\xBDok \xC3\xBC"},
    };
    // Output is stdout followed by stderr, as "out\nerr\n" shows. When there is none, the exit
    // code is reported instead, for example 255 for "exit 255".
    for (const auto& c : cases) EXPECT_EQ(CommandReply(c.command), Output(c.text)) << c.command;

    // Exit codes are shown as unsigned 32-bit numbers (a Linux command ends
    // with 0..255, but a status of -1 must not read as negative).
    TCapturedOutput minusOne;
    // Casting -1 to a 32-bit unsigned value gives 4294967295, which is the number the text must
    // show.
    minusOne.exitCode = static_cast<std::uint32_t>(-1);
    EXPECT_EQ(CommandOutputText(minusOne, 10), std::string(kNoOutput) + "4294967295");
}

TEST_F(ShellApiTest, CommandFailuresAreClear) {
    const std::string missingDir = (FDir / "missing").string();
    const struct {
        std::string json;
        std::string reply;
    } cases[] = {
        {R"({"type":"web.shell.command","callbackId":"cb"})", R"(window.cb(null, "Missing command parameter");)"},
        {R"({"type":"web.shell.command","callbackId":"cb","command":"echo a\u0000rm x"})",
         R"(window.cb(null, "Failed to execute command: The command holds a NUL character");)"},
        {R"({"type":"web.shell.command","callbackId":"cb","command":"pwd","workingDir":)" + Json(missingDir) + "}",
         "window.cb(null, \"Failed to execute command: The working directory does not exist: " + missingDir + "\");"},
        // The same texts with a visible window, and no window opened.
        {R"({"type":"web.shell.command","callbackId":"cb","command":"pwd","showWindow":true,"workingDir":)" +
             Json(missingDir) + "}",
         "window.cb(null, \"Failed to execute command: The working directory does not exist: " + missingDir + "\");"},
        // Present, even empty, counts: the command runs.
        {R"({"type":"web.shell.command","callbackId":"cb","command":""})", Output(std::string(kNoOutput) + "0")},
        // Without callbackId the default reply function answers.
        {R"({"type":"web.shell.command","command":"echo hi"})", R"(window.webShellCommandCallback("hi\n", null);)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Reply(c.json), c.reply) << c.json;
    // No case reached the launcher, which includes the showWindow case whose working folder is
    // missing.
    EXPECT_TRUE(FLauncher.FCalls.empty());

    // A callbackId that is there but empty names no function: nothing is run.
    const fs::path marker = FDir / "ran";
    EXPECT_EQ(
        Reply(R"({"type":"web.shell.command","callbackId":"","command":)" + Json("touch " + marker.string()) + "}"),
        "");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ShellApiTest, CommandRunsInItsWorkingFolderGivenWithEitherSeparator) {
    fs::create_directories(FDir / "a" / "b");
    // Only the last separator is a backslash. The reply shows that pwd ran in a/b, so the
    // backslash was treated as a folder separator.
    const std::string windowsStyle = (FDir / "a").string() + "\\b";
    EXPECT_EQ(CommandReply("pwd", ",\"workingDir\":" + Json(windowsStyle)), Output((FDir / "a" / "b").string() + "\n"));
}

TEST_F(ShellApiTest, CommandAnswersOffTheCallingThreadInThePagesOrder) {
    // A slow command, then a quick request: the page gets the answers in the
    // order it asked, and nothing is answered during the calls.
    TMessageDispatcher dispatcher(FHost);
    dispatcher.RegisterModule(ApiModule::Shell, FApi);
    // Both calls return before any reply: the slow command answers later, and the quick execute
    // reply is held back as well.
    dispatcher.WVBrowser1WebMessageReceived(
        R"({"type":"web.shell.command","callbackId":"slow","command":"sleep 0.2; echo slow"})");
    dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.shell.execute","callbackId":"quick","filePath":""})");
    EXPECT_TRUE(FHost.FScripts.empty());
    // RunPostedUntil runs the posted work until both scripts have arrived. The slow reply must
    // still come first.
    ASSERT_TRUE(FHost.RunPostedUntil([this] { return FHost.FScripts.size() == 2; }));
    EXPECT_EQ(FHost.FScripts, (std::vector<std::string>{R"(window.slow("slow\n", null);)",
                                                        R"(window.quick(false, "File path is required");)"}));
}

TEST_F(ShellApiTest, CommandsOutlivingTheLimitAreStoppedWithTheirChildren) {
    // The limit is 300 ms, yet the expected text still says 30 seconds.
    TShellApi quick(FHost, FHost, FLauncher, {.timeLimit = 300ms});
    const struct {
        std::string command;
        std::string text;
    } cases[] = {
        {"printf 'so far'; exec sleep 60", "so far" + std::string(kTimedOut)},
        {"exec sleep 60", std::string(kTimedOut)}, // no output: the reply begins with the line break
        {"sleep 60 &", std::string(kTimedOut)},    // the shell has ended, its child holds the output
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Reply(quick, R"({"type":"web.shell.command","callbackId":"cb","command":)" + Json(c.command) + "}"),
                  Output(c.text))
            << c.command;
        // Each case must end far sooner than its 60-second sleep would, which shows that the
        // processes were killed rather than waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.command;
    }
}

TEST_F(ShellApiTest, HugeOutputIsCutAtTheCapAndSaysSo) {
    TShellApi capped(FHost, FHost, FLauncher, {.timeLimit = 60s, .maxOutputBytes = 1000});
    // 2000 two-byte characters: the cap falls in the middle of one.
    const std::string reply =
        Reply(capped, R"({"type":"web.shell.command","callbackId":"cb","command":)" +
                          Json("i=0; while [ $i -lt 2000 ]; do printf 'x\\303\\274'; i=$((i+1)); done") + "}");
    std::string kept;
    // Each loop prints three bytes: x and then ü (0xC3 0xBC). So 333 loops make 999 bytes, and the
    // x of the 334th loop brings the total to 1000. The 0xC3 that follows starts the ü that the
    // cap cuts.
    for (int i = 0; i < 333; ++i) kept += "x\xC3\xBC";
    kept += "x"; // the 1000th byte begins a character that was cut: dropped, not U+FFFD
    EXPECT_EQ(reply, Output(kept + "\r\n[Output truncated: only the first 1000 bytes are shown]"));
}

// ---- a visible window ----

TEST_F(ShellApiTest, ShowWindowOnlyForTrueAndTheWindowBehaviour) {
    const struct {
        std::string members;
        std::vector<std::string> argv; // empty: captured instead
    } cases[] = {
        {R"("showWindow":true,"windowBehavior":0)", {"/bin/sh", "-c", "echo hi"}},
        {R"("showWindow":"true","windowBehavior":"5")",
         {"/bin/sh", "-c", R"(/bin/sh -c "$1"; sleep "$2")", "sh", "echo hi", "5"}},
        {R"("showWindow":true,"windowBehavior":"soon")",
         {"/bin/sh", "-c", R"(/bin/sh -c "$1"; sleep "$2")", "sh", "echo hi", "3"}},
        {R"("showWindow":true)", {"/bin/sh", "-c", R"(/bin/sh -c "$1"; sleep "$2")", "sh", "echo hi", "3"}},
        {R"("showWindow":true,"windowBehavior":2.5)",
         {"/bin/sh", "-c", R"(/bin/sh -c "$1"; sleep "$2")", "sh", "echo hi", "3"}},
        {R"("showWindow":true,"windowBehavior":-7)", {"/bin/sh", "-c", "echo hi"}},
        {R"("showWindow":"TRUE")", {}},
        {R"("showWindow":1)", {}},
        {R"("showWindow":false)", {}},
    };
    for (const auto& c : cases) {
        FLauncher.FCalls.clear();
        FLauncher.FTerminalArgv.clear();
        const std::string reply = CommandReply("echo hi", "," + c.members);
        // An empty argv means the command was captured in the usual way and no terminal was asked
        // for.
        if (c.argv.empty()) {
            EXPECT_EQ(reply, Output("hi\n")) << c.members;
            EXPECT_TRUE(FLauncher.FCalls.empty()) << c.members;
        } else {
            EXPECT_EQ(reply, Output("Command window opened successfully")) << c.members;
            EXPECT_EQ(FLauncher.FTerminalArgv, c.argv) << c.members;
        }
    }

    // -1 waits for a key after the command.
    CommandReply("echo hi", R"(,"showWindow":true,"windowBehavior":-1)");
    ASSERT_EQ(FLauncher.FTerminalArgv.size(), 5u);
    EXPECT_NE(FLauncher.FTerminalArgv[2].find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(FLauncher.FTerminalArgv[4], "echo hi");

    FLauncher.FAnswer = TLaunchCode::FileNotFound;
    // FileNotFound from OpenTerminal is reported as "no terminal emulator found".
    EXPECT_EQ(CommandReply("echo hi", R"(,"showWindow":true)"),
              R"(window.cb(null, "Failed to execute command: No terminal emulator was found");)");
}

TEST(ShellTerminalCommandTest, TheCommandsOwnExitDoesNotSkipTheWait) {
    // With a 1-second wait, argv holds sh, -c, the wrapper, $0, the command and the seconds: six
    // entries.
    const std::vector<std::string> argv = TerminalCommand("echo first; exit 7", 1);
    ASSERT_EQ(argv.size(), 6u);
    // The wrapper run as the terminal would, with 0 for the seconds.
    const TCapturedOutput captured =
        RunCaptured("set -- 'echo first; exit 7' 0; " + argv[2] + "; echo waited", "", {.timeLimit = 60s});
    EXPECT_EQ(captured.output, "first\nwaited\n");
}

// ---- web.shell.execute and web.shell.showInExplorer ----

TEST_F(ShellApiTest, ExecuteOpensEachKindOfTargetTheDesktopsWay) {
    // The targets are a plain text file, an executable script with an interpreter line, an
    // executable file with no interpreter line, and a folder.
    test::WriteFile(FDir / "notes.txt", "text");
    test::WriteFile(FDir / "tool.sh", "#!/bin/sh\necho tool\n");
    fs::permissions(FDir / "tool.sh", fs::perms::owner_all);
    test::WriteFile(FDir / "marked.txt", "executable bit but no program");
    fs::permissions(FDir / "marked.txt", fs::perms::owner_all);
    fs::create_directories(FDir / "folder");
    const std::string dir = FDir.Path().string();
    const struct {
        std::string members;
        std::string call;
    } cases[] = {
        {R"("filePath":"https://example.org/a?b=1")", "url https://example.org/a?b=1"},
        {R"("filePath":"mailto:someone@example.org")", "url mailto:someone@example.org"},
        {R"("filePath":)" + Json(dir + "/notes.txt"), "open " + dir + "/notes.txt"},
        {R"("filePath":)" + Json(dir + "\\folder"), "open " + dir + "/folder"},
        {R"("filePath":)" + Json(dir + "/marked.txt"), "open " + dir + "/marked.txt"},
        {R"("filePath":)" + Json(dir + "/tool.sh") + R"(,"arguments":"-a \"b c\"","workingDir":)" +
             Json(dir + "/folder"),
         "start " + dir + "/tool.sh [-a \"b c\"] in [" + dir + "/folder]"},
        {R"("filePath":)" + Json(dir + "/sub/../tool.sh"), "start " + dir + "/tool.sh [] in []"},
    };
    for (const auto& c : cases) {
        FLauncher.FCalls.clear();
        EXPECT_EQ(Reply(R"({"type":"web.shell.execute","callbackId":"cb",)" + c.members + "}"), "window.cb(true);")
            << c.members;
        EXPECT_EQ(FLauncher.FCalls, std::vector<std::string>{c.call}) << c.members;
    }

    // A bare program name is found along PATH.
    FLauncher.FCalls.clear();
    // A bare name such as "sh" is resolved along PATH to an absolute program path before it is
    // started.
    EXPECT_EQ(Reply(R"({"type":"web.shell.execute","callbackId":"cb","filePath":"sh"})"), "window.cb(true);");
    ASSERT_EQ(FLauncher.FCalls.size(), 1u);
    EXPECT_TRUE(FLauncher.FCalls[0].starts_with("start /")) << FLauncher.FCalls[0];
    EXPECT_TRUE(FLauncher.FCalls[0].ends_with("/sh [] in []")) << FLauncher.FCalls[0];
}

TEST_F(ShellApiTest, ExecuteFailuresUseTheShellsTexts) {
    const std::string dir = FDir.Path().string();
    const struct {
        std::string members;
        std::string reply;
    } cases[] = {
        {R"("filePath":"")", R"(window.cb(false, "File path is required");)"},
        {"", R"(window.cb(false, "File path is required");)"},
        {R"("filePath":)" + Json(dir + "/missing.txt"), R"(window.cb(false, "The specified file was not found");)"},
        {R"("filePath":"no-such-program-anywhere")", R"(window.cb(false, "The specified file was not found");)"},
        {R"("filePath":)" + Json(dir + "/missing/x.txt"), R"(window.cb(false, "The specified path was not found");)"},
        {R"("filePath":)" + Json(dir) + R"(,"workingDir":)" + Json(dir + "/missing"),
         R"(window.cb(false, "The specified path was not found");)"},
        {R"("filePath":"a\u0000b")", R"(window.cb(false, "Invalid characters in path");)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reply(R"({"type":"web.shell.execute","callbackId":"cb")" +
                        (c.members.empty() ? "" : "," + c.members) + "}"),
                  c.reply)
            << c.members;
    // A member of the wrong type gets the reader's own text.
    EXPECT_TRUE(Reply(R"({"type":"web.shell.execute","callbackId":"cb","filePath":{"x":1}})")
                    .starts_with(R"(window.cb(false, "Member \"filePath\" )"));
    EXPECT_TRUE(FLauncher.FCalls.empty());

    // What the desktop refuses, by its code.
    const struct {
        // The same launcher code produces a different text for execute than for showInExplorer. An
        // unknown code shows its number in both.
        TLaunchCode code;
        std::string execute;
        std::string showInExplorer;
    } refusals[] = {
        {TLaunchCode::FileNotFound, "The specified file was not found", "Windows Explorer was not found"},
        {TLaunchCode::NoAssociation, "There is no application associated with the given file name extension",
         "Failed to show in Explorer (code: 31)"},
        {TLaunchCode::AccessDenied, "Access to the file is denied", "Access to the path is denied"},
        {static_cast<TLaunchCode>(99), "Unknown error occurred (code: 99)", "Failed to show in Explorer (code: 99)"},
    };
    for (const auto& r : refusals) {
        FLauncher.FAnswer = r.code;
        EXPECT_EQ(Reply(R"({"type":"web.shell.execute","callbackId":"cb","filePath":)" + Json(dir) + "}"),
                  "window.cb(false, " + Json(r.execute) + ");");
        EXPECT_EQ(Reply(R"({"type":"web.shell.showInExplorer","callbackId":"cb","filePath":)" + Json(dir) + "}"),
                  "window.cb(false, " + Json(r.showInExplorer) + ");");
    }

    // Without a reply function nothing is done.
    FLauncher.FCalls.clear();
    // Unlike web.shell.command, execute has no default reply function. Without a string
    // callbackId, nothing is launched and no reply is sent.
    EXPECT_EQ(Reply(R"({"type":"web.shell.execute","filePath":)" + Json(dir) + "}"), "");
    EXPECT_EQ(Reply(R"({"type":"web.shell.execute","callbackId":{"a":1},"filePath":)" + Json(dir) + "}"), "");
    EXPECT_TRUE(FLauncher.FCalls.empty());
}

TEST_F(ShellApiTest, ShowInExplorerSelectsAFileOpensAFolderAndRefusesAMissingPath) {
    test::WriteFile(FDir / "a" / "file.txt", "x");
    const std::string dir = FDir.Path().string();
    const struct {
        std::string path;
        std::string reply;
        std::vector<std::string> calls;
    } cases[] = {
        {dir + "/a/file.txt", "window.cb(true);", {"show item " + dir + "/a/file.txt"}},
        {dir + "\\a", "window.cb(true);", {"show folder " + dir + "/a"}},
        {dir + "/a/gone.txt", R"(window.cb(false, "The specified path does not exist");)", {}},
        {"", R"(window.cb(false, "File path is required");)", {}},
    };
    for (const auto& c : cases) {
        FLauncher.FCalls.clear();
        EXPECT_EQ(Reply(R"({"type":"web.shell.showInExplorer","callbackId":"cb","filePath":)" + Json(c.path) + "}"),
                  c.reply)
            << c.path;
        EXPECT_EQ(FLauncher.FCalls, c.calls) << c.path;
    }
}

// ---- the module going ----

TEST(ShellApiLifetimeTest, DestroyingTheModuleStopsARunningCommandAndAnswersNothing) {
    TempDir dir;
    RecordingHost host;
    RecordingLauncher launcher;
    const fs::path pidFile = dir / "pid";
    const fs::path ready = dir / "ready";
    auto api = std::make_unique<TShellApi>(host, host, launcher);
    rapidjson::Document request;
    // The shell writes its PID to one file and then renames it to "ready", so "ready" only appears
    // once it holds the complete PID. exec then turns the shell into the sleep, so that PID is the
    // sleeping process.
    ASSERT_TRUE(ParseRequest(R"({"type":"web.shell.command","callbackId":"cb","command":"echo $$ > )" +
                                 pidFile.string() + "; mv " + pidFile.string() + " " + ready.string() +
                                 R"(; exec sleep 60"})",
                             request));
    // The request is accepted for asynchronous handling. Its completion callback must never run,
    // because the module will be gone by then.
    ASSERT_TRUE(
        api->HandleAsync("web.shell.command", request, [] { ADD_FAILURE() << "answered after the module went"; }));
    // Until the command has really started.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(ready));
    const std::string pid = test::ReadFile(ready);

    const auto started = std::chrono::steady_clock::now();
    // Destroying the module must stop the 60-second sleep well before it would end.
    api.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    // Running everything that was posted must not produce any reply script.
    host.RunPosted();
    EXPECT_TRUE(host.FScripts.empty());
    // The command was the module's own child, killed and reaped: no entry left.
    EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.find('\n'))));
}

} // namespace
} // namespace tessaloom
