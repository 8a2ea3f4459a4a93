// The packaged host, started for real under X (Xvfb in CI) with the real
// browser engine. The fixture page reports what it sees as console lines,
// which the host writes to its debug output.

#include "e2e/HostProcess.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include "Packager.h"

#include "common/Text.h"
#include "content/LoopbackServer.h"
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tessaloom::test {
namespace {

// Limit for the engine to start and load a page under a virtual display; shorter waits are used
// once the page is known to run.
constexpr auto kPageTimeout = 60s;

// Quotes text the way the page writes a JSON string: say "hi" becomes "say \"hi\"", and
// backslashes are doubled.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Runs a shell command and returns its standard output. When the command cannot be started the
// result is empty, which callers read as a tool not installed or no window found.
std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (const size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
        pclose(pipe);
    }
    return output;
}

std::string ReadFileText(const fs::path& path) {
    // A missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own temporary folder with tmp and data inside it. Environment points the
// host's temporary and data locations there and passes FDialogAnswers as the answers to its
// dialogs, so a test sets the answers before calling Start.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping from SetUp leaves FDir empty and the test body unrun.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
        FDir = FTemp.Path();
        fs::create_directories(FDir / "tmp");
        fs::create_directories(FDir / "data");
    }

    // Packs the fixture page with the given extra configuration members.
    fs::path Package(const std::string& name, const std::string& projectMembers, const std::string& browserMembers = "",
                     const fs::path& fixture = TESSALOOM_E2E_FIXTURE, std::vector<std::string> encrypt = {}) {
        // projectMembers are spliced into "project" after homePage, browserMembers into "browser";
        // each must begin with a comma. The guid "{E2E-name}" names the host's folders and
        // settings key, which some tests look up afterwards.
        const fs::path config = FDir / (name + ".json");
        std::ofstream(config) << "{\"project\": {\"appTitle\": \"Fixture\", \"guid\": \"{E2E-" << name
                              << "}\", \"homePage\": \"index.html\"" << projectMembers
                              << ", \"window\": {\"width\": 800, \"height\": 600, \"title\": \"Fixture Window\"}"
                              << ", \"browser\": {\"zoomFactor\": \"1.0\", \"colorScheme\": \"Auto\"" << browserMembers
                              << "}}}";
        pack::PackOptions options;
        options.hostProgram = TESSALOOM_HOST_PROGRAM;
        options.inputFolder = fixture;
        options.configFile = config;
        // A folder per package name, so packages built within one test do not overwrite each
        // other.
        options.output = FDir / name / "Fixture";
        options.encryptPatterns = std::move(encrypt);
        fs::create_directories(options.output.parent_path());
        pack::Pack(options);
        return options.output;
    }

    std::map<std::string, std::string> Environment() const {
        // TESSALOOM_DEBUG turns on the debug lines the tests wait for, and TESSALOOM_TEST_DIALOGS
        // holds the comma-separated answers the host's dialogs take in turn. The engine runs
        // without sandbox, GPU or background traffic, and XDG_DATA_HOME and TMPDIR keep the host's
        // writes inside the test folder.
        return {
            {"TESSALOOM_DEBUG", "1"},
            {"TESSALOOM_TEST_DIALOGS", FDialogAnswers},
            {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --disable-component-update"},
            {"XDG_DATA_HOME", (FDir / "data").string()},
            {"TMPDIR", (FDir / "tmp").string()}};
    }

    std::unique_ptr<HostProcess> Start(const fs::path& program, const std::vector<std::string>& args = {},
                                       std::map<std::string, std::string> extra = {}) {
        auto environment = Environment();
        // Extra entries replace defaults of the same name.
        for (auto& [k, v] : extra) environment[k] = v;
        return std::make_unique<HostProcess>(program, args, environment);
    }

    TempDir FTemp;
    fs::path FDir;
    // The answer dialogs get unless a test sets another before starting the host.
    std::string FDialogAnswers = "ok";
};

TEST_F(HostTest, ServesThePackagedPageFromTheStoreWithTheScriptApi) {
    // Three configured scripts, the first creating the list the others append to; the page's own
    // script adds "page" between them.
    const std::string scripts =
        ", \"javascript\": \"window.__order = window.__order || []; window.__order.push('js1');\""
        ", \"javascript2\": \"window.__order.push('js2');\""
        ", \"javascript3\": \"window.__order.push('js3'); console.log('REPORT order=' + window.__order.join(','));\"";
    const fs::path exe = Package("serve", "", scripts);
    auto host = Start(exe, {"alpha", "beta gamma"});
    ASSERT_TRUE(
        host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT order="); }, kPageTimeout))
        << host->Output();
    ASSERT_TRUE(host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT args="); }, 20s))
        << host->Output();
    // These two reports may come late; the waits are not asserted, and the checks below show which
    // report is missing.
    host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT missing="); }, 10s);
    host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT image="); }, 10s);

    EXPECT_EQ(host->Report("api"), "function");
    EXPECT_EQ(host->Report("css"), "rgb(1, 2, 3)");
    EXPECT_EQ(host->Report("image"), "48x48");
    EXPECT_EQ(host->Report("json"), "200:{\"name\": \"fixture data\"}");
    EXPECT_EQ(host->Report("missing"), "404:");
    // The first configured script runs before the page's own script, the second and third after
    // it.
    EXPECT_EQ(host->Report("order"), "js1,page,js2,js3");
    // The page sees the program's path first, then the arguments as given, the blank inside "beta
    // gamma" kept.
    EXPECT_EQ(host->Report("args"), "[" + Quoted(exe.string()) + ",\"alpha\",\"beta gamma\"]");

    const std::string output = host->Output();
    // Lines from the resource server: a query removed, a relative address repaired, a binary
    // picture of 258 bytes, and a missing file.
    for (const std::string& line : std::vector<std::string>{
             "SUCCESS: Served text file index.html (", "Removing query parameters from: css/site.css?v=3",
             "Fixed relative URL resolution: file:///index.html/img/logo.png -> img/logo.png",
             "SUCCESS: Served binary file img/logo.png (258 bytes)", "ERROR: File not found in memory: missing.json",
             "webViewPath=", "param0=" + exe.string()})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

// Index of the first line that `match` accepts, or the number of lines.
std::size_t FirstLine(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& match) {
    // Gives lines.size() when nothing matches, so the ordering checks below also fail on a missing
    // line.
    return static_cast<std::size_t>(std::find_if(lines.begin(), lines.end(), match) - lines.begin());
}

// The archive loads on a worker while the engine starts; a damaged entry is
// still told as when loading came first: the lines up to it, then the error
// through the message dialog, and the entries before it are still served.
TEST_F(HostTest, ALoadErrorFoundOnTheWorkerReachesTheUserAsBefore) {
    // A package with one page and one picture whose stored bytes are changed in the finished file,
    // so the picture's CRC check fails while the archive loads.
    const fs::path app = FDir / "damaged-app";
    fs::create_directories(app);
    std::ofstream(app / "index.html") << "<!DOCTYPE html><script>console.log('REPORT loaded=yes');</script>";
    std::ofstream(app / "z.png") << "DAMAGED-ENTRY-MARKER"; // pictures are stored, so the bytes can be found
    const fs::path exe = Package("damaged", "", "", app);
    std::string bytes = ReadFileText(exe);
    const std::size_t marker = bytes.rfind("DAMAGED-ENTRY-MARKER");
    ASSERT_NE(marker, std::string::npos);
    // Flips the lowest bit of the marker's first byte ('D' becomes 'E'): the data changes but not
    // its length.
    bytes[marker] ^= 0x01;
    std::ofstream(exe, std::ios::binary | std::ios::trunc) << bytes;

    auto host = Start(exe);
    const auto isDialog = [](const std::string& l) {
        // Any dialog title, with the CRC message for z.png as its text.
        return l.starts_with("Dialog: ") && l.ends_with(": ZIP entry z.png has a bad CRC");
    };
    ASSERT_TRUE(host->WaitForLine(isDialog, kPageTimeout)) << host->Output();
    ASSERT_TRUE(host->WaitForLine("Console: REPORT loaded=yes", kPageTimeout)) << host->Output();

    const std::vector<std::string> lines = host->Lines();
    const auto is = [](const std::string& text) { return [text](const std::string& l) { return l == text; }; };
    const std::size_t loading = FirstLine(lines, is("Loading zip from exe file: " + exe.string()));
    // Two entries, the page and the damaged picture.
    const std::size_t opened = FirstLine(lines, is("Zip opened successfully. File count: 2"));
    const std::size_t index = FirstLine(lines, [](const std::string& l) {
        // The page is packed under an extra ".quib" name and decrypted on load.
        return l.starts_with("Decrypted text file: index.html.quib -> index.html (");
    });
    const std::size_t dialog = FirstLine(lines, isDialog);
    EXPECT_LT(loading, opened);
    EXPECT_LT(opened, index);
    EXPECT_LT(index, dialog) << host->Output();
    // The dialog line was found at all.
    EXPECT_LT(dialog, lines.size());
    // Loading stopped at the error: no summary, no external files.
    EXPECT_EQ(FirstLine(lines, [](const std::string& l) { return l.starts_with("Successfully loaded "); }),
              lines.size());
    EXPECT_EQ(FirstLine(lines, [](const std::string& l) { return l.starts_with("Scanning for external"); }),
              lines.size());
}

// The host's own executable holds the archive it serves from. Shrinking it
// (which the kernel refuses while it runs) or replacing it must not crash the
// host, and the page keeps reading the same bytes.
TEST_F(HostTest, APackageWhoseFileShrinksWhileTheHostRunsDoesNotCrashTheHost) {
    const fs::path app = FDir / "shrink-app";
    fs::create_directories(app);
    std::string picture(2 * 1024 * 1024, '\0');
    // Bytes that vary along the whole file, so a sum catches any part read from the wrong place.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(app / "big.png", std::ios::binary) << picture;
    // The page fetches big.png in a loop, 50 ms apart, reporting each result as "bytes:sum" with
    // the sum taken mod 65521, or "error".
    std::ofstream(app / "index.html") << R"(<!DOCTYPE html><script>
let n = 0;
function next() {
  fetch('big.png').then((r) => r.arrayBuffer()).then((b) => {
    let sum = 0;
    for (const v of new Uint8Array(b)) sum = (sum + v) % 65521;
    console.log('REPORT fetch' + (++n) + '=' + b.byteLength + ':' + sum);
    setTimeout(next, 50);
  }, () => console.log('REPORT fetch' + (++n) + '=error'));
}
next();
</script>)";
    // The same sum, worked out here over the original bytes.
    unsigned sum = 0;
    for (const char c : picture) sum = (sum + static_cast<unsigned char>(c)) % 65521;
    const std::string expected = std::to_string(picture.size()) + ":" + std::to_string(sum);

    const fs::path exe = Package("shrink", "", "", app);
    auto host = Start(exe);
    ASSERT_TRUE(host->WaitForLine("Console: REPORT fetch1=" + expected, kPageTimeout)) << host->Output();

    std::error_code shrunk;
    // The error_code overload does not throw when the shrink is refused; the result only goes into
    // the trace.
    fs::resize_file(exe, 4096, shrunk);
    SCOPED_TRACE("shrinking the running executable: " + (shrunk ? shrunk.message() : std::string("done")));
    const fs::path replacement = FDir / "replacement";
    std::ofstream(replacement) << "not the host";
    // Renaming over the path gives it a new file, while the file the running host was started from
    // is left as it was.
    fs::rename(replacement, exe);

    // substr(21) skips "Console: REPORT fetch", and stoi stops at the "=". The highest count seen
    // so far is kept.
    int last = 0;
    for (const std::string& line : host->Lines())
        if (line.starts_with("Console: REPORT fetch")) last = std::max(last, std::stoi(line.substr(21)));
    // Waiting for two fetches past the last one seen guarantees that at least one of them began
    // after the file changed.
    const std::string later = "Console: REPORT fetch" + std::to_string(last + 2) + "=";
    ASSERT_TRUE(host->WaitForLine([&](const std::string& l) { return l.starts_with(later); }, kPageTimeout))
        << host->Output();
    EXPECT_EQ(host->Report("fetch" + std::to_string(last + 2)), expected);
    // A zero timeout checks once that the host is still running.
    EXPECT_FALSE(host->WaitForExit(0s).has_value());
}

// titleType "0" shows the configured window title, "1" the page's title, "2" both joined by " : ".
TEST_F(HostTest, WindowCaptionFollowsTitleType) {
    if (CommandOutput("command -v xwininfo").empty()) GTEST_SKIP() << "xwininfo (x11-utils) is not installed";
    const struct {
        const char* titleType;
        const char* caption;
    } cases[] = {{"0", "\"Fixture Window\""}, {"1", "\"Fixture Start\""}, {"2", "\"Fixture Window : Fixture Start\""}};
    for (const auto& c : cases) {
        const fs::path exe =
            Package(std::string("title") + c.titleType, std::string(", \"titleType\": \"") + c.titleType + "\"");
        auto host = Start(exe);
        ASSERT_TRUE(host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT args="); },
                                      kPageTimeout))
            << host->Output();
        std::string windows;
        // Up to 50 tries 100 ms apart, since the caption can be set after the page reports.
        for (int attempt = 0; attempt < 50; ++attempt) {
            windows = CommandOutput("xwininfo -root -tree");
            if (windows.find(c.caption) != std::string::npos) break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_NE(windows.find(c.caption), std::string::npos) << "titleType " << c.titleType << "\n" << windows;
    }
}

// Full opacity is 0xFFFFFFFF, written as 4294967295 in the property.
TEST_F(HostTest, TheWindowFadesInToFullOpacity) {
    if (CommandOutput("command -v xprop").empty() || CommandOutput("command -v xdotool").empty())
        GTEST_SKIP() << "xprop (x11-utils) or xdotool is not installed";
    auto host = Start(Package("fade", ""));
    ASSERT_TRUE(host->WaitForLine("Window faded in", kPageTimeout)) << host->Output();
    // Only a window whose name is exactly "Fixture Window"; the first id found is used.
    const std::string window = CommandOutput("xdotool search --name '^Fixture Window$' | head -n 1");
    ASSERT_FALSE(window.empty());
    // The last step reaches the X server when the window's event loop flushes it.
    std::string opacity;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // substr drops the newline after the window id.
        opacity = CommandOutput("xprop -id " + window.substr(0, window.find('\n')) + " _NET_WM_WINDOW_OPACITY");
        if (opacity.find("= 4294967295") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(opacity.find("= 4294967295"), std::string::npos) << opacity;
}

TEST_F(HostTest, TheWindowsFrameFollowsTheConfiguration) {
    if (CommandOutput("command -v xprop").empty() || CommandOutput("command -v xdotool").empty())
        GTEST_SKIP() << "xprop (x11-utils) or xdotool is not installed";
    // The first "window" section counts: this one comes before the fixture's own.
    const fs::path exe = Package("frame", R"(, "window": {"width": 800, "height": 600, "title": "Fixture Window",)"
                                          R"( "frameless": "True", "resizable": "False", "stayOnTop": "True"})");
    auto host = Start(exe);
    ASSERT_TRUE(host->WaitForLine("Window faded in", kPageTimeout)) << host->Output();
    const std::string id = CommandOutput("xdotool search --name '^Fixture Window$' | head -n 1");
    ASSERT_FALSE(id.empty());
    const std::string properties = CommandOutput("xprop -id " + id.substr(0, id.find('\n')));
    // No decorations at all, on top of other windows, one size only.
    // Motif hints: flags (decorations given), functions, decorations (none).
    EXPECT_NE(properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x1, 0x0,"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_STATE_ABOVE"), std::string::npos) << properties;
    const std::string hints = CommandOutput("xprop -id " + id.substr(0, id.find('\n')) + " WM_NORMAL_HINTS");
    // The text after a label up to the end of its line, or empty when the label is missing.
    const auto size = [&](const std::string& label) {
        const std::size_t at = hints.find(label);
        return at == std::string::npos ? std::string()
                                       : hints.substr(at + label.size(), hints.find('\n', at) - at - label.size());
    };
    EXPECT_FALSE(size("program specified minimum size: ").empty()) << hints;
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(size("program specified minimum size: "), size("program specified maximum size: ")) << hints;
}

TEST_F(HostTest, TheBackgroundPictureShowsTheWindowAtOnce) {
    // The fixture with a background picture beside its pages.
    const fs::path app = FDir / "chrome-app";
    // The copy gets a picture named the way StoredPictureName forms it: "pictures\\logo.png" with
    // the "appback-" prefix becomes "appback-logo.png".
    fs::copy(TESSALOOM_E2E_FIXTURE, app, fs::copy_options::recursive);
    fs::copy_file(app / "img" / "logo.png", app / "appback-logo.png");
    const fs::path exe = Package("chrome",
                                 R"(, "ui": {"backgroundImg": "pictures\\logo.png", "appMargin": "12"},)"
                                 R"( "advanced": {"useShadow": "True", "shadowBlur": "4"})",
                                 "", app);
    auto host = Start(exe);
    EXPECT_TRUE(host->WaitForLine("Window shown with its background", kPageTimeout)) << host->Output();
    // No fade is logged when a background picture is configured.
    EXPECT_EQ(host->Output().find("Window faded in"), std::string::npos) << "no fade with a background picture";
}

TEST_F(HostTest, SecondStartBringsTheFirstUpUnlessItHasArguments) {
    // "oneInstance" lets a second start hand over to the first instead of loading.
    const fs::path exe = Package("single", ", \"compiler\": {\"oneInstance\": \"True\"}");
    auto first = Start(exe);
    ASSERT_TRUE(
        first->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT args="); }, kPageTimeout))
        << first->Output();

    auto second = Start(exe);
    EXPECT_EQ(second->WaitForExit(30s), 0) << second->Output();
    // The second start exits with 0 without loading the archive.
    EXPECT_EQ(second->Output().find("Loading zip from exe file"), std::string::npos) << second->Output();

    // An argument makes a start go ahead and load on its own.
    auto third = Start(exe, {"--something"});
    EXPECT_TRUE(
        third->WaitForLine([](const std::string& l) { return l.starts_with("Loading zip from exe file"); }, 30s))
        << third->Output();
}

TEST_F(HostTest, CloseSwitchEndsAtOnceAndBadSettingsEndWithTheirMessage) {
    const fs::path exe = Package("close", "");
    // "/CLOSE" ends the program before it loads anything.
    auto closing = Start(exe, {"/CLOSE"});
    EXPECT_EQ(closing->WaitForExit(30s), 0) << closing->Output();
    EXPECT_EQ(closing->Output().find("Loading zip from exe file"), std::string::npos) << closing->Output();

    // The unpackaged host has no settings to read, so it ends with code 1 and its message;
    // offscreen needs no display.
    auto bare = Start(TESSALOOM_HOST_PROGRAM, {}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(bare->WaitForExit(30s), 1) << bare->Output();
    EXPECT_NE(bare->Output().find("Failed to Load Resource Settings!"), std::string::npos) << bare->Output();

    // Section headers said to lie far beyond the end of the file.
    const fs::path damaged = FDir / "close" / "Damaged";
    // A copy of the packaged program, patched so its section table lies far out of the file; it
    // must fail the same way as the bare host.
    fs::copy_file(exe, damaged);
    fs::permissions(damaged, fs::perms::owner_exec, fs::perm_options::add);
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0x28); // e_shoff of a 64-bit ELF header
        const char offset[8] = {0, 0, 0, 0, 0, 0, 0, 0x7f};
        file.write(offset, sizeof offset);
    }
    auto broken = Start(damaged, {}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(broken->WaitForExit(30s), 1) << broken->Output();
    EXPECT_NE(broken->Output().find("Failed to Load Resource Settings!"), std::string::npos) << broken->Output();
}

TEST_F(HostTest, PageClosesTheHostWhichCleansItsFoldersUp) {
    // The third script asks the host to close through the page's message channel as soon as the
    // page has loaded.
    const std::string closeWhenLoaded = ", \"javascript3\": \"window.chrome.webview.postMessage('web.app.close');\"";
    const struct {
        const char* name;
        const char* browserMembers;
        // Whether the cache folder and its Cache subfolder are expected to exist after the host
        // closes.
        bool dataKept, cacheKept;
    } cases[] = {{"close", "", true, true},
                 {"closedel", ", \"delUserDataFolder\": \"True\"", false, false},
                 {"closecache", ", \"clearCache\": \"true\"", true, false}};
    for (const auto& c : cases) {
        const fs::path exe = Package(c.name, "", closeWhenLoaded + c.browserMembers);
        auto host = Start(exe);
        // The page itself closes the host, so the exit code comes without Terminate.
        ASSERT_EQ(host->WaitForExit(kPageTimeout), 0) << host->Output();
        const std::string id = std::string("{E2E-") + c.name + "}";
        EXPECT_FALSE(fs::exists(FDir / "tmp" / id)) << "the temporary application folder is deleted at close";
        // The data folder stays in every case; only its contents depend on the flags.
        const fs::path appData = FDir / "data" / "Brindlecove" / "Tessaloom" / id;
        EXPECT_TRUE(fs::exists(appData));
        EXPECT_EQ(fs::exists(appData / "EdgeCache"), c.dataKept) << c.name;
        EXPECT_EQ(fs::exists(appData / "EdgeCache" / "Cache"), c.cacheKept) << c.name;
    }
}

TEST_F(HostTest, PageWorksWithFilesFoldersVariablesAndDownloads) {
    LoopbackHttpServer server(
        {{"/hello", HttpRoute{200, "OK", {}, "hello"}}, {"/missing", HttpRoute{404, "Not Found", {}, "gone"}}});
    const fs::path work = FDir / "work";
    fs::create_directories(work);
    const fs::path exe = Package("api", "", "", TESSALOOM_E2E_API_FIXTURE);
    // The page gets the server's address and the work folder as its arguments.
    auto host = Start(exe, {server.Url(""), work.string()});
    ASSERT_TRUE(host->WaitForLine("Console: REPORT done=true", kPageTimeout)) << host->Output();

    const std::string note = (work / "note.txt").string();
    EXPECT_EQ(host->Report("write"), "true");
    EXPECT_EQ(host->Report("read"), "\"h\u00e9llo\\r\\nw\u00f6rld\"");
    // Three bytes of byte-order mark, then "héllo\r\nwörld" in UTF-8: 6 + 2 + 6 bytes, since é and
    // ö take two bytes each, for 17 in all.
    EXPECT_EQ(host->Report("size"), "17") << "byte-order mark and UTF-8 bytes";
    EXPECT_EQ(host->Report("list"), "[\"" + note + "\"]");
    EXPECT_EQ(host->Report("downloadMissing"), "\"rejected: HTTP 404: Not Found\"");
    EXPECT_EQ(host->Report("base64"), "\"aGVsbG8=\"");
    EXPECT_EQ(host->Report("getVar"), "\"teal\"");
    EXPECT_EQ(host->Report("delete"), "true");
    EXPECT_EQ(host->Report("existsAfterDelete"), "false");
    // The page gets the temporary folder with a trailing slash.
    EXPECT_EQ(host->Report("tempDir"), "\"" + (FDir / "tmp").string() + "/\"");
    ASSERT_TRUE(host->Report("download").has_value());
    EXPECT_TRUE(host->Report("download")->starts_with("{\"success\":true")) << *host->Report("download");
    EXPECT_EQ(ReadFileText(work / "hello.bin"), "hello");
    EXPECT_FALSE(fs::exists(work / "missing.bin")) << "no partial file after a failed transfer";
}

// FNV-1a over UTF-16 units, as the reply fixture reports it.
std::uint32_t Fnv(const std::string& utf8) {
    // Hashes 16-bit units starting from the FNV-1a offset basis with its prime, so a character
    // outside the Basic Multilingual Plane counts as two surrogate units, as in the page.
    const std::string bytes = Utf8ToUtf16Le(utf8);
    std::uint32_t hash = 0x811c9dc5;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
        hash = (hash ^ unit) * 0x01000193;
    }
    return hash;
}

// Answers far larger than a message reach the page whole and in order: a
// text with every character a script literal escapes and a surrogate pair
// across the first megabyte, and a listing of 1,500 long names - on a page
// that compiles scripts and on one whose policy forbids it.
TEST_F(HostTest, LargeAnswersReachThePageWholeAndInOrder) {
    const fs::path work = FDir / "work";
    fs::create_directories(work / "many");
    // 1,048,575 'a' units, then an emoji whose surrogate pair takes units 1,048,575 and 1,048,576,
    // so the pair straddles the 1,048,576-unit mark.
    std::string text(1024 * 1024 - 1, 'a');
    text += "\xF0\x9F\x98\x80";
    const std::string awkward =
        "\"quote\" \\back\\slash\r\nCRLF\ttab \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8 \x01 ";
    while (text.size() < 2300000) text += awkward;
    text += "END";
    std::ofstream(work / "big.txt", std::ios::binary) << text;
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) {
        // 1,500 names padded to a common length, so the listing is long as well as many.
        const fs::path path = work / "many" / ("entry-" + std::to_string(10000 + i) + "-named-long-enough-to-grow.txt");
        std::ofstream(path) << i;
        names.push_back(path.string());
    }
    // The expected listing is in byte order of the full paths.
    std::sort(names.begin(), names.end());
    std::string listing = "[";
    // No comma before the first name: the listing is only "[" at that point.
    for (const std::string& name : names) listing += (listing.size() > 1 ? "," : "") + Quoted(name);
    listing += "]";

    const fs::path exe = Package("replies", "", "", TESSALOOM_E2E_REPLY_FIXTURE);
    // "strict" gives the page a policy that forbids compiling scripts, which "compiles" reports.
    for (const std::string mode : {"plain", "strict"}) {
        SCOPED_TRACE(mode);
        auto host = Start(exe, {work.string(), mode});
        ASSERT_TRUE(host->WaitForLine("Console: REPORT done=true", kPageTimeout)) << host->Output();
        EXPECT_EQ(host->Report("compiles"), mode == "plain" ? "true" : "false");
        // The answers reach the page in the order they were asked for.
        EXPECT_EQ(host->Report("order"), R"(["text","exists","list"])");
        EXPECT_EQ(host->Report("exists"), "true");
        // Length in UTF-16 units, half the number of UTF-16 bytes.
        EXPECT_EQ(host->Report("length"), std::to_string(Utf8ToUtf16Le(text).size() / 2));
        EXPECT_EQ(host->Report("hash"), std::to_string(Fnv(text)));
        // The last five 'a', the emoji and the start of the first awkward piece, with its quote
        // escaped as the page reports it.
        EXPECT_EQ(host->Report("seam"), "\"aaaaa\xF0\x9F\x98\x80\\\"quot\"");
        EXPECT_EQ(host->Report("listed"), "1500");
        EXPECT_EQ(host->Report("listHash"), std::to_string(Fnv(listing)));
    }
}


TEST_F(HostTest, PageUsesTheRegistryTheShellAndTheSystem) {
    const fs::path exe = Package("native", "", "", TESSALOOM_E2E_API_FIXTURE);
    // The open dialog chooses a file, the save dialog is cancelled.
    FDialogAnswers = (FDir / "chosen file.txt").string() + ",cancel";
    // No notification service on this bus: the page learns it was not shown.
    auto host = Start(exe, {"-", FDir.string(), "native"},
                      {{"XDG_CONFIG_HOME", (FDir / "config").string()},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (FDir / "no-bus").string()}});
    ASSERT_TRUE(host->WaitForLine("Console: REPORT done=true", kPageTimeout)) << host->Output();

    EXPECT_EQ(host->Report("regWrite"), "true");
    EXPECT_EQ(host->Report("regRead"), "\"h\u00e9llo\\nw\u00f6rld\\nend\"")
        << "CR LF and CR read as LF; names ignore case";
    EXPECT_EQ(host->Report("regExists"), "true");
    EXPECT_EQ(host->Report("regDelete"), "true");
    EXPECT_EQ(host->Report("regExistsAfter"), "false");
    // The page's registry calls are stored in a file under the configured folder.
    EXPECT_TRUE(fs::exists(FDir / "config" / "tessaloom")) << "the registry lives under the XDG config home";
    EXPECT_EQ(host->Report("shell"), R"("back\\slash \"double\" 'single'\r\n")");
    // A command with no output and exit code 255 still gets a text answer, not an error.
    EXPECT_EQ(host->Report("shellExit"), "\"Command executed successfully but produced no output. Exit code: 255\"");
    EXPECT_EQ(host->Report("sysInfoKeys"), "14");
    ASSERT_TRUE(host->Report("sysInfoUser").has_value());
    EXPECT_NE(host->Report("sysInfoUser"), "\"Not Available\"");
    EXPECT_EQ(host->Report("notification"), "false");
    EXPECT_EQ(host->Report("openFile"), "\"" + (FDir / "chosen file.txt").string() + "\"");
    EXPECT_EQ(host->Report("saveFile"), "\"\"");
    EXPECT_NE(host->Output().find("Dialog: Pick a file: "), std::string::npos);
}

TEST_F(HostTest, SetStyleRestartsIntoTheStyleAtTheSameAddress) {
    const fs::path exe = Package("styles", "", "", TESSALOOM_E2E_API_FIXTURE);
    // The "styles" mode changes the style, which restarts the host, and the new instance's page
    // reports and ends.
    auto host = Start(exe, {"-", FDir.string(), "styles"});
    // The new instance writes to the same output; its page ends it once it
    // has reported.
    ASSERT_TRUE(host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT restarted="); },
                                  kPageTimeout))
        << host->Output();
    // GLOSSY is the only style listed.
    EXPECT_EQ(host->Report("styles"), R"(["GLOSSY"])");
    EXPECT_EQ(host->Report("unknownStyle"), R"("")");
    EXPECT_TRUE(host->Report("stillHere").has_value()) << "an unknown style leaves the program running";
    // The reply to the switch itself may not reach the page: the instance ends.
    EXPECT_EQ(host->Report("restarted"), R"({"style":"GLOSSY","address":"http://app.localhost/index.html"})");
    EXPECT_EQ(host->WaitForExit(30s), 0) << host->Output();
    // The new instance runs with the engine switches the first one was given.
    const std::string output = host->Output();
    // Each instance writes this line once, so finding it twice shows that the restarted instance
    // got the same switches.
    const std::string software = "Scene graph: software";
    const std::size_t first = output.find(software);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find(software, first + 1), std::string::npos) << output;
}

