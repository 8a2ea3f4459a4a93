/*
 * Exercises the "web.styles" page functions of TStylesApi against fake style, browser and host
 * ports. Each test sends one JSON request through the recording host and compares the scripts
 * written back. The fixture puts a theme file and a styles folder holding one style into a
 * temporary app folder, and gives that folder's path with a trailing slash to the API as its base.
 * Restarts are seen through the style fake's FOnRestart hook, which snapshots the scripts sent so
 * far. That lets a test check that the reply was already in the page when the restart came.
 */
#include "bridge/StylesApi.h"

#include "support/FakePorts.h"
#include "support/FakeStyles.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::FakeBrowser;
using test::FakeStyles;
using test::RecordingHost;
using Scripts = std::vector<std::string>;
using Arguments = std::vector<std::string>;

class StylesApiTest : public testing::Test {
protected:
    StylesApiTest() {
        // theme.qss at the folder root is the file that the relative, absolute and refused
        // loadStyleFromFile cases resolve to.
        std::ofstream(FAppFolder / "theme.qss") << "QWidget { color: red; }";
        // The styles folder serves two roles: it holds dark.qss for the backslash-separator case,
        // and it is itself a path that exists but is no file.
        std::filesystem::create_directory(FAppFolder / "styles");
        std::ofstream(FAppFolder / "styles" / "dark.qss") << "QWidget { color: white; }";
        // The reply must be in the page before the instance ends.
        FStyles.FOnRestart = [this] { FScriptsAtRestart = FHost.FScripts; };
    }

    // Returns every script the host recorded in answer to this one message, so an empty vector
    // means no reply at all.
    Scripts Send(std::string_view json) { return FHost.Send(FApi, json); }
    // Builds the full path that the API is expected to report after it resolves a given path
    // against the app folder.
    std::string App(const std::string& relative) const { return (FAppFolder / relative).string(); }

    test::TempDir FAppFolder;
    RecordingHost FHost;
    FakeStyles FStyles;
    FakeBrowser FBrowser;
    // Declared after every object it takes, because members are built in declaration order. Moving
    // it up would hand the API ports that are not yet constructed.
    TStylesApi FApi{FHost, FStyles, FBrowser, FAppFolder.Path().string() + "/"};
    // Stays empty unless a restart fired, so a test that sees no restart leaves it empty.
    Scripts FScriptsAtRestart;
};

