// The packaging tool, run as a user would run it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

RunResult RunCommand(const std::vector<std::string>& args) {
    std::string command;
    for (const auto& a : args) command += Quote(a) + " ";
    command += "2>&1";
    RunResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer{};
    while (const size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("tessaloom-pack-" + std::to_string(random()));
        fs::create_directories(dir / "out");
    }
    void TearDown() override { fs::remove_all(dir); }

    RunResult Pack(const fs::path& input, const fs::path& config, const fs::path& output, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{TESSALOOM_PACK_TOOL, "pack", "--input", input.string(), "--config", config.string(),
                                      "--output", output.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCommand(args);
    }
    void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static fs::path DemoApp() { return fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "app"; }
    static fs::path DemoConfig() { return fs::path(TESSALOOM_EXAMPLES_DIR) / "demo" / "config.json"; }

    fs::path dir;
};

TEST_F(PackTool, PacksTheDemoSoThatTheHostAndInspectSeeItsFiles) {
    const fs::path exe = dir / "out" / "Demo";
    const RunResult pack = Pack(DemoApp(), DemoConfig(), exe, {"--external", "data/*", "--encrypt", "js/*"});
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    EXPECT_TRUE(fs::exists(dir / "out" / "data" / "info.json.pelom"));

    const RunResult inspect = RunCommand({TESSALOOM_PACK_TOOL, "inspect", exe.string()});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.output;
    for (const char* expected : {"RCDATA SETTINGS", "RCDATA WEBVIEW2LOADER_VER (76 bytes)", "\"homePage\": \"index.html\"",
                                 "Store: 4 text files, 1 binary files", "text   567 index.html", "data\\info.json",
                                 "js/app.js", "binary 258 img/logo.png"})
        EXPECT_NE(inspect.output.find(expected), std::string::npos) << expected << "\n" << inspect.output;
}

TEST_F(PackTool, RefusesBadInputAndLeavesNothingBehind) {
    Write(dir / "app" / "index.html", "<p>hi</p>");
    Write(dir / "app" / "data" / "a.json", "{}");
    Write(dir / "good.json", R"({"project": {"guid": "{G}", "homePage": "index.html"}})");
    Write(dir / "array.json", "[1, 2]");
    Write(dir / "broken.json", R"({"project": )");
    Write(dir / "nohome.json", R"({"project": {"guid": "{G}", "homePage": "missing.html"}})");
    Write(dir / "nopassword.json", R"({"project": {"homePage": "index.html"}})");
    Write(dir / "notelf", "just text");

    struct Case {
        const char* what;
        fs::path input, config, output;
        std::vector<std::string> extra;
        const char* message;
    };
    const fs::path out = dir / "out" / "App";
    const std::vector<Case> cases{
        {"missing folder", dir / "nowhere", dir / "good.json", out, {}, "Input folder not found"},
        {"config is an array", dir / "app", dir / "array.json", out, {}, "is not a JSON object"},
        {"config is not JSON", dir / "app", dir / "broken.json", out, {}, "is not a JSON object"},
        {"config file missing", dir / "app", dir / "absent.json", out, {}, "Cannot read"},
        {"home page not in folder", dir / "app", dir / "nohome.json", out, {}, "missing.html is not in the input folder"},
        {"no content password", dir / "app", dir / "nopassword.json", out, {}, "project.guid or project.contentHash"},
        {"unwritable output", dir / "app", dir / "good.json", dir / "no-such-dir" / "App", {}, "Cannot write"},
        {"output is a folder", dir / "app", dir / "good.json", dir / "out", {}, "Cannot write"},
        {"host is not ELF", dir / "app", dir / "good.json", out, {"--host", (dir / "notelf").string(), "--external", "data/*"},
         "not an ELF executable"},
    };
    for (const Case& c : cases) {
        const RunResult run = Pack(c.input, c.config, c.output, c.extra);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_TRUE(fs::is_empty(dir / "out")) << c.what << ": something was left in the output folder";
    }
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
    Write(truncated, bytes.substr(0, bytes.size() - 30));
    fs::permissions(truncated, fs::perms::owner_all);
    const RunResult inspect = RunCommand({TESSALOOM_PACK_TOOL, "inspect", truncated.string()});
    EXPECT_EQ(inspect.exitCode, 1) << inspect.output;
    EXPECT_NE(inspect.output.find("ZIP"), std::string::npos) << inspect.output;

    const RunResult notPackaged = RunCommand({TESSALOOM_PACK_TOOL, "inspect", TESSALOOM_HOST_PROGRAM});
    EXPECT_EQ(notPackaged.exitCode, 1);
    EXPECT_NE(notPackaged.output.find("not a packaged file"), std::string::npos) << notPackaged.output;
}

} // namespace
