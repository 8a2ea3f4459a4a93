// The packaging tool, run as a user would run it.

#include "ConfigurationCheck.h"
#include "ZipWriter.h"
#include "content/ExeResources.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using tessaloom::test::TempDir;

namespace {

// The outcome of one tool run; exitCode stays -1 when the command could not be started or did not
// exit normally.
struct RunResult {
    int exitCode = -1;
    std::string output; // standard output and error together
};

// Wraps an argument in single quotes for the shell. An embedded quote closes the string, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

RunResult RunCommand(const std::vector<std::string>& args, const fs::path& workingFolder = {}) {
    // The cd runs in the same shell as the command, so the test process's own working folder never
    // changes.
    std::string command = workingFolder.empty() ? "" : "cd " + Quote(workingFolder.string()) + " && ";
    for (const auto& a : args) command += Quote(a) + " ";
    // Standard error joins standard output, so tests search a single text for both messages and
    // warnings.
    command += "2>&1";
    RunResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer{};
    while (const size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A run ended by a signal gives -1 and is never mistaken for a tool exit code.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class PackTool : public ::testing::Test {
protected:
    // The out folder exists before every test, so tests can require it to stay empty after a
    // failed run.
    void SetUp() override { fs::create_directories(dir / "out"); }

    RunResult Pack(const fs::path& input, const fs::path& config, const fs::path& output,
                   std::vector<std::string> extra = {}, const fs::path& workingFolder = {}) {
        // The required options come first, in a fixed order, and any extra options follow them.
        std::vector<std::string> args{TESSALOOM_PACK_TOOL, "pack",          "--input",  input.string(),
                                      "--config",          config.string(), "--output", output.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCommand(args, workingFolder);
    }
    static RunResult Inspect(const fs::path& packaged) {
        return RunCommand({TESSALOOM_PACK_TOOL, "inspect", packaged.string()});
    }
    // A small application: a home page and two data files.
    fs::path SmallApp(const std::string& name = "app") {
        Write(dir / name / "index.html", "<p>hi</p>");
        Write(dir / name / "data" / "a.json", "{\"a\": 1}");
        Write(dir / name / "data" / "b.json", "{\"b\": 2}");
        // Every app made here shares this config; only the app folder takes the given name.
        Write(dir / "config.json", R"({"project": {"guid": "{G}", "homePage": "index.html"}})");
        return dir / name;
    }
    void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static fs::path DemoApp() { return fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "app"; }
    static fs::path DemoConfig() { return fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "config.json"; }

    TempDir temp;
    // Declared after `temp`, which initialises it; members are built in declaration order, so
    // reversing the two would read the path of a TempDir not yet built.
    const fs::path dir = temp.Path();
};

TEST_F(PackTool, PacksTheDemoSoThatTheHostAndInspectSeeItsFiles) {
    const fs::path exe = dir / "out" / "Demo";
    // External data files become .pelom files in a data folder beside the executable; js files are
    // stored encrypted inside the archive.
    const RunResult pack = Pack(DemoApp(), DemoConfig(), exe, {"--external", "data/*", "--encrypt", "js/*"});
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    EXPECT_EQ(pack.output.find("warning"), std::string::npos) << pack.output;
    EXPECT_TRUE(fs::exists(dir / "out" / "data" / "info.json.pelom"));

    const RunResult inspect = RunCommand({TESSALOOM_PACK_TOOL, "inspect", exe.string()});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.output;
    // Inspect lists external entries with backslashes and archived ones with slashes, as
    // data\info.json and js/app.js show here.
    for (const char* expected : {"RCDATA SETTINGS", "RCDATA WEBVIEW2LOADER_VER (76 bytes)",
                                 "\"homePage\": \"index.html\"", "Store: 4 text files, 2 binary files",
                                 "text   567 index.html", "data\\info.json", "js/app.js", "binary 258 img/logo.png"})
        EXPECT_NE(inspect.output.find(expected), std::string::npos) << expected << "\n" << inspect.output;
}

TEST_F(PackTool, RefusesBadInputAndLeavesNothingBehind) {
    Write(dir / "app" / "index.html", "<p>hi</p>");
    Write(dir / "app" / "data" / "a.json", "{}");
    Write(dir / "good.json", R"({"project": {"guid": "{G}", "homePage": "index.html"}})");
    Write(dir / "array.json", "[1, 2]");
    Write(dir / "broken.json", R"({"project": )");
    Write(dir / "nohome.json", R"({"project": {"guid": "{G}", "homePage": "missing.html"}})");
    // A guid of one space with no contentHash counts as no content password.
    Write(dir / "nopassword.json", R"({"project": {"guid": " ", "homePage": "index.html"}})");
    // A lone 0xE9 byte is not a valid UTF-8 sequence.
    Write(dir / "latin1.json",
          "{\"project\": {\"guid\": \"{G}\", \"homePage\": \"index.html\", \"appTitle\": \"Caf\xE9\"}}");
    // These configs set contentHash, so they have a content password and fail only on the guid as
    // a folder name. Each guid is pasted into the JSON text unescaped: the backslash case parses
    // to a single backslash and the NUL case to a real NUL, and the expected messages show them
    // escaped again.
    for (const auto& [name, guid] : std::vector<std::pair<std::string, std::string>>{{"noguid", ""},
                                                                                     {"dot", "."},
                                                                                     {"dotdot", ".."},
                                                                                     {"slash", "a/b"},
                                                                                     {"backslash", "a\\\\b"},
                                                                                     {"nul", "a\\u0000b"}})
        Write(dir / (name + ".json"),
              R"({"project": {"homePage": "index.html", "contentHash": "{C}", "guid": ")" + guid + "\"}}");
    Write(dir / "notelf", "just text");
    Write(dir / "icon.gif", tessaloom::test::TwoFrameGif());
    // The header declares 20000 x 20000 pixels while the data holds one byte, so only the declared
    // size can trigger the refusal.
    Write(dir / "huge.png", tessaloom::test::PngDeclaring(20000, 20000));
    Write(dir / "cases" / "index.html", "<p>hi</p>");
    Write(dir / "cases" / "img" / "Logo.png", "one");
    // These two names differ only by letter case, so a case-insensitive file system could not hold
    // both.
    Write(dir / "cases" / "img" / "logo.PNG", "two");
    Write(dir / "big" / "index.html", "<p>hi</p>");
    // Sparse, so nothing like 4 GiB is written; the tool must refuse it before reading it.
    Write(dir / "big" / "movie.mp4", "");
    // 2^32 + 1 bytes is just past the largest value a 32-bit ZIP size field holds, 2^32 - 1.
    fs::resize_file(dir / "big" / "movie.mp4", (std::uint64_t{4} << 30) + 1);
    Write(dir / "loop" / "index.html", "<p>hi</p>");
    fs::create_directories(dir / "loop" / "sub");
    // sub/up points back to the loop folder, so following it would walk the tree forever.
    fs::create_directory_symlink("..", dir / "loop" / "sub" / "up");

    struct Case {
        const char* what;
        fs::path input, config, output;
        std::vector<std::string> extra;
        std::string message;
    };
    const fs::path out = dir / "out" / "App";
    const std::vector<Case> cases{
        {"missing folder", dir / "nowhere", dir / "good.json", out, {}, "Input folder not found"},
        {"config is an array", dir / "app", dir / "array.json", out, {}, "is not a JSON object"},
        {"config is not JSON", dir / "app", dir / "broken.json", out, {}, "is not a JSON object"},
        {"config file missing", dir / "app", dir / "absent.json", out, {}, "Cannot read"},
        {"home page not in folder",
         dir / "app",
         dir / "nohome.json",
         out,
         {},
         "missing.html is not in the input folder"},
        {"no content password", dir / "app", dir / "nopassword.json", out, {}, "project.guid or project.contentHash"},
        {"config not UTF-8", dir / "app", dir / "latin1.json", out, {}, "is not UTF-8 text"},
        {"no guid", dir / "app", dir / "noguid.json", out, {}, "names no project.guid"},
        {"guid .", dir / "app", dir / "dot.json", out, {}, "project.guid \".\" cannot name a folder"},
        {"guid ..", dir / "app", dir / "dotdot.json", out, {}, "project.guid \"..\" cannot name a folder"},
        {"guid with /", dir / "app", dir / "slash.json", out, {}, "project.guid \"a/b\" cannot name a folder"},
        {"guid with \\", dir / "app", dir / "backslash.json", out, {}, "project.guid \"a\\b\" cannot name a folder"},
        {"guid with NUL", dir / "app", dir / "nul.json", out, {}, "project.guid \"a\\u0000b\" cannot name a folder"},
        {"names differ by case",
         dir / "cases",
         dir / "good.json",
         out,
         {},
         "img/Logo.png and img/logo.PNG differ only by case"},
        {"entry over 4 GiB", dir / "big", dir / "good.json", out, {}, "movie.mp4 is too large for the archive"},
        {"link loop",
         dir / "loop",
         dir / "good.json",
         out,
         {},
         "symbolic link loop: " + (dir / "loop" / "sub" / "up").string()},
        {"output folder is a file", dir / "app", dir / "good.json", dir / "notelf" / "App", {}, "Cannot write"},
        {"output is a folder", dir / "app", dir / "good.json", dir / "out", {}, "Cannot write"},
        // Fails only once its folders are made: they go again.
        {"output is an external folder",
         dir / "app",
         dir / "good.json",
         dir / "out" / "new" / "data",
         {"--external", "data/*"},
         "Cannot write"},
        {"host is not ELF",
         dir / "app",
         dir / "good.json",
         out,
         {"--host", (dir / "notelf").string(), "--external", "data/*"},
         "not an ELF executable"},
        {"icon is no PNG",
         dir / "app",
         dir / "good.json",
         out,
         {"--icon", (dir / "icon.gif").string()},
         "is not a PNG picture: --icon takes a PNG file"},
        {"icon missing", dir / "app", dir / "good.json", out, {"--icon", (dir / "absent.png").string()}, "Cannot read"},
        {"icon too large",
         dir / "app",
         dir / "good.json",
         out,
         {"--icon", (dir / "huge.png").string()},
         "Picture too large: 20000 x 20000 pixels"},
    };
    for (const Case& c : cases) {
        // The cases share the out folder, so each one relies on every earlier case having left it
        // empty.
        const RunResult run = Pack(c.input, c.config, c.output, c.extra);
        // 1 is the tool's refusal code; any other code fails the case, and so does -1 from a run
        // ended by a signal.
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << "\n" << run.output;
        // This also covers folders a case created before it failed, as in the external-folder
        // case.
        EXPECT_TRUE(fs::is_empty(dir / "out")) << c.what << ": something was left in the output folder";
    }
}

TEST_F(PackTool, StoresTheIconAsAResourceOnlyWhenGivenOne) {
    const fs::path app = SmallApp();
    // A complete PNG, so both runs below are expected to succeed.
    const std::string png = tessaloom::test::SolidPng(48, 48, {10, 20, 30});
    Write(dir / "icon.png", png);
    const fs::path withIcon = dir / "out" / "WithIcon";
    const fs::path without = dir / "out" / "Without";
    ASSERT_EQ(Pack(app, dir / "config.json", withIcon, {"--icon", (dir / "icon.png").string()}).exitCode, 0);
    ASSERT_EQ(Pack(app, dir / "config.json", without).exitCode, 0);

    // The listed size must equal the PNG's size, because the icon is stored exactly as given.
    const std::string listed = "RCDATA APPICON (" + std::to_string(png.size()) + " bytes)";
    const RunResult inspect = Inspect(withIcon);
    EXPECT_NE(inspect.output.find(listed), std::string::npos) << inspect.output;
    // Lower-case type and name still find the resource, so the lookup is expected to ignore case.
    EXPECT_EQ(tessaloom::ExecutableResources(withIcon).Find("rcdata", "appicon"), png);
    EXPECT_EQ(Inspect(without).output.find("APPICON"), std::string::npos);
    EXPECT_EQ(tessaloom::ExecutableResources(without).Find("RCDATA", "APPICON"), std::nullopt);
}

TEST_F(PackTool, RecordsWhenThePackageWasMade) {
    // Whole seconds since the epoch, the unit the stored build time is compared in.
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = now();
    const fs::path out = dir / "out" / "Timed";
    ASSERT_EQ(Pack(SmallApp(), dir / "config.json", out).exitCode, 0);
    const std::int64_t made = tessaloom::PackagedBuildTime(tessaloom::ExecutableResources(out));
    // Readings taken before and after the run bracket it, so any time the tool stored during the
    // run passes.
    EXPECT_GE(made, before);
    EXPECT_LE(made, now());

    // A time that does not read counts as none.
    for (const char* data : {"", "12x", "-5", "99999999999999999999"})
        EXPECT_EQ(tessaloom::PackagedBuildTime(tessaloom::ResourceList({{"RCDATA", "BUILDTIME", data}})), 0) << data;
    EXPECT_EQ(tessaloom::PackagedBuildTime(tessaloom::ResourceList()), 0);
}

TEST_F(PackTool, DamagedPackagesAreReportedNotCrashedOn) {
    Write(dir / "app" / "index.html", "<p>hi</p>");
    Write(dir / "app" / "big.txt", std::string(200000, 'x'));
    Write(dir / "config.json", R"({"project": {"guid": "{G}", "homePage": "index.html"}})");
    const fs::path exe = dir / "out" / "App";
    ASSERT_EQ(Pack(dir / "app", dir / "config.json", exe).exitCode, 0);

    std::ifstream in(exe, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cut inside the archive: the central directory is gone.
    const fs::path truncated = dir / "truncated";
    // The end-of-central-directory record takes at least 22 bytes, so dropping the last 30 removes
    // it and leaves nothing to locate the archive by.
    Write(truncated, bytes.substr(0, bytes.size() - 30));
    fs::permissions(truncated, fs::perms::owner_all);
    const RunResult inspect = RunCommand({TESSALOOM_PACK_TOOL, "inspect", truncated.string()});
    EXPECT_EQ(inspect.exitCode, 1) << inspect.output;
    EXPECT_NE(inspect.output.find("ZIP"), std::string::npos) << inspect.output;

    // The bare host program has no appended archive, and inspect must report it as not packaged.
    const RunResult notPackaged = RunCommand({TESSALOOM_PACK_TOOL, "inspect", TESSALOOM_HOST_PROGRAM});
    EXPECT_EQ(notPackaged.exitCode, 1);
    EXPECT_NE(notPackaged.output.find("not a packaged file"), std::string::npos) << notPackaged.output;
}

TEST_F(PackTool, WritesTheOutputIntoTheWorkingFolderOrIntoFoldersItMakes) {
    const fs::path app = SmallApp();
    // A bare relative output name must land in the working folder given to the shell.
    const RunResult bare = Pack(app, dir / "config.json", "App", {}, dir / "out");
    EXPECT_EQ(bare.exitCode, 0) << bare.output;
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "App"));

    const fs::path nested = dir / "out" / "new" / "deeper" / "App";
    // None of new/deeper exists yet; the tool must create both and put the external files beside
    // the executable inside them.
    const RunResult run = Pack(app, dir / "config.json", nested, {"--external", "data/*"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "new" / "deeper" / "data" / "a.json.pelom"));
    EXPECT_EQ(Inspect(nested).exitCode, 0);
}

TEST_F(PackTool, AnOutputInsideTheInputFolderIsNotPackedIntoTheNextOne) {
    for (const std::string name : {"beside", "below"}) {
        const fs::path app = SmallApp(name);
        // For "beside" the executable sits directly in the app folder; for "below" it sits in a
        // dist subfolder of it.
        const fs::path exe = name == "beside" ? app / "App" : app / "dist" / "App";
        // The third run finds the external files of the second without the
        // record a run keeps of them, as an older tool left them.
        for (int run = 0; run < 3; ++run) {
            // Removing the record before the third run makes the tool recognise its own leftover
            // external files without it.
            if (run == 2) fs::remove(exe.parent_path() / ".App.externals");
            const RunResult pack = Pack(app, dir / "config.json", exe, {"--external", "data/*"});
            ASSERT_EQ(pack.exitCode, 0) << pack.output;
            // Every run must give the same counts: one archive entry, index.html, and the two data
            // files outside, so earlier outputs are never packed as input.
            EXPECT_NE(pack.output.find(": 1 archive entries (1 encrypted), 2 external files"), std::string::npos)
                << name << " run " << run << "\n"
                << pack.output;
        }
    }
}

TEST_F(PackTool, ExternalFilesOfTheEarlierRunThatThisOneDoesNotWriteAreRemoved) {
    const fs::path app = SmallApp();
    const fs::path exe = dir / "out" / "App";
    const fs::path data = dir / "out" / "data";
    ASSERT_EQ(Pack(app, dir / "config.json", exe, {"--external", "data/*"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(data / "b.json.pelom"));

    // Only a.json stays external now, so b.json.pelom from the first run must be removed and
    // b.json must move into the archive.
    ASSERT_EQ(Pack(app, dir / "config.json", exe, {"--external", "data/a.json"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(data / "a.json.pelom"));
    EXPECT_FALSE(fs::exists(data / "b.json.pelom"));
    const RunResult inspect = Inspect(exe);
    // The backslash form marks the external entry, and the slash form the archived one.
    EXPECT_NE(inspect.output.find(" data\\a.json\n"), std::string::npos) << inspect.output;
    EXPECT_NE(inspect.output.find(" data/b.json\n"), std::string::npos) << inspect.output;

    // What the tool did not write stays.
    Write(dir / "out" / "by-hand.txt.pelom", "not the tool's");
    // With no --external at all, every .pelom file the tool wrote earlier is removed, while the
    // hand-made one is kept and named in a warning.
    const RunResult last = Pack(app, dir / "config.json", exe);
    ASSERT_EQ(last.exitCode, 0) << last.output;
    EXPECT_FALSE(fs::exists(data / "a.json.pelom"));
    EXPECT_TRUE(fs::exists(dir / "out" / "by-hand.txt.pelom"));
    EXPECT_NE(
        last.output.find("warning: " + (dir / "out" / "by-hand.txt.pelom").string() + " was not written by this run"),
        std::string::npos)
        << last.output;
}

TEST_F(PackTool, FollowsLinkedFoldersAndSkipsBrokenLinksWithAWarning) {
    const fs::path app = SmallApp();
    Write(dir / "shared" / "js" / "lib.js", "var lib;");
    // A linked folder is followed, so vendor/js/lib.js is expected inside the archive.
    fs::create_directory_symlink(dir / "shared", app / "vendor");
    // A link to a path that does not exist; the tool is expected to skip it with a warning rather
    // than fail.
    fs::create_symlink(dir / "nowhere", app / "dangling.txt");
    const fs::path exe = dir / "out" / "App";
    const RunResult pack = Pack(app, dir / "config.json", exe);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    EXPECT_NE(pack.output.find("warning: Skipped " + (app / "dangling.txt").string()), std::string::npos)
        << pack.output;
    EXPECT_NE(Inspect(exe).output.find(" vendor/js/lib.js\n"), std::string::npos);
}

TEST_F(PackTool, WarnsAboutMisreadValuesAndKeepsTheDocumentLoadable) {
    SmallApp();
    // A byte-order mark, and U+FFFD in the title, which is text like any other.
    Write(dir / "config.json",
          "\xEF\xBB\xBF"
          R"({"project": {"guid": "{G}", "homePage": "index.html", "appTitle": "Café )"
          "\xEF\xBF\xBD"
          R"(", "compiler": {"oneInstance": true}}})");
    const fs::path exe = dir / "out" / "App";
    const RunResult pack = Pack(dir / "app", dir / "config.json", exe);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    // The boolean draws a warning but must not stop the run.
    EXPECT_NE(pack.output.find("warning: compiler.oneInstance is true, but the host switches it on only for the exact "
                               "text \"True\"; write \"oneInstance\": \"True\""),
              std::string::npos)
        << pack.output;
    const RunResult inspect = Inspect(exe);
    EXPECT_EQ(inspect.exitCode, 0) << inspect.output;
    // The title must come through byte for byte, replacement character included, and the
    // byte-order mark must not have stopped parsing.
    EXPECT_NE(inspect.output.find("Application: Café \xEF\xBF\xBD, home page index.html"), std::string::npos)
        << inspect.output;
}

TEST_F(PackTool, ArchiveEntriesCarryTheFilesModificationTimes) {
    const fs::path app = SmallApp();
    std::tm parts{};
    // tm_mon counts from 0, so 4 is May; tm_isdst -1 lets mktime decide daylight saving for local
    // time.
    parts.tm_year = 2024 - 1900, parts.tm_mon = 4, parts.tm_mday = 17;
    parts.tm_hour = 13, parts.tm_min = 45, parts.tm_sec = 31, parts.tm_isdst = -1;
    const std::time_t moment = std::mktime(&parts);
    fs::last_write_time(app / "data" / "a.json",
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(moment)));
    const fs::path exe = dir / "out" / "App";
    ASSERT_EQ(Pack(app, dir / "config.json", exe).exitCode, 0);

    std::ifstream in(exe, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads a little-endian 16-bit field, the form ZIP stores them in.
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                 << 8);
    };
    const std::string name = "data/a.json";
    std::size_t record = 0;
    // Scans every central directory signature; offset 28 holds the name length, and the name
    // starts at offset 46. The last match wins.
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
        if (u16(at + 28) == name.size() && bytes.compare(at + 46, name.size(), name) == 0) record = at;
    // 0 means no match was found; a record cannot start at 0, where the PE image begins.
    ASSERT_NE(record, 0u) << "no central directory record for " << name;
    // In a DOS date the years since 1980 (2024 - 1980 = 44) take bits 9-15, the month bits 5-8 and
    // the day bits 0-4.
    EXPECT_EQ(u16(record + 14), (44u << 9) | (5u << 5) | 17u);   // 2024-05-17
    // DOS time keeps seconds halved, so 31 s is stored as 15 and reads back as 30 s.
    EXPECT_EQ(u16(record + 12), (13u << 11) | (45u << 5) | 15u); // 13:45:30
}

TEST(PackDosDateTime, ClampsToTheYearsTheFormatHolds) {
    std::tm parts{};
    parts.tm_year = 2200 - 1900, parts.tm_mon = 5, parts.tm_mday = 1, parts.tm_isdst = -1;
    // 2200 is past the last year the 7-bit year field can hold, so the value is clamped to the end
    // of the range.
    EXPECT_EQ(tessaloom::pack::DosDateTime(std::mktime(&parts)), 0xFF9FBF7Du); // 2107-12-31 23:59:58
    // 86400 is one day after the epoch, which is before 1980, so it becomes the earliest date the
    // format holds.
    EXPECT_EQ(tessaloom::pack::DosDateTime(86400), 0x00210000u);               // 1970 becomes 1980-01-01 00:00
}

TEST(PackConfigurationWarnings, NameEachValueTheHostReadsOtherwise) {
    struct Case {
        const char* members; // of "project"
        const char* warning; // empty: none
    };
    const Case cases[]{
        {R"("compiler": {"oneInstance": true})",
         R"(compiler.oneInstance is true, but the host switches it on only for the exact text "True"; write "oneInstance": "True")"},
        {R"("compiler": {"oneInstance": "TRUE"})", R"(compiler.oneInstance is "TRUE", but)"},
        {R"("compiler": {"oneInstance": "True", "win32": false})", ""},
        {R"("window": {"stayOnTop": true, "resizable": "FALSE", "width": 960, "title": 7}, "titleType": 2)", ""},
        {R"("window": {"stayOnTop": 1})",
         R"(window.stayOnTop is 1, which the host reads as neither true nor false; write "True" or "False")"},
        {R"("window": {"frameless": "yes"})", R"(window.frameless is "yes", which the host reads as neither)"},
        {R"("advanced": {"useStyleFontColor": null})",
         "advanced.useStyleFontColor is null, which the host reads as neither"},
        {R"("browser": {"colorScheme": "dark"})",
         R"(browser.colorScheme is "dark", but the host compares it exactly; write "Dark")"},
        {R"("browser": {"colorScheme": "Blue"})", R"(write "Auto", "Dark" or "Light")"},
        {R"("advanced": {"popupAction": false})",
         R"(advanced.popupAction is false, which the host reads as the text "false", not a number; write a number)"},
        {R"("ui": {"style": ["Dark"]})", "ui.style is an array, which the host reads as empty text"},
        // The host reads the first of two members of one name.
        {R"("window": {"fullScreen": 0, "fullScreen": "True"})", "window.fullScreen is 0"},
    };
    for (const Case& c : cases) {
        // Each case's members go inside project, after a guid, so only the listed members can draw
        // warnings.
        const std::string text = std::string(R"({"project": {"guid": "{G}", )") + c.members + "}}";
        rapidjson::Document document;
        document.Parse(text.c_str());
        // Without a clean parse the warning check would prove nothing, so the test stops here.
        ASSERT_FALSE(document.HasParseError()) << text;
        const std::vector<std::string> warnings = tessaloom::pack::ConfigurationWarnings(document);
        // An empty warning text means the case must draw no warning; otherwise exactly one warning
        // containing that text is expected.
        if (*c.warning == '\0') {
            EXPECT_TRUE(warnings.empty()) << c.members << "\n" << (warnings.empty() ? "" : warnings.front());
        } else {
            ASSERT_EQ(warnings.size(), 1u) << c.members;
            EXPECT_NE(warnings.front().find(c.warning), std::string::npos) << warnings.front();
        }
    }
}

} // namespace