TEST_F(StylesApiTest, GetStyleAndListStylesReplyWhatThePortHolds) {
    FStyles.FActive = "Glossy \"Blue\"";
    EXPECT_EQ(Send(R"({"type":"web.styles.getStyle","callbackId":"cb"})"), Scripts{R"(window.cb("Glossy \"Blue\"");)"});

    // Before FNames is set, the fake lists the single name "GLOSSY".
    EXPECT_EQ(Send(R"({"type":"web.styles.listStyles","callbackId":"cb"})"), Scripts{R"(window.cb(["GLOSSY"]);)"});
    // The backslash in the second name comes back doubled, so names are escaped as script strings,
    // just as the active style is above.
    FStyles.FNames = {"GLOSSY", "DARK\\SLATE", "#101"};
    EXPECT_EQ(Send(R"({"type":"web.styles.listStyles","callbackId":"cb"})"),
              Scripts{R"(window.cb(["GLOSSY","DARK\\SLATE","#101"]);)"});
    FStyles.FNames.clear();
    EXPECT_EQ(Send(R"({"type":"web.styles.listStyles","callbackId":"cb"})"), Scripts{"window.cb([]);"});
}

// With FBroken set, each function still replies, but only with its fixed fallback value and no
// error text.
TEST_F(StylesApiTest, FailuresReplyTheFixedValueWithoutAMessage) {
    FStyles.FBroken = true;
    const struct {
        const char* json;
        const char* reply;
    } cases[] = {
        {R"({"type":"web.styles.getStyle","callbackId":"cb"})", R"(window.cb("");)"},
        {R"({"type":"web.styles.listStyles","callbackId":"cb"})", "window.cb([]);"},
        {R"({"type":"web.styles.setStyle","callbackId":"cb","styleName":"glossy"})", R"(window.cb("");)"},
        {R"({"type":"web.styles.loadStyleFromFile","callbackId":"cb","filePath":"theme.qss"})", "window.cb(false);"},
    };
    for (const auto& c : cases) EXPECT_EQ(Send(c.json), Scripts{c.reply}) << c.json;
    // A style that could not be set must not restart the instance.
    EXPECT_TRUE(FStyles.FRestarts.empty());
}

// The name is applied upper-cased as a resource, "glossy" becoming "resource GLOSSY", while the
// reply echoes "glossy" exactly as sent.
TEST_F(StylesApiTest, SetStyleAppliesTheUpperCaseResourceRepliesTheNameAsGivenThenRestarts) {
    // The address carries quotes and a space, so it would split or lose its quotes if joined into
    // one command line.
    FBrowser.FAddress = "file:///sub/page.html?q=\"x y\"";
    EXPECT_EQ(Send(R"({"type":"web.styles.setStyle","callbackId":"cb","styleName":"glossy"})"),
              Scripts{R"(window.cb("glossy");)"});
    EXPECT_EQ(FStyles.FApplied, Arguments{"resource GLOSSY"});
    // Separate arguments: the quotes in the address reach the new instance.
    EXPECT_EQ(FStyles.FRestarts,
              (std::vector<Arguments>{{"--STYLE", "GLOSSY", "--URL", "file:///sub/page.html?q=\"x y\""}}));
    // The snapshot proves that the reply was written before the restart, not after it.
    EXPECT_EQ(FScriptsAtRestart, Scripts{R"(window.cb("glossy");)"});
}

TEST_F(StylesApiTest, SetStyleWithoutSuchAResourceRepliesEmptyAndKeepsRunning) {
    // Both an unknown name and an empty one count as no such resource.
    for (const char* name : {"Charcoal Dark Slate", ""}) {
        const std::string json =
            std::string(R"({"type":"web.styles.setStyle","callbackId":"cb","styleName":")") + name + "\"}";
        EXPECT_EQ(Send(json), Scripts{R"(window.cb("");)"}) << name;
    }
    EXPECT_TRUE(FStyles.FRestarts.empty());
}

TEST_F(StylesApiTest, ARestartBeforeTheBrowserIsUpCarriesAnEmptyAddress) {
    // The new instance then starts on its home page.
    FBrowser.FBroken = true;
    EXPECT_EQ(Send(R"({"type":"web.styles.setStyle","callbackId":"cb","styleName":"GLOSSY"})"),
              Scripts{R"(window.cb("GLOSSY");)"});
    // The address is read from the browser, so a browser that cannot answer still lets the restart
    // go ahead with an empty --URL.
    EXPECT_EQ(FStyles.FRestarts, (std::vector<Arguments>{{"--STYLE", "GLOSSY", "--URL", ""}}));
}

TEST_F(StylesApiTest, LoadStyleFromFileTakesPathsAsTheFilesFunctionsDoAndRestartsWithTheFullPath) {
    const struct {
        std::string given, applied;
    } cases[] = {
        {"theme.qss", App("theme.qss")},
        {"styles\\dark.qss", App("styles/dark.qss")},
        {App("styles/../theme.qss"), App("theme.qss")},
    };
    for (const auto& c : cases) {
        // The fake accumulates applied styles and restarts, so each case starts from empty.
        FStyles.FApplied.clear();
        FStyles.FRestarts.clear();
        // EscapeScriptString keeps any backslashes and quotes in the path valid inside the JSON
        // text.
        const std::string json = R"({"type":"web.styles.loadStyleFromFile","callbackId":"cb","filePath":")" +
                                 EscapeScriptString(c.given) + "\"}";
        EXPECT_EQ(Send(json), Scripts{"window.cb(true);"}) << c.given;
        EXPECT_EQ(FStyles.FApplied, Arguments{"file " + c.applied}) << c.given;
        // FBrowser.FAddress is never set in this test, so the restart carries the fake's default
        // address.
        EXPECT_EQ(FStyles.FRestarts, (std::vector<Arguments>{{"--STYLE-FILE", c.applied, "--URL", FBrowser.FAddress}}))
            << c.given;
        EXPECT_EQ(FScriptsAtRestart, Scripts{"window.cb(true);"});
    }
}

TEST_F(StylesApiTest, LoadStyleFromFileRepliesFalseAndKeepsRunningWhenNoStyleCanBeLoaded) {
    // These are a missing file, an existing directory, an empty path and a blank path; each fails
    // before the style manager is called.
    for (const char* path : {"missing.qss", "styles", "", "  "}) {
        const std::string json =
            std::string(R"({"type":"web.styles.loadStyleFromFile","callbackId":"cb","filePath":")") + path + "\"}";
        EXPECT_EQ(Send(json), Scripts{"window.cb(false);"}) << path;
    }
    // Nothing is asked of the style manager for what is no file.
    EXPECT_TRUE(FStyles.FApplied.empty());

    // Here the file exists, but the style manager refuses it: the reply is still false and no
    // restart follows.
    FStyles.FAcceptsFiles = false;
    EXPECT_EQ(Send(R"({"type":"web.styles.loadStyleFromFile","callbackId":"cb","filePath":"theme.qss"})"),
              Scripts{"window.cb(false);"});
    EXPECT_TRUE(FStyles.FRestarts.empty());
}

// A missing styleName, filePath or callbackId, or an empty callbackId, makes the request be
// dropped without any reply.
TEST_F(StylesApiTest, AMessageLackingItsMemberOrCallbackGetsNoReplyAndChangesNothing) {
    for (const char* json : {
             R"({"type":"web.styles.setStyle","callbackId":"cb"})",
             R"({"type":"web.styles.loadStyleFromFile","callbackId":"cb"})",
             R"({"type":"web.styles.setStyle","styleName":"GLOSSY"})",
             R"({"type":"web.styles.loadStyleFromFile","callbackId":"","filePath":"theme.qss"})",
             R"({"type":"web.styles.getStyle"})",
         })
        EXPECT_EQ(Send(json), Scripts{}) << json;
    EXPECT_TRUE(FStyles.FApplied.empty());
    EXPECT_TRUE(FStyles.FRestarts.empty());
}

} // namespace
} // namespace tessaloom