TEST_F(HostTest, PageSetsTheWindowsSizeAndFullScreenRestoresItExactly) {
    // In "window" mode the page sets the size, toggles full screen and reports what it reads back.
    auto host = Start(Package("window", "", "", TESSALOOM_E2E_API_FIXTURE), {"-", FDir.string(), "window"});
    ASSERT_TRUE(host->WaitForLine("Console: REPORT done=true", kPageTimeout)) << host->Output();
    // The page's script fills what the page leaves out with the defaults
    // of its table (top 0, left 0, height 600): only those reach the window.
    const std::string widened = R"({"top":0,"left":0,"width":700,"height":600})";
    EXPECT_EQ(host->Report("setWidth"), "true");
    EXPECT_EQ(host->Report("sizeAfterWidth"), widened);
    // The page's fractional size is refused and leaves the window as it was.
    EXPECT_EQ(host->Report("setFraction"), "false");
    EXPECT_EQ(host->Report("sizeAfterFraction"), widened) << "a refused size changes nothing";
    EXPECT_EQ(host->Report("enterFull"), "true");
    EXPECT_EQ(host->Report("isFull"), "true");
    EXPECT_EQ(host->Report("exitFull"), "true");
    EXPECT_EQ(host->Report("isFullAfter"), "false");
    EXPECT_EQ(host->Report("sizeAfterFull"), widened) << "full screen and back restores the exact bounds";
    EXPECT_EQ(host->Report("stateAfterFull"), "\"normal\"") << host->Output();
    EXPECT_EQ(host->Report("stateName"), "true");
    EXPECT_EQ(host->Report("state"), "\"normal\"") << "state names are compared exactly";
}

