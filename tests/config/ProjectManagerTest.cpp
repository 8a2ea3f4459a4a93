/*
 * Checks how TProjectManager reads the project record from a packaged executable's resources.
 * SETTINGS holds the configuration encrypted with a password, and a second resource holds that
 * password scrambled. Loaded keeps a ResourceList together with the manager built over it, loads
 * by resource name and exposes the current record. A JSON document fills the sections it carries,
 * and a plain-text document gives the defaults with a fresh GUID. Every failure, from missing
 * resources to bad JSON or a wrong password, leaves the new-project record that ExpectNewProject
 * checks.
 */
#include "config/ProjectManager.h"

#include "common/DebugOutput.h"
#include "content/ExeResources.h"
#include "content/HTMLEncryption.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tessaloom {
namespace {

// Used by both Encrypt and ScramblePassword in Resources, so decryption succeeds; each failure
// case breaks just one side of this pair.
const std::string kPassword = "config password";

// The resources a packaged executable carries: the encrypted configuration
// and the scrambled password it is encrypted with.
ResourceList Resources(const std::string& document) {
    // Both resources must be present and must agree on the password, as the failure cases show.
    return ResourceList({{"RCDATA", "SETTINGS", THTMLEncryption::Encrypt(document, kPassword)},
                         {"RCDATA", "WEBVIEW2LOADER_VER", THTMLEncryption::ScramblePassword(kPassword)}});
}

// The resources and a manager reading them, kept together.
class Loaded {
public:
    // Members initialise in declaration order, so FResources is fully built before FManager
    // receives it; swapping the two declarations would hand the manager an unconstructed list.
    explicit Loaded(ResourceList resources) : FResources(std::move(resources)), FManager(FResources) {}
    // The lookup of the resource name ignores case.
    bool Load(const std::string& name = "Settings") { return FManager.LoadProjectFromResource(name); }
    // Returns the record whether or not the load succeeded, which the failure tests rely on.
    const TProjectItem& Item() const { return FManager.Current(); }

private:
    ResourceList FResources;
    TProjectManager FManager;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
bool IsRegistryGuid(const std::string& text) {
    // Each H marks one hexadecimal digit and every other character must match exactly, so
    // lower-case digits or missing braces fail.
    const std::string pattern = "{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}";
    // 38 characters: two braces, 32 digits and 4 hyphens.
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (pattern[i] == 'H' ? !hex : c != pattern[i]) return false;
    }
    return true;
}

// The values the record holds before a load and after any failed one, including an empty GUID.
void ExpectNewProject(const TProjectItem& item) {
    EXPECT_EQ(item.FAppTitle, "New Project");
    EXPECT_EQ(item.FVersion, "1.0");
    EXPECT_EQ(item.FWinTitle, "New Project");
    EXPECT_EQ(item.FGUID, "");
    EXPECT_EQ(item.FWinWidth, "900");
}

TEST(ProjectManagerTest, LoadsJsonSectionsKeepingDefaultsOfMissingSections) {
    ScopedDebugSink lines;
    Loaded loaded(
        Resources("{\r\n"
                  "  \"project\": {\r\n"
                  "    \"appTitle\": \"Loom Demo\",\r\n"
                  "    \"window\": { \"width\": 1200, \"stayOnTop\": true }\r\n"
                  "  }\r\n"
                  "}\r\n"));
    // The log line checked below repeats the name as it was passed, here in lower case.
    ASSERT_TRUE(loaded.Load("settings")); // the resource name ignores case
    const TProjectItem& item = loaded.Item();
    EXPECT_EQ(item.FAppTitle, "Loom Demo");
    // Inside a present section each member is read on its own, so a missing member becomes empty;
    // only a whole missing section, such as ui or advanced here, keeps its defaults.
    EXPECT_EQ(item.FVersion, ""); // project members are all read: missing ones are empty
    EXPECT_EQ(item.FWinWidth, "1200");
    EXPECT_EQ(item.FWinHeight, ""); // the section is present: its missing members are empty
    EXPECT_EQ(item.FWinShowMinBtn, "");
    EXPECT_EQ(item.FWinStayOnTop, "true");
    EXPECT_EQ(item.FStyle, "Charcoal Dark Slate"); // no "ui" section: defaults stay
    EXPECT_EQ(item.FAppMargin, "30");
    EXPECT_EQ(item.FStartupBehavior, "0");
    EXPECT_TRUE(lines.Contains("LoadProjectFromResource: Loaded JSON resource: settings"));
}

TEST(ProjectManagerTest, ValuesKeepTheirJsonText) {
    // Bytes ahead of the opening brace are accepted, and each value keeps its JSON spelling.
    Loaded loaded(
        Resources("\xEF\xBB\xBF{\"project\":{\"version\":\"2.0\",\"guid\":\"{ABC}\","
                  "\"window\":{\"width\":\"800\",\"width\":\"1000\",\"height\":1e3,\"title\":null},"
                  "\"browser\":{\"zoomFactor\":1.50,\"userAgent\":[\"x\"],\"autoPlay\":false},"
                  "\"advanced\":{\"startupBehavior\":\"\",\"shadowAlpha\":-0},"
                  "\"compiler\":{\"oneInstance\":true}}}"));
    ASSERT_TRUE(loaded.Load());
    const TProjectItem& item = loaded.Item();
    EXPECT_EQ(item.FVersion, "2.0");
    EXPECT_EQ(item.FGUID, "{ABC}");
    EXPECT_EQ(item.FWinWidth, "800"); // the first of two members wins
    // Numbers keep their source text: 1e3 rather than 1000, 1.50 rather than 1.5, and -0 with its
    // sign.
    EXPECT_EQ(item.FWinHeight, "1e3");
    // null and arrays give empty text; booleans give true or false.
    EXPECT_EQ(item.FWinTitle, "");
    EXPECT_EQ(item.FZoomFactor, "1.50");
    EXPECT_EQ(item.FUserAgent, "");
    EXPECT_EQ(item.FAutoPlay, "false");
    // An empty startupBehavior reads as 0, unlike other empty strings.
    EXPECT_EQ(item.FStartupBehavior, "0");
    EXPECT_EQ(item.FShadowAlpha, "-0");
    EXPECT_EQ(item.FOneInstance, "true");
}

TEST(ProjectManagerTest, ReplacementCharacterIsTextButIllFormedUtf8IsNot) {
    const std::string replacement = "\xEF\xBF\xBD";
    // A well-formed replacement character passes through unchanged.
    Loaded valid(Resources("{\"project\":{\"appTitle\":\"Caf" + replacement + "\"}}"));
    ASSERT_TRUE(valid.Load());
    EXPECT_EQ(valid.Item().FAppTitle, "Caf" + replacement);

    // The ill-formed text fails the whole load and leaves the new-project record.
    Loaded illFormed(Resources("{\"project\":{\"appTitle\":\"Caf\xC3\"}}"));
    EXPECT_FALSE(illFormed.Load());
    ExpectNewProject(illFormed.Item());
}

TEST(ProjectManagerTest, PlainTextDocumentGivesDefaultsWithAFreshGuid) {
    // Text that decrypts but is not JSON is taken as the older plain-text format: its keys are not
    // read, the defaults apply and a new GUID is made.
    Loaded loaded(Resources("Title=Old format\r\nWidth=640\r\n"));
    ASSERT_TRUE(loaded.Load());
    const TProjectItem& item = loaded.Item();
    // The GUID is generated because the new record's is empty, and it must have the upper-case
    // braced form.
    EXPECT_TRUE(IsRegistryGuid(item.FGUID)) << item.FGUID;
    EXPECT_EQ(item.FStyle, "Charcoal Dark Slate");
    EXPECT_EQ(item.FWinWidth, "900");
}

TEST(ProjectManagerTest, EveryFailureLeavesTheNewProjectRecord) {
    const std::string valid = "{\"project\":{\"appTitle\":\"Valid\"}}";
    const std::string scrambled = THTMLEncryption::ScramblePassword(kPassword);
    const struct {
        const char* label;
        ResourceList resources;
    } cases[] = {
        {"document decrypts to nothing", Resources("")},
        {"no SETTINGS resource", ResourceList({{"RCDATA", "WEBVIEW2LOADER_VER", scrambled}})},
        {"no password resource", ResourceList({{"RCDATA", "SETTINGS", THTMLEncryption::Encrypt(valid, kPassword)}})},
        {"empty password resource", ResourceList({{"RCDATA", "SETTINGS", THTMLEncryption::Encrypt(valid, kPassword)},
                                                  {"RCDATA", "WEBVIEW2LOADER_VER", ""}})},
        {"SETTINGS too short to hold an IV",
         ResourceList({{"RCDATA", "SETTINGS", "abc"}, {"RCDATA", "WEBVIEW2LOADER_VER", scrambled}})},
        {"JSON that does not parse", Resources("{\"project\": {\"appTitle\": ")},
        {"JSON without project", Resources("{\"other\": {}}")},
        {"project is not an object", Resources("{\"project\": [1, 2]}")},
        {"a section is not an object", Resources("{\"project\": {\"window\": \"wide\"}}")},
        {"unterminated deep nesting", Resources("{\"project\":" + std::string(100000, '['))},
    };
    for (const auto& c : cases) {
        // Each case builds a fresh Loaded, so a failure is judged against a record that was never
        // loaded.
        Loaded loaded(c.resources);
        EXPECT_FALSE(loaded.Load()) << c.label;
        ExpectNewProject(loaded.Item());
    }
}

// A document that decrypts to garbage, because the password resource does not
// match or SETTINGS holds no encrypted document at all, fails the load rather
// than passing for an older plain-text document with every default.
TEST(ProjectManagerTest, UndecryptableDocumentFailsTheLoad) {
    const std::string valid = "{\"project\":{\"appTitle\":\"Valid\"}}";
    const std::string scrambled = THTMLEncryption::ScramblePassword(kPassword);
    std::string garbage;
    // 64 bytes that Encrypt did not produce; the manager must tell them apart from a plain-text
    // document.
    for (int i = 0; i < 64; ++i) garbage += static_cast<char>(i * 37 + 11);
    const struct {
        const char* label;
        ResourceList resources;
    } cases[] = {
        {"encrypted with another password",
         ResourceList({{"RCDATA", "SETTINGS", THTMLEncryption::Encrypt(valid, "another password")},
                       {"RCDATA", "WEBVIEW2LOADER_VER", scrambled}})},
        {"password resource holds another password",
         ResourceList({{"RCDATA", "SETTINGS", THTMLEncryption::Encrypt(valid, kPassword)},
                       {"RCDATA", "WEBVIEW2LOADER_VER", THTMLEncryption::ScramblePassword("not it")}})},
        {"garbage SETTINGS",
         ResourceList({{"RCDATA", "SETTINGS", garbage}, {"RCDATA", "WEBVIEW2LOADER_VER", scrambled}})},
    };
    for (const auto& c : cases) {
        Loaded loaded(c.resources);
        EXPECT_FALSE(loaded.Load()) << c.label;
        ExpectNewProject(loaded.Item());
    }
}

TEST(ProjectManagerTest, ReportsSectionsThatAreNoObjects) {
    ScopedDebugSink lines;
    // ui is an object and passes, but advanced is a number, which fails the load and is logged by
    // its name.
    Loaded loaded(Resources("{\"project\": {\"ui\": {}, \"advanced\": 5}}"));
    EXPECT_FALSE(loaded.Load());
    EXPECT_TRUE(lines.Contains("JSONToProject Error: \"advanced\" is not a JSON object"));
    // The success line must not appear once a section error has failed the load.
    EXPECT_FALSE(lines.Contains("LoadProjectFromResource: Loaded JSON resource: Settings"));
}

TEST(ProjectManagerTest, DeeplyNestedValueDoesNotExhaustTheStack) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The deep array sits in a member that is read as text; it must not exhaust the stack, it
    // gives empty text, and the other members still load.
    Loaded loaded(Resources("{\"project\":{\"appTitle\":\"Deep\",\"description\":" + deep + "}}"));
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.Item().FAppTitle, "Deep");
    EXPECT_EQ(loaded.Item().FDescription, "");
}

} // namespace
} // namespace tessaloom
