// Values computed once at start: instance name, folders, start address,
// style switch, browser switches and zoom.

#include "common/DebugOutput.h"
#include "config/ProjectManager.h"
#include "config/StartUpValues.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaloom {
namespace {

// Builds a record whose GUID is {APP-ID}, the value the folder and key checks below expect, and
// sets only the home page.
TProjectItem Project(const std::string& homePage = "index.html") {
    TProjectItem project("", "Version: 1.00", "{APP-ID}");
    project.FHomePage = homePage;
    return project;
}

TEST(StartUpValuesTest, InstanceClassNameHashesTheFullPathOverUtf16Units) {
    // Expected hashes computed separately over the UTF-16 code units.
    EXPECT_EQ(InstanceClassName("/opt/apps/Demo"), "{APP-Demo-2D061B0B}");
    EXPECT_EQ(PathHash("/tmp/\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"), 0xA21DC725u); // é € and a surrogate pair
    // A 300-character component is cut so that the whole name is 255 characters long.
    EXPECT_EQ(InstanceClassName("/x/" + std::string(300, 'n')).size(), 255u);
}

TEST(StartUpValuesTest, FoldersFollowTheEnvironmentAndTheApplicationId) {
    // The folders are taken from TMPDIR and XDG_DATA_HOME, so the test sets both and unsets them
    // at the end.
    setenv("TMPDIR", "/var/tmp", 1);
    setenv("XDG_DATA_HOME", "/home/u/data", 1);
    TProjectItem project = Project();
    // A content hash of only spaces counts as blank.
    project.FContentHash = "   ";
    const StartUpValues v = StartUpValues::Compute("/opt/apps/Demo", project);
    // appFolder is the executable's directory, with its trailing slash.
    EXPECT_EQ(v.appFolder, "/opt/apps/");
    EXPECT_EQ(v.tempAppFolder, "/var/tmp/{APP-ID}");
    EXPECT_EQ(v.appDataFolder, "/home/u/data/Brindlecove/Tessaloom/{APP-ID}");
    EXPECT_EQ(v.browserDataFolder, "/home/u/data/Brindlecove/Tessaloom/{APP-ID}/EdgeCache");
    EXPECT_EQ(v.settingsKey, "Software\\Brindlecove\\Tessaloom\\{APP-ID}");
    EXPECT_EQ(v.contentId, "{APP-ID}") << "a blank contentHash falls back to the guid";
    unsetenv("TMPDIR");
    unsetenv("XDG_DATA_HOME");
}

TEST(StartUpValuesTest, AGuidThatIsNoPlainFolderNameGetsNoFolders) {
    // The temporary application folder is deleted at close: "." would make
    // that the whole temporary folder, "../victim" a folder beside it.
    setenv("TMPDIR", "/var/tmp", 1);
    // Each of these would empty the folder name or escape it: empty, dot segments, either
    // separator, an absolute path, an embedded NUL, and 256 characters.
    const std::vector<std::string> guids = {
        "", ".", "..", "../victim", "a/b", "a\\b", "/abs", std::string("a\0b", 3), std::string(256, 'g')};
    for (const std::string& guid : guids) {
        SCOPED_TRACE(guid);
        TProjectItem project("", "Version: 1.00", guid);
        // Set so that BrowserFolderToRemoveAtExit would name the whole data folder if one existed.
        project.FDelUserDataFolder = "true";
        ScopedDebugSink debug;
        const StartUpValues v = StartUpValues::Compute("/opt/apps/Demo", project);
        EXPECT_EQ(v.tempAppFolder, "");
        EXPECT_EQ(v.appDataFolder, "");
        EXPECT_EQ(v.browserDataFolder, "");
        EXPECT_EQ(BrowserFolderToRemoveAtExit(v, project, "Cache"), "");
        // The temporary folder itself is still known; only the folders built from the guid are
        // withheld.
        EXPECT_EQ(v.tempFolder, "/var/tmp/");
        EXPECT_EQ(v.appId, guid) << "the configured text stays for everything but folders";
        EXPECT_EQ(v.settingsKey, "Software\\Brindlecove\\Tessaloom\\" + guid);
        EXPECT_TRUE(debug.Contains("guid is not a plain folder name, no application folders: " + guid));
    }
    unsetenv("TMPDIR");
}

TEST(StartUpValuesTest, BrowserFolderToRemoveAtExit) {
    setenv("TMPDIR", "/var/tmp", 1);
    setenv("XDG_DATA_HOME", "/home/u/data", 1);
    TProjectItem project = Project();
    const StartUpValues v = StartUpValues::Compute("/opt/apps/Demo", project);
    // Nothing is removed until FClearCache reads as true.
    EXPECT_EQ(BrowserFolderToRemoveAtExit(v, project, "Cache"), "");
    // Any case of true enables clearing, which removes only the named subfolder of the browser
    // data folder.
    project.FClearCache = "TRUE";
    EXPECT_EQ(BrowserFolderToRemoveAtExit(v, project, "Cache"), v.browserDataFolder + "/Cache");
    // Deleting the user data folder outranks clearing the cache and removes the whole browser data
    // folder.
    project.FDelUserDataFolder = "true";
    EXPECT_EQ(BrowserFolderToRemoveAtExit(v, project, "Cache"), v.browserDataFolder);
    unsetenv("TMPDIR");
    unsetenv("XDG_DATA_HOME");
}

TEST(StartUpValuesTest, StartAddress) {
    // A local home page becomes a file URL, with the part up to a backslash or a drive colon
    // dropped; a page with a scheme is kept as written. --URL is honoured only when an upper-case
    // --STYLE or --STYLE-FILE also appears and the URL is not empty.
    const struct {
        std::vector<std::string> args;
        std::string homePage;
        std::string expected;
    } cases[] = {
        {{"exe"}, "index.html", "file:///index.html"},
        {{"exe"}, "docs\\index.html", "file:///index.html"},
        {{"exe"}, "docs/index.html", "file:///docs/index.html"},
        {{"exe"}, "C:start.html", "file:///start.html"},
        {{"exe"}, "HTTPS://Example.com/A", "HTTPS://Example.com/A"},
        {{"exe"}, "ftp://host/file", "ftp://host/file"},
        {{"exe", "--STYLE", "Glossy", "--URL", "https://a.test/"}, "index.html", "https://a.test/"},
        {{"exe", "--STYLE-FILE", "x.qss", "--URL", "file:///other.html"}, "index.html", "file:///other.html"},
        {{"exe", "--URL", "https://a.test/"}, "index.html", "file:///index.html"},
        {{"exe", "--STYLE", "Glossy", "--URL", ""}, "index.html", "file:///index.html"},
        {{"exe", "--style", "Glossy", "--URL", "https://a.test/"}, "index.html", "file:///index.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(StartUrl(c.args, Project(c.homePage)), c.expected) << c.homePage;
}

TEST(StartUpValuesTest, StyleSwitches) {
    TProjectItem project = Project();
    project.FStyle = "Charcoal Dark Slate";
    // With no switch, the configured style is used, upper-cased.
    EXPECT_EQ(ChooseStyle({"exe"}, project).name, "CHARCOAL DARK SLATE");
    const StyleChoice empty = ChooseStyle({"exe", "--STYLE", ""}, project);
    EXPECT_EQ(empty.kind, StyleChoice::Kind::Resource);
    EXPECT_EQ(empty.name, "") << "an empty --STYLE applies nothing, not even the configured style";
    EXPECT_EQ(ChooseStyle({"exe", "--STYLE-FILE", "a.qss"}, project).kind, StyleChoice::Kind::File);
}

TEST(StartUpValuesTest, BrowserSwitchesAndZoom) {
    TProjectItem project = Project();
    project.FAutoPlay = "TRUE";
    project.FDisableWebSecurity = "false";
    project.FBrowserArgs = "--lang=de";
    // The autoplay switch leads, and the enabled switches and configured arguments follow, joined
    // by single spaces.
    EXPECT_EQ(BrowserArguments(project), "--autoplay-policy=no-user-gesture-required --lang=de");
    project.FDisableWebSecurity = "True";
    project.FBrowserArgs.clear();
    EXPECT_EQ(BrowserArguments(project), "--autoplay-policy=no-user-gesture-required --disable-web-security");

    const struct {
        const char* text;
        double zoom;
    } zooms[] = {{"1.5", 1.5}, {"7", 5.0},   {"0.05", 0.25}, {"0.1", 0.25}, {"0.25", 0.25}, {"abc", 1.0},
                 {"", 1.0},    {"1,5", 1.0}, {"nan", 1.0},   {"-NaN", 1.0}, {"inf", 1.0},   {"-infinity", 1.0}};
    for (const auto& z : zooms) EXPECT_DOUBLE_EQ(ZoomFactor(z.text), z.zoom) << z.text;
}

} // namespace
} // namespace tessaloom