TEST_F(HostTest, UserSettingsOutliveTheWindowAndTheRunEntryIsWrittenAtOnce) {
    // startupBehavior "3" writes the autostart entry, and saveUserWinPos keeps the window's place
    // in the settings store.
    const fs::path exe = Package("settings", R"(, "advanced": {"startupBehavior": "3", "saveUserWinPos": "true"})");
    auto host = Start(exe, {}, {{"XDG_CONFIG_HOME", (FDir / "config").string()}});
    ASSERT_TRUE(
        host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT args="); }, kPageTimeout))
        << host->Output();
    // The entry is named after the guid and runs the packaged program by its quoted path.
    const fs::path entry = FDir / "config" / "autostart" / "{E2E-settings}.desktop";
    EXPECT_NE(ReadFileText(entry).find("Exec=\"" + exe.string() + "\""), std::string::npos) << ReadFileText(entry);
    // Terminate records the exit code; 0 shows the host ended normally on SIGTERM, not killed
    // (which would give 143 or -1).
    host->Terminate();
    ASSERT_EQ(host->WaitForExit(kPageTimeout), 0) << host->Output();

    // The window's outer size: the configured client size and twice the
    // margin (no window manager under Xvfb, so no frame).
    TRegistryStore store(FDir / "config" / "tessaloom" / "registry.sqlite3");
    const std::string position = "Software\\Brindlecove\\Tessaloom\\{E2E-settings}\\Settings\\FormPosition";
    const auto number = [&](std::string_view name) -> std::optional<std::uint64_t> {
        const auto read = store.ReadValue(position, name);
        // A failed read and an absent value both give nullopt.
        if (!read.Ok() || !read.Value()) return std::nullopt;
        return read.Value()->Number();
    };
    // 800 plus twice the 30-pixel margin is 860; 600 plus 60 is 660.
    EXPECT_EQ(number("Width"), 860u);
    EXPECT_EQ(number("Height"), 660u);
    EXPECT_TRUE(number("Left").has_value());
}

TEST_F(HostTest, AUserWhoStartsMinimisedGetsTheTrayIconOnly) {
    const fs::path exe = Package("startmin", R"(, "ui": {"useTrayIcon": "True"})");
    {
        fs::create_directories(FDir / "config" / "tessaloom");
        // Written before the host starts; the inner scope closes the store first.
        TRegistryStore store(FDir / "config" / "tessaloom" / "registry.sqlite3");
        ASSERT_TRUE(store
                        .WriteValue("Software\\Brindlecove\\Tessaloom\\{E2E-startmin}\\Settings", "StartMin",
                                    TRegistryValue::DWord(1))
                        .Ok());
    }
    auto host = Start(exe, {}, {{"XDG_CONFIG_HOME", (FDir / "config").string()}});
    ASSERT_TRUE(host->WaitForLine("Started minimised to the tray", kPageTimeout)) << host->Output();
    host->Terminate();
    EXPECT_EQ(host->WaitForExit(kPageTimeout), 0) << host->Output();
    // The page is never loaded while only the tray icon is shown.
    EXPECT_EQ(host->Output().find("DOMContentLoaded"), std::string::npos)
        << "no window, no page until it is brought up";
}

TEST_F(HostTest, WindowStaysResponsiveDuringAStalledDownloadAndClosesAtOnce) {
    // A route that accepts the request and never answers.
    LoopbackHttpServer server({{"/stall", HttpRoute{200, "OK", {}, "", HttpRoute::Kind::Stall}}});
    const fs::path work = FDir / "work";
    fs::create_directories(work);
    const fs::path exe = Package("stall", "", "", TESSALOOM_E2E_API_FIXTURE);
    auto host = Start(exe, {server.Url(""), work.string(), "stall"});
    // Matches a tick line whose value after "=" is greater than since; the page reports
    // milliseconds since the epoch, comparable with the wall clock here.
    const auto tickAfter = [](long long since) {
        return [since](const std::string& line) {
            const std::size_t equals = line.find('=');
            return line.starts_with("Console: REPORT tick") && equals != std::string::npos &&
                   std::stoll(line.substr(equals + 1)) > since;
        };
    };
    ASSERT_TRUE(host->WaitForLine(tickAfter(0), kPageTimeout)) << host->Output();
    // Up to 60 s for the page to start its download.
    for (int i = 0; i < 600 && server.Requests().empty(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(server.Requests(), std::vector<std::string>{"/stall"}) << host->Output();

    // The page's console lines pass through the host's UI thread: one written
    // after the transfer began shows that thread is not held by it.
    const long long begun =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_TRUE(host->WaitForLine(tickAfter(begun), kPageTimeout)) << host->Output();
    EXPECT_FALSE(host->Report("stalled").has_value());

    // Closing cancels the transfer instead of waiting out its time-out.
    kill(host->ProcessGroup(), SIGTERM);
    EXPECT_EQ(host->WaitForExit(kPageTimeout), 0) << host->Output();
    // The file of the cancelled download is not left behind.
    EXPECT_FALSE(fs::exists(work / "stalled.bin"));
}

// A page of another origin that tries to read the application's files, and
// tells its parent what it got.
const char* const kForeignFrame = R"(<!DOCTYPE html><script>
(async function () {
  async function attempt(url) { try { return String((await fetch(url)).status); } catch (e) { return 'error'; } }
  function xhr(url) {
    return new Promise((resolve) => {
      const request = new XMLHttpRequest();
      request.open('GET', url);
      request.onload = () => resolve(String(request.status));
      request.onerror = () => resolve('error');
      request.send();
    });
  }
  function script(url) {
    return new Promise((resolve) => {
      const element = document.createElement('script');
      element.src = url;
      element.onload = () => resolve('loaded');
      element.onerror = () => resolve('error');
      document.head.appendChild(element);
    });
  }
  const results = [await attempt('http://app.localhost/index.html'), await xhr('file:///index.html'),
                   await script('http://app.localhost/js/checks.js'), await attempt('http://web.server.localhost/beside.txt'),
                   await attempt('https://web.server/beside.txt'), typeof window.web];
  parent.postMessage(results.join(','), '*');
})();
</script>)";

// A remote page the application navigates to: it has no page API, and what
// it posts the way the page API does reaches nothing.
std::string RemotePage(const fs::path& target) {
    // The remote page posts two messages by the event the page API listens for (a close request
    // and a file write to target) and tries to fetch the application's page.
    return R"(<!DOCTYPE html><script>
console.log('REPORT remoteApi=' + typeof window.web + ',' + typeof (window.chrome && window.chrome.webview));
function post(text) { document.dispatchEvent(new CustomEvent('tessaloom:message', { detail: text })); }
post('web.app.close');
post(JSON.stringify({ type: 'web.files.writeTextFile', callbackId: 'cb', filePath: ')" +
           target.string() + R"(', contents: 'x' }));
fetch('http://app.localhost/index.html').then((r) => 'status ' + r.status, () => 'error')
  .then((v) => console.log('REPORT remoteFetch=' + v));
</script>)";
}

TEST_F(HostTest, ServesTheApplicationAsAWebOriginAndOnlyToItself) {
    const fs::path planted = FDir / "planted.txt";
    LoopbackHttpServer server(
        {{"/frame.html", HttpRoute{200, "OK", {{"Content-Type", "text/html"}}, kForeignFrame}},
         {"/remote.html", HttpRoute{200, "OK", {{"Content-Type", "text/html"}}, RemotePage(planted)}}});
    const std::string remoteOrigin = "http://127.0.0.1:" + std::to_string(server.Port());
    // "secret.json" matches the encryption patterns, so it is packed encrypted and must still be
    // served readable.
    const fs::path exe = Package("web", "", "", TESSALOOM_E2E_WEB_FIXTURE, {"secret.json"});
    // A file beside the program, which the page reaches at its own server address.
    std::ofstream(exe.parent_path() / "beside.txt") << "beside";
    std::ofstream(FDir / "outside.txt") << "outside";

    auto host = Start(exe, {server.Url(""), "remote"});
    ASSERT_TRUE(host->WaitForLine("Console: REPORT done=true", kPageTimeout)) << host->Output();
    // The module report may come late; the check below reports it if it does not.
    host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT module="); }, 10s);
    // The frame, from the loopback server's origin, gets "error" from every attempt to reach the
    // application and sees no page API.
    const std::pair<const char*, const char*> expected[] = {
        {"bridge", "string,function,3"}, // the page's own "qt" global and a working bridge
        {"module", "imported"},
        {"fetchJson", "200:{\"name\": \"web fixture\"}"},
        {"fetchEncrypted", "200:{\"secret\": 42}"},
        {"fetchMissing", "404:"},
        {"space", "200:<p>blank in the name</p>"},
        {"nonAscii", "200:{\"accent\": true}"},
        {"webServer", "200:beside"},
        {"climb", "404:"},
        {"range", "206:4"},
        {"wasm", "5"},
        {"worker", "200:{\"name\": \"web fixture\"}"},
        {"serviceWorker", "active,200"},
        {"visits", "0"},
        {"frame", "error,error,error,error,error,undefined"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(host->Report(key), value) << key << "\n" << host->Output();
    EXPECT_NE(host->Output().find("Refused request for http://app.localhost/index.html from " + remoteOrigin),
              std::string::npos);

    // Nobody but the engine may use the server.
    std::string portLine;
    for (const std::string& line : host->Lines())
        if (line.starts_with("Serving the application on 127.0.0.1:")) portLine = line;
    ASSERT_FALSE(portLine.empty()) << host->Output();
    // The port is the text after the last colon of the host's line.
    httplib::Client client("127.0.0.1", std::stoi(portLine.substr(portLine.rfind(':') + 1)));
    // A direct request with the application's Host header is refused with 403 and an empty body.
    const auto plain = client.Get("/index.html", {{"Host", "app.localhost"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 403);
    EXPECT_EQ(plain->body, "");

    // The remote page: no API, its messages refused, no content.
    ASSERT_TRUE(host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT remoteFetch="); },
                                  kPageTimeout))
        << host->Output();
    EXPECT_EQ(host->Report("remoteApi"), "undefined,undefined");
    EXPECT_EQ(host->Report("remoteFetch"), "error");
    const std::string refused = "Refused page message from " + remoteOrigin;
    int refusals = 0;
    // WaitForLine scans from the first line on each call, so the counter counts both refusals, one
    // for each message the remote page posted.
    ASSERT_TRUE(host->WaitForLine([&](const std::string& l) { return l == refused && ++refusals == 2; }, 30s))
        << host->Output();
    EXPECT_FALSE(host->WaitForExit(0s).has_value()) << "web.app.close from a remote page closes nothing";
    EXPECT_FALSE(fs::exists(planted));
    host->Terminate();
    // Terminate already recorded the code, so a zero timeout returns it.
    EXPECT_EQ(host->WaitForExit(0s), 0) << "SIGTERM closes the window like Exit";
    EXPECT_FALSE(fs::exists(FDir / "tmp" / "{E2E-web}")) << "and its temporary folder is gone";

    // The origin is the same in the next run: its storage is still there.
    auto again = Start(exe, {server.Url("")});
    ASSERT_TRUE(again->WaitForLine("Console: REPORT done=true", kPageTimeout)) << again->Output();
    EXPECT_EQ(again->Report("visits"), "1");
}

TEST_F(HostTest, ACrashedRendererIsReloadedOnceThenReported) {
    const fs::path exe = Package("crash", "");
    auto host = Start(exe);
    const auto pageLoaded = [](const std::string& l) { return l.starts_with("Console: REPORT args="); };
    ASSERT_TRUE(host->WaitForLine(pageLoaded, kPageTimeout)) << host->Output();
    // Renderers are the children of the engine's zygote processes.
    const std::string killRenderer = "for z in $(pgrep -g " + std::to_string(host->ProcessGroup()) +
                                     " -f -- --type=zygote); do pkill -KILL -P $z; done; true";

    ASSERT_EQ(std::system(killRenderer.c_str()), 0);
    int loads = 0;
    // WaitForLine starts from the first line, so the first page load counts as 1 and the reload as
    // 2.
    ASSERT_TRUE(host->WaitForLine([&](const std::string& l) { return pageLoaded(l) && ++loads == 2; }, kPageTimeout))
        << host->Output();
    EXPECT_NE(host->Output().find("Renderer process ended"), std::string::npos);

    // A second crash is reported through a dialog instead of a further reload.
    ASSERT_EQ(std::system(killRenderer.c_str()), 0);
    EXPECT_TRUE(host->WaitForLine(
        [](const std::string& l) {
            return l.starts_with("Dialog: ") && l.ends_with("The page stopped working twice and was not loaded again.");
        },
        kPageTimeout))
        << host->Output();
}

TEST_F(HostTest, MissingEngineShowsTheInstallDialogAndEnds) {
    const fs::path exe = Package("runtime", "");
    const struct {
        const char* answers;
        bool installMessage;
    } cases[] = {{"cancel", false}, {"ok,ok", true}};
    for (const auto& c : cases) {
        FDialogAnswers = c.answers;
        // The helper path names a file that does not exist, so the engine cannot start.
        auto host = Start(exe, {}, {{"QTWEBENGINEPROCESS_PATH", (FDir / "no-such-helper").string()}});
        EXPECT_EQ(host->WaitForExit(30s), 0) << host->Output();
        const std::string output = host->Output();
        EXPECT_NE(output.find("Dialog: WebView2 Runtime Required: WebView2 Runtime is required but not installed."),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("Please install WebView2 Runtime and restart the application.") != std::string::npos,
                  c.installMessage)
            << output;
        EXPECT_EQ(output.find("OpenUrl: ") != std::string::npos, c.installMessage) << output;
        EXPECT_EQ(output.find("Loading zip from exe file"), std::string::npos) << output;
    }
}

// A page for child windows next to the fixture's, acting by its query:
// "close" closes its window at once, "nest" opens 40 children of its own, and
// without one it ticks. Each says whether it got the script API. The main
// page runs `opener` once it has loaded, and ticks.
class ChildWindowTest : public HostTest {
protected:
    fs::path Packaged(const std::string& name, const std::string& opener, const std::string& projectMembers = "") {
        // The fixture is copied once per test and child.html is added to it; popupAction "5" opens
        // new windows as child windows.
        const fs::path fixture = FDir / "child-fixture";
        if (!fs::exists(fixture)) fs::copy(TESSALOOM_E2E_FIXTURE, fixture, fs::copy_options::recursive);
        std::ofstream(fixture / "child.html") << R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Child Page</title></head><body><script>
var mode = location.search.slice(1) || 'child';
console.log('REPORT ' + mode + '=' + typeof window.web + ',' + typeof (window.chrome && window.chrome.webview));
if (mode === 'close') setTimeout(function () { window.close(); }, 0);
if (mode === 'nest') for (var i = 0; i < 40; ++i) window.open('child.html?leaf');
if (mode === 'child') { var n = 0; setInterval(function () { console.log('REPORT childtick=' + (++n)); }, 200); }
</script></body></html>)";
        const std::string script =
            opener + " var n = 0; setInterval(function () { console.log('REPORT tick=' + (++n)); }, 200);";
        return Package(name, R"(, "advanced": {"popupAction": "5"})" + projectMembers,
                       R"(, "javascript3": ")" + script + R"(")", fixture);
    }

    // Ticks count up from 1: the next one after those seen proves the page still runs.
    static bool NextTick(HostProcess& host, const std::string& key) {
        // Counts the key's reports so far and waits for the next number; "REPORT tick=" does not
        // match "REPORT childtick=", since "child" stands between.
        const std::string output = host.Output();
        int seen = 0;
        for (std::size_t at = output.find("REPORT " + key + "="); at != std::string::npos;
             at = output.find("REPORT " + key + "=", at + 1))
            ++seen;
        return host.WaitForLine("Console: REPORT " + key + "=" + std::to_string(seen + 1), 20s);
    }
};

// One child sized by its owner, one by its features, whose page closes it.
TEST_F(ChildWindowTest, ChildrenAreSizedHaveNoScriptApiAndCloseAlone) {
    auto host = Start(Packaged("child",
                               "window.open('child.html'); window.open('child.html?close', '', "
                               "'width=300,height=200');",
                               R"(, "titleType": "2")"));
    ASSERT_TRUE(host->WaitForLine("Child window closed by its page: file:///child.html?close", kPageTimeout))
        << host->Output();
    // The main window is 800 by 600 inside its margin of 30 pixels: 860 by 660 in all.
    for (const char* line :
         {"Child form using default size (80% of parent): 688x528", "Child form using WindowFeatures size: 300x200"})
        EXPECT_NE(host->Output().find(line), std::string::npos) << line << "\n" << host->Output();
    EXPECT_EQ(host->Report("child"), "undefined,undefined") << host->Output();
    EXPECT_EQ(host->Report("close"), "undefined,undefined") << host->Output();
    EXPECT_TRUE(NextTick(*host, "tick")) << host->Output();
    EXPECT_TRUE(NextTick(*host, "childtick")) << host->Output();
    // The caption follows titleType: the window's title, then the page's.
    if (CommandOutput("command -v xwininfo").empty()) return;
    const std::string caption = "\"Fixture Window : Child Page\"";
    std::string windows;
    for (int attempt = 0; attempt < 50 && windows.find(caption) == std::string::npos; ++attempt) {
        windows = CommandOutput("xwininfo -root -tree");
        if (windows.find(caption) == std::string::npos) std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(windows.find(caption), std::string::npos) << windows;
}

// A child opens children of its own, 80 % of its size, until 32 are open.
TEST_F(ChildWindowTest, AChildOpensFurtherChildrenUpToTheLimit) {
    auto host = Start(Packaged("nest", "window.open('child.html?nest');"));
    ASSERT_TRUE(
        host->WaitForLine("New window refused, 32 child windows are open: file:///child.html?leaf", kPageTimeout))
        << host->Output();
    // A grandchild is 80 % of 688 x 528: 550.4 x 422.4, written as 550 x 422.
    EXPECT_NE(host->Output().find("Child form using default size (80% of parent): 550x422"), std::string::npos)
        << host->Output();
    EXPECT_TRUE(host->WaitForLine("Console: REPORT leaf=undefined,undefined", kPageTimeout)) << host->Output();
    EXPECT_TRUE(NextTick(*host, "tick")) << host->Output();
    // With all of them open the host still ends cleanly.
    host->Terminate();
    EXPECT_EQ(host->WaitForExit(kPageTimeout), 0) << host->Output();
}

// The page's showAbout() opens the About box; in automated runs the box
// writes what it shows and closes at once, before the page gets its answer.
TEST_F(HostTest, ShowAboutShowsTheConfiguredTextsAndAnswersOnceClosed) {
    // Whole years since 1970 plus 1970; its last two digits are looked for in the packaged date.
    const std::string year = std::to_string(
        std::chrono::duration_cast<std::chrono::years>(std::chrono::system_clock::now().time_since_epoch()).count() +
        1970);
    const struct {
        const char* name;
        std::string members;
        std::string credit;
    } cases[] = {
        {"aboutbranded", R"(, "version": "3.1", "builder": "E2E Builder", "copyright": "(c) E2E")",
         "About: credit: Created with Tessaloom v1.0 E2E Builder - Core: 2026.03.26.0317 "},
        {"aboutplain", R"(, "version": "3.1", "appCompileTime": "26 March 2026", "advanced": {"noBranding": "TRUE"})",
         "About: credit: (hidden)"},
    };
    for (const auto& c : cases) {
        auto host = Start(Package(c.name, c.members, "", TESSALOOM_E2E_ABOUT_FIXTURE));
        ASSERT_TRUE(host->WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT about="); },
                                      kPageTimeout))
            << host->Output();
        EXPECT_EQ(host->Report("about"), "true") << c.name;
        const std::string output = host->Output();
        const std::size_t closed = output.find("About: closed");
        // The box is closed before the page receives its answer.
        EXPECT_LT(closed, output.find("Console: REPORT about=")) << output;
        for (const std::string& line :
             {std::string("About: caption: Fixture 3.1"), std::string("About: title: Fixture"), c.credit})
            EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output;
        // Without a configured compile time the date is when the file was packaged.
        const std::size_t date = output.find("About: date: Compiled ");
        ASSERT_NE(date, std::string::npos) << output;
        const std::string dateLine = output.substr(date, output.find('\n', date) - date);
        if (std::string(c.name) == "aboutplain")
            EXPECT_EQ(dateLine, "About: date: Compiled 26 March 2026");
        else
            EXPECT_NE(dateLine.find(year.substr(2)), std::string::npos) << dateLine;
    }
}

// Real key and pointer events through xdotool, against the host's window.
class HostInputTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The base class may have skipped already; then no tool check is made.
        if (IsSkipped()) return;
        if (CommandOutput("command -v xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    }

    // The page logs its keys and marks itself ready once it has loaded.
    static std::string KeyLoggingPage(const std::string& more = "") {
        // more runs before the ready report, so anything it sets up is in place when WaitForPage
        // returns.
        return ", \"javascript3\": \"document.addEventListener('keydown', function (e) { console.log('KEY ' + e.key); "
               "}); " +
               more + " console.log('REPORT search=' + location.search);\"";
    }

    static bool WaitForPage(HostProcess& host) {
        return host.WaitForLine([](const std::string& l) { return l.starts_with("Console: REPORT search="); },
                                kPageTimeout);
    }

    // The host's window, once it is mapped.
    static std::string WindowOf(HostProcess& host) {
        // Up to 100 tries 100 ms apart, stopping early if the host has ended; trailing newlines
        // and blanks are trimmed from the id.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string id = CommandOutput("xdotool search --onlyvisible --name '^Fixture Window$' | head -n 1");
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (!id.empty()) return id;
            if (host.WaitForExit(0s)) break;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    // Clicks at a point of the window (left or right button), which also
    // gives the page the keyboard.
    static void Click(const std::string& window, int x, int y, int button = 1) {
        // Coordinates are relative to the window.
        CommandOutput("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                      " click " + std::to_string(button));
    }

    // 50 ms between keys.
    static void Keys(const std::string& keys) { CommandOutput("xdotool key --delay 50 " + keys); }

    // Waits for the page and the window's reveal (the margin is around the
    // page from then on), then opens the browse menu with a right click.
    static bool OpenBrowseMenu(HostProcess& host) {
        // Waits for the fade as well, since the margin is only around the page after the reveal.
        if (!WaitForPage(host) || !host.WaitForLine("Window faded in", kPageTimeout)) return false;
        const std::string window = WindowOf(host);
        if (window.empty()) return false;
        Click(window, 300, 400, 3);
        return host.WaitForLine([](const std::string& l) { return l.starts_with("Context menu: browse menu at "); },
                                20s);
    }

    // Waits for the page to report a key that is known to reach it: every key
    // sent before it has been dealt with by then.
    static bool Marker(HostProcess& host, const std::string& key) {
        // Keys reach the page in the order sent, so once this key is logged every earlier key has
        // been handled.
        Keys(key);
        return host.WaitForLine("Console: KEY " + key, 20s);
    }
};

TEST_F(HostInputTest, DeveloperKeysAreSwallowedUnlessDeveloperAndAltWNeedsUrlInput) {
    // "yes" does not count as developer mode here, so the developer keys are swallowed; "True" and
    // "TRUE" do count in the later tests.
    const fs::path exe =
        Package("keys", R"(, "advanced": {"developer": "yes", "escExit": "False"})", KeyLoggingPage());
    auto host = Start(exe);
    ASSERT_TRUE(WaitForPage(*host)) << host->Output();
    const std::string window = WindowOf(*host);
    ASSERT_FALSE(window.empty()) << host->Output();
    Click(window, 300, 300);
    Keys("F12 ctrl+shift+i alt+F4 alt+w Escape");
    ASSERT_TRUE(Marker(*host, "x")) << host->Output();
    // Ctrl and Alt pressed together ask for the drag panel.
    Keys("ctrl+alt");
    EXPECT_TRUE(host->WaitForLine("Drag panel requested", 20s)) << host->Output();

    const std::string output = host->Output();
    for (const char* line : {"Developer key swallowed: F12", "Developer key swallowed: Ctrl+Shift+I",
                             "Developer key swallowed: Alt+F4", "Console: KEY Escape"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    for (const char* line : {"Console: KEY F12", "Console: KEY I", "Console: KEY F4", "Console: KEY w", "Dialog: ",
                             "Developer tools opened"})
        EXPECT_EQ(output.find(line), std::string::npos) << line << "\n" << output;
    EXPECT_FALSE(host->WaitForExit(0s)) << "Esc without escExit ended the host";
}

TEST_F(HostInputTest, F12OpensTheDeveloperToolsInDeveloperMode) {
    const fs::path exe = Package("devtools", R"(, "advanced": {"developer": "TRUE"})", KeyLoggingPage());
    auto host = Start(exe);
    ASSERT_TRUE(WaitForPage(*host)) << host->Output();
    const std::string window = WindowOf(*host);
    ASSERT_FALSE(window.empty()) << host->Output();
    Click(window, 300, 300);
    Keys("F12");
    ASSERT_TRUE(host->WaitForLine("Developer tools opened", 20s)) << host->Output();
    EXPECT_NE(host->Output().find("Developer key passed on: F12"), std::string::npos) << host->Output();
    // The tools come up in a window of their own, beside the application's.
    std::string tools;
    for (int attempt = 0; attempt < 100 && tools.empty(); ++attempt) {
        tools = CommandOutput("xdotool search --onlyvisible --name '^Developer Tools' | head -n 1");
        if (tools.empty()) std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(tools.empty()) << host->Output();
}

TEST_F(HostInputTest, DeveloperKeysReachThePageAltWOpensTheAnsweredAddressAndEscExits) {
    const fs::path exe = Package("devkeys", R"(, "advanced": {"developer": "True", "escExit": "true"})",
                                 KeyLoggingPage() + R"(, "useUrlInput": "TRUE")");
    // The first Alt+W prompt is cancelled, the second answered with an address.
    FDialogAnswers = "cancel,file:///index.html?prompted";
    auto host = Start(exe);
    ASSERT_TRUE(WaitForPage(*host)) << host->Output();
    const std::string window = WindowOf(*host);
    ASSERT_FALSE(window.empty()) << host->Output();
    Click(window, 300, 300);
    // A developer key that opens no tools (those of F12 would take the keyboard).
    Keys("ctrl+u");
    EXPECT_TRUE(host->WaitForLine("Console: KEY u", 20s)) << host->Output();

    // Cancelled first, then answered with an address.
    const std::string prompt = "Dialog: Enter Website Address: Please enter a URL:";
    Keys("alt+w");
    ASSERT_TRUE(host->WaitForLine(prompt, 20s)) << host->Output();
    Keys("alt+w");
    ASSERT_TRUE(host->WaitForLine("Console: REPORT search=?prompted", kPageTimeout)) << host->Output();
    const std::string output = host->Output();
    // find equals rfind when only one "URL prompt:" line exists, the one for the answered address.
    EXPECT_EQ(output.find("URL prompt: file:///index.html?prompted"), output.rfind("URL prompt: ")) << output;

    Click(window, 300, 300);
    // The click gives the page the keyboard again before Esc.
    Keys("Escape");
    EXPECT_EQ(host->WaitForExit(30s), 0) << host->Output();
    EXPECT_NE(host->Output().find("Esc: exit requested"), std::string::npos) << host->Output();
}

TEST_F(HostInputTest, TheBrowseMenuTakesAScreenshotAsAPngOfThePage) {
    // The save dialog is answered with a name without extension.
    const fs::path shot = FDir / "shot";
    // The save dialog answers without an extension, and ".png" is added to the file name.
    FDialogAnswers = shot.string();
    const fs::path exe = Package("screenshot", "", KeyLoggingPage() + R"(, "contextmenu": "1")");
    auto host = Start(exe);
    ASSERT_TRUE(OpenBrowseMenu(*host)) << host->Output();
    // From the bottom of the menu: Exit Application, Minimize to Tray, Print, Take Screenshot.
    Keys("Up Up Up Up Return");
    ASSERT_TRUE(host->WaitForLine("Screenshot written: " + shot.string() + ".png", 20s)) << host->Output();
    const std::string png = ReadFileText(shot.string() + ".png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The picture is the page's view: the window less its margin (30 on each side).
    const auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    // 800 x 600, the configured client size without the margin.
    EXPECT_EQ(number(16), 800u);
    EXPECT_EQ(number(20), 600u);
}

TEST_F(HostInputTest, CtrlShiftSTakesAScreenshotWithTheMenuClosed) {
    const fs::path shot = FDir / "keys.png";
    FDialogAnswers = shot.string();
    auto host = Start(Package("shotkeys", "", KeyLoggingPage()));
    ASSERT_TRUE(WaitForPage(*host)) << host->Output();
    ASSERT_TRUE(host->WaitForLine("Window faded in", kPageTimeout)) << host->Output();
    const std::string window = WindowOf(*host);
    ASSERT_FALSE(window.empty()) << host->Output();
    Click(window, 300, 400); // the page has the focus
    Keys("ctrl+shift+s");
    ASSERT_TRUE(host->WaitForLine("Screenshot written: " + shot.string(), 20s)) << host->Output();
    EXPECT_EQ(ReadFileText(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// With the engine's GPU off the view composes the page in software, unless
// the user chose Qt Quick's backend; either way the page is drawn.
TEST_F(HostInputTest, ThePageIsDrawnWhicheverWayTheViewComposesIt) {
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        bool software;
    } cases[] = {{"software", {}, true}, {"opengl", {{"QSG_RHI_BACKEND", "opengl"}}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = FDir / (std::string(c.name) + ".png");
        FDialogAnswers = shot.string();
        // The page's background is painted a known colour, which the middle of the screenshot must
        // show.
        auto host = Start(Package(std::string("drawn-") + c.name, "",
                                  KeyLoggingPage("document.documentElement.style.background = 'rgb(10, 200, 30)';")),
                          {}, c.environment);
        ASSERT_TRUE(WaitForPage(*host)) << host->Output();
        ASSERT_TRUE(host->WaitForLine("Window faded in", kPageTimeout)) << host->Output();
        EXPECT_EQ(host->Output().find("Scene graph: software") != std::string::npos, c.software) << host->Output();
        const std::string window = WindowOf(*host);
        ASSERT_FALSE(window.empty()) << host->Output();
        Click(window, 300, 400);
        Keys("ctrl+shift+s");
        ASSERT_TRUE(host->WaitForLine("Screenshot written: " + shot.string(), 20s)) << host->Output();
        const QImage picture(QString::fromStdString(shot.string()));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(10, 200, 30));
        // Ended before the next case starts a host of its own.
        host->Terminate();
        host->WaitForExit(30s);
    }
}

TEST_F(HostInputTest, TheBrowseMenuPrintsThePageThroughThePrintDialog) {
    // The print dialog is answered with a PDF file.
    const fs::path pdf = FDir / "page.pdf";
    // The print dialog is answered with a file path, and the test expects a PDF there.
    FDialogAnswers = pdf.string();
    auto host = Start(Package("print", "", KeyLoggingPage() + R"(, "contextmenu": "1")"));
    ASSERT_TRUE(OpenBrowseMenu(*host)) << host->Output();
    Keys("Up Up Up Return"); // from the bottom: Exit Application, Minimize to Tray, Print
    ASSERT_TRUE(host->WaitForLine("Page printed", kPageTimeout)) << host->Output();
    EXPECT_EQ(ReadFileText(pdf).substr(0, 5), "%PDF-");
}

TEST_F(HostInputTest, ThePagesMenuBarAnswersAClickWithTheItemsId) {
    auto host = Start(Package("menus", "", "", TESSALOOM_E2E_API_FIXTURE), {"-", FDir.string(), "menus"});
    ASSERT_TRUE(host->WaitForLine("Console: REPORT done=true", kPageTimeout)) << host->Output();
    EXPECT_EQ(host->Report("createMenu"), "\"Menu created successfully\"");
    // A second creation of the menu is refused with "Menu already exists".
    EXPECT_EQ(host->Report("again"), "\"Menu already exists\"");
    ASSERT_TRUE(host->WaitForLine("Window faded in", kPageTimeout)) << host->Output();
    const std::string window = WindowOf(*host);
    ASSERT_FALSE(window.empty()) << host->Output();
    // The menu bar's first entry, at the window's top edge: the margin of 30
    // is around the page, below the bar.
    Click(window, 12, 10);
    // 7 is the id the page gives to the bar's first entry.
    EXPECT_TRUE(host->WaitForLine("Console: REPORT clicked=7", 20s)) << host->Output();
}

TEST_F(HostInputTest, ExitApplicationEndsTheProgramWhateverTheTrayRules) {
    // With the tray on, a close without the exit request would only hide the window.
    const fs::path exe =
        Package("exit", R"(, "ui": {"useTrayIcon": "True"})", KeyLoggingPage() + R"(, "contextmenu": "1")");
    auto host = Start(exe);
    ASSERT_TRUE(OpenBrowseMenu(*host)) << host->Output();
    // From the bottom of the menu, one step up reaches Exit Application.
    Keys("Up Return"); // the last entry: Exit Application
    EXPECT_EQ(host->WaitForExit(kPageTimeout), 0) << host->Output();
}

TEST_F(HostInputTest, TheCloseButtonHidesInTheTrayUnlessTheConfigurationSaysExit) {
    const struct {
        const char* name;
        const char* members;
        bool ends;
    } cases[] = {
        {"closetotray", R"(, "ui": {"useTrayIcon": "True"}, "advanced": {"minToTrayOnClose": "True"})", false},
        {"closeexits", R"(, "ui": {"useTrayIcon": "True"})", true}, // minToTrayOnClose is "False" by default
    };
    for (const auto& c : cases) {
        auto host = Start(Package(c.name, c.members, KeyLoggingPage()));
        ASSERT_TRUE(WaitForPage(*host)) << c.name << host->Output();
        const std::string window = WindowOf(*host);
        ASSERT_FALSE(window.empty()) << c.name << host->Output();
        // Sends a close request to the window from outside, like a close button would.
        CommandOutput(std::string(TESSALOOM_SEND_CLOSE_PROGRAM) + " " + window);
        if (c.ends) {
            EXPECT_EQ(host->WaitForExit(kPageTimeout), 0) << c.name << host->Output();
            continue;
        }
        ASSERT_TRUE(host->WaitForLine("Window closed to the tray", 20s)) << c.name << host->Output();
        // Unmapped once the window's request reaches the display.
        std::string shown = "?";
        // Starts with "?" so the loop runs at least once, and stops once no visible window has the
        // name.
        for (int attempt = 0; attempt < 100 && !shown.empty(); ++attempt) {
            shown = CommandOutput("xdotool search --onlyvisible --name '^Fixture Window$'");
            if (!shown.empty()) std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(shown, "") << c.name;
        // Hidden to the tray, the host is still running.
        EXPECT_FALSE(host->WaitForExit(0s)) << c.name << host->Output();
    }
}

TEST_F(HostInputTest, RightClickFollowsContextMenuAndEditableFieldsKeepTheEngineMenu) {
    // A text field across the top of the page, the plain page below it.
    const std::string field =
        "var f = document.createElement('input'); f.style = 'position:fixed;left:0;top:0;width:100%;height:120px'; "
        "document.body.appendChild(f);";
    // With the engine's menu open, Esc closes the menu, not the window.
    const struct {
        // contextMenu "0" shows no menu, "1" the browse menu, and an empty value the engine's own
        // page menu.
        const char* contextMenu;
        const char* onPage;
        const char* escExit;
    } cases[] = {{"0", "Context menu: none", "false"},
                 {"1", "Context menu: browse menu at ", "false"},
                 {"", "Context menu: page with ", "true"}};
    for (const auto& c : cases) {
        const fs::path exe = Package(std::string("menu") + c.contextMenu,
                                     std::string(R"(, "advanced": {"escExit": ")") + c.escExit + "\"}",
                                     KeyLoggingPage(field) + ", \"contextmenu\": \"" + c.contextMenu + "\"");
        auto host = Start(exe);
        ASSERT_TRUE(WaitForPage(*host)) << host->Output();
        const std::string window = WindowOf(*host);
        ASSERT_FALSE(window.empty()) << host->Output();
        Click(window, 300, 400, 3);
        EXPECT_TRUE(host->WaitForLine([&](const std::string& l) { return l.starts_with(c.onPage); }, 20s))
            << "contextmenu \"" << c.contextMenu << "\"\n"
            << host->Output();
        // With escExit "true" in the last case, the host staying up shows that Esc closed the
        // menu, not the window.
        Keys("Escape");
        // y = 40 lands in the text field across the top of the page.
        Click(window, 300, 40, 3);
        EXPECT_TRUE(host->WaitForLine(
            [](const std::string& l) {
                // The field's menu must hold at least one entry, not zero.
                return l.starts_with("Context menu: editable field with ") &&
                       !l.starts_with("Context menu: editable field with 0 ");
            },
            20s))
            << "contextmenu \"" << c.contextMenu << "\"\n"
            << host->Output();
    }
}

TEST_F(HostInputTest, NewWindowsFollowPopupAction) {
    // Only the first page opens a popup; the popup itself, with "?popup", opens nothing.
    const std::string opener = "if (location.search !== '?popup') window.open('index.html?popup');";
    const struct {
        const char* popupAction;
        const char* line;
    } cases[] = {{"1", "New window blocked: file:///index.html?popup"},
                 {"2", "Console: REPORT search=?popup"},
                 {"", "OpenUrl: file:///index.html?popup"},
                 {"7", "OpenUrl: file:///index.html?popup"},
                 {"5", "New window opened in a child window: file:///index.html?popup"}};
    for (const auto& c : cases) {
        const fs::path exe =
            Package(std::string("popup") + c.popupAction,
                    std::string(R"(, "advanced": {"popupAction": ")") + c.popupAction + "\"}", KeyLoggingPage(opener));
        auto host = Start(exe);
        EXPECT_TRUE(host->WaitForLine(c.line, kPageTimeout)) << "popupAction \"" << c.popupAction << "\"\n"
                                                             << host->Output();
    }
}

TEST_F(HostInputTest, DownloadsGoThroughTheSaveDialogOrToTheDownloadFolder) {
    const fs::path downloads = FDir / "downloads";
    const fs::path chosen = FDir / "chosen" / "saved.txt";
    fs::create_directories(downloads);
    fs::create_directories(chosen.parent_path());
    // Confirmed in the dialog, an existing file is replaced, not saved beside.
    std::ofstream(chosen) << "old content";
    fs::create_directories(FDir / "config");
    // Sets the user's download folder for this host's configuration.
    std::ofstream(FDir / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
    const std::string download =
        "var a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['hello'], {type: "
        "'text/plain'})); a.download = 'hello.txt'; document.body.appendChild(a); a.click();";
    const struct {
        const char* name;
        const char* saveAs;
        bool asks;
        std::string answer;
        std::string line;
        // An empty file means the download is expected to leave nothing in the download folder.
        fs::path file;
    } cases[] = {
        {"dlcancel", "true", true, "cancel", "Download cancelled: hello.txt", {}},
        {"dlchosen", "True", true, chosen.string(), "Download completed: " + chosen.string(), chosen},
        {"dlplain", "false", false, "cancel", "Download completed: " + (downloads / "hello.txt").string(),
         downloads / "hello.txt"},
    };
    for (const auto& c : cases) {
        const fs::path exe =
            Package(c.name, "", KeyLoggingPage(download) + ", \"useSaveAsDownloader\": \"" + c.saveAs + "\"");
        FDialogAnswers = c.answer;
        auto host = Start(exe, {}, {{"XDG_CONFIG_HOME", (FDir / "config").string()}});
        ASSERT_TRUE(host->WaitForLine(c.line, kPageTimeout)) << c.name << "\n" << host->Output();
        // Whether the save dialog was shown for hello.txt at all.
        const bool asked = host->Output().find("Dialog: Save File As: hello.txt") != std::string::npos;
        EXPECT_EQ(asked, c.asks) << c.name << "\n" << host->Output();
        if (c.file.empty()) {
            EXPECT_TRUE(fs::is_empty(downloads)) << c.name;
        } else {
            EXPECT_EQ(ReadFileText(c.file), "hello") << c.name;
        }
        // Ended before the next case, which changes the dialog answers.
        host->Terminate();
    }
}

TEST_F(HostTest, TargetLanguageGivesTheMenusItsTextsWithoutAsking) {
    const fs::path exe = Package("german", R"(, "advanced": {"targetLanguage": "German"})");
    auto host = Start(exe, {}, {{"XDG_CONFIG_HOME", (FDir / "config").string()}});
    ASSERT_TRUE(
        host->WaitForLine([](const std::string& l) { return l.starts_with("Tray menu captions: "); }, kPageTimeout))
        << host->Output();
    const std::string output = host->Output();
    for (const std::string line : {
             "Language loaded: german\n",
             "Browse menu captions: Info | Hilfe | Aus&schneiden | &Kopieren | Ein&fügen | &Rückgängig | "
             "&Wiederholen | &Startseite (Alt + Home) | Zurück (Alt + ←) | &Vorwärts (Alt + →) | "
             "Screenshot erstellen | Drucken | In Taskleiste minimieren | Anwendung beenden\n",
             "Tray menu captions: Fenster anzeigen | Popup aktivieren | Popup-Position | In Systemleiste minimieren | ",
             "Minimiert starten | Maximiert starten | Info | Hilfe | Anwendung beenden\n",
         })
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    // With a fixed target language, no dialog asks for one.
    EXPECT_EQ(output.find("Dialog: "), std::string::npos) << output;
}

TEST_F(HostTest, AUserWhoMayChooseIsAskedOnceAndTheChoiceIsKept) {
    const fs::path exe = Package("choose", R"(, "advanced": {"allLanguages": "True", "targetLanguage": "German"})");
    const std::map<std::string, std::string> config{{"XDG_CONFIG_HOME", (FDir / "config").string()}};
    const auto captions = [](const std::string& l) { return l.starts_with("Browse menu captions: "); };
    // allLanguages makes the start ask once, suggesting the target language.
    const std::string asked = "Dialog: Select Language / Seleccionar Idioma: German\n";
    const std::string spanish = "Browse menu captions: Sobre | Idioma... | Ayuda | Cor&tar |";

    // The first start is answered with Spanish, and its menus must be Spanish.
    FDialogAnswers = "spanish";
    auto first = Start(exe, {}, config);
    ASSERT_TRUE(first->WaitForLine(captions, kPageTimeout)) << first->Output();
    std::string output = first->Output();
    const std::size_t question = output.find(asked);
    ASSERT_NE(question, std::string::npos) << output;
    // Only one question, even though the menus are built after it.
    EXPECT_EQ(output.find(asked, question + 1), std::string::npos) << "asked twice\n" << output;
    EXPECT_NE(output.find(spanish), std::string::npos) << output;
    first->Terminate();

    // Were it asked again, the answer would be another language.
    FDialogAnswers = "russian";
    auto second = Start(exe, {}, config);
    ASSERT_TRUE(second->WaitForLine(captions, kPageTimeout)) << second->Output();
    output = second->Output();
    EXPECT_EQ(output.find("Dialog: "), std::string::npos) << output;
    EXPECT_NE(output.find("Language loaded: spanish\n"), std::string::npos) << output;
    EXPECT_NE(output.find(spanish), std::string::npos) << output;
}

TEST_F(HostTest, TheInstallDialogSpeaksTheInterfaceLanguage) {
    const fs::path exe = Package("runtimede", R"(, "advanced": {"targetLanguage": "German"})");
    FDialogAnswers = "cancel";
    auto host = Start(exe, {},
                      {{"QTWEBENGINEPROCESS_PATH", (FDir / "no-such-helper").string()},
                       {"XDG_CONFIG_HOME", (FDir / "config").string()}});
    EXPECT_EQ(host->WaitForExit(30s), 0) << host->Output();
    EXPECT_NE(host->Output().find("Dialog: WebView2 Runtime Required: "
                                  "WebView2 Runtime ist erforderlich, aber nicht installiert.\n"),
              std::string::npos)
        << host->Output();
}

TEST_F(HostInputTest, TheLanguageEntryChangesTheMenusOnlyForAnotherLanguage) {
    // Asked at the start, then twice from the browse menu.
    FDialogAnswers = "german,spanish,SPANISH";
    const fs::path exe = Package("relanguage", R"(, "advanced": {"allLanguages": "True", "targetLanguage": "German"})",
                                 KeyLoggingPage() + R"(, "contextmenu": "1")");
    auto host = Start(exe, {}, {{"XDG_CONFIG_HOME", (FDir / "config").string()}});
    const auto chooseLanguageEntry = [&] {
        ASSERT_TRUE(OpenBrowseMenu(*host)) << host->Output();
        Keys("Down Down Return"); // About, Language...
    };

    chooseLanguageEntry();
    ASSERT_TRUE(host->WaitForLine("Dialog: Select Language / Seleccionar Idioma: german", 20s)) << host->Output();
    ASSERT_TRUE(host->WaitForLine(
        [](const std::string& l) { return l.starts_with("Browse menu captions: Sobre | Idioma... | Ayuda"); }, 20s))
        << host->Output();

    // The same language in another case: nothing is loaded or applied again.
    Click(WindowOf(*host), 300, 400, 3);
    Keys("Down Down Return");
    ASSERT_TRUE(host->WaitForLine("Dialog: Select Language / Seleccionar Idioma: spanish", 20s)) << host->Output();
    // A third menu shows that the window has dealt with the answer.
    Click(WindowOf(*host), 300, 400, 3);
    // Counts every browse menu from the start, so the third shows that the window is past the
    // second answer.
    int menus = 0;
    ASSERT_TRUE(host->WaitForLine(
        [&menus](const std::string& l) { return l.starts_with("Context menu: browse menu at ") && ++menus == 3; }, 20s))
        << host->Output();
    const std::string output = host->Output();
    const auto count = [&output](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    };
    // German and Spanish each load once; the SPANISH answer loads and applies nothing.
    EXPECT_EQ(count("Language loaded: "), 2u) << output;
    EXPECT_EQ(count("Browse menu captions: "), 2u) << output;
}

} // namespace
} // namespace tessaloom::test
