// The "web.registry" handlers over a real registry store in a temporary
// folder: the exact reply scripts for the page, line ends, values of other
// types, whole branches, and bad keys and names.

#include "bridge/RegistryApi.h"

#include "platform/RegistryStore.h"
#include "support/Fixtures.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::RecordingHost;
using test::TempDir;

// Runs the registry bridge over a store file inside a temporary folder, so every test starts with
// an empty registry.
class RegistryApiTest : public testing::Test {
protected:
    // The one reply script of a request, the callbackId being "cb".
    std::string Reply(const std::string& function, const std::string& members) {
        // Empty members leave only type and callbackId; for example Reply("deleteKey", "") sends
        // {"type":"web.registry.deleteKey","callbackId":"cb"}.
        const std::string json = R"({"type":"web.registry.)" + function + R"(","callbackId":"cb")" +
                                 (members.empty() ? "" : "," + members) + "}";
        const std::vector<std::string> scripts = FHost.Send(FApi, json);
        EXPECT_EQ(scripts.size(), 1u) << json;
        return scripts.empty() ? std::string() : scripts.front();
    }

    TempDir FDir;
    // Declared after FDir because the store's file lives in that folder, and before FApi, which is
    // built from the store.
    TRegistryStore FStore{FDir / "registry.sqlite3"};
    RecordingHost FHost;
    TRegistryApi FApi{FHost, FStore};
};

// Each step runs on the state the steps before it left.
struct TStep {
    // function is appended to "web.registry.", members is JSON text without braces, and reply is
    // the exact script expected.
    const char* function;
    const char* members;
    const char* reply;
};

class RegistryApiSteps : public RegistryApiTest {
public:
    // Steps share one store in order, and a failed step does not stop the steps after it, so one
    // fault can show up in several of the steps that follow.
    void Run(const std::vector<TStep>& steps) {
        for (const TStep& step : steps)
            EXPECT_EQ(Reply(step.function, step.members), step.reply) << step.function << " " << step.members;
    }
};

TEST_F(RegistryApiSteps, ValuesAndKeysFromWritingToDeleting) {
    // Keys and value names match whatever their case, and a leading backslash is ignored; deleting
    // a value that is absent, or one under a missing key, answers false instead of failing.
    Run({
        // Missing values and keys read as empty text.
        {"readValue", R"("key":"Software\\Acme","name":"Color")", R"(window.cb(true, "");)"},
        {"valueExists", R"("key":"Software\\Acme","name":"Color")", "window.cb(true, false);"},
        // Three missing levels are made.
        {"writeValue", R"("key":"Software\\Acme\\App\\Prefs","name":"Color","value":"blue")", "window.cb(true, true);"},
        {"keyExists", R"("key":"Software\\Acme")", "window.cb(true, true);"},
        {"keyExists", R"("key":"\\software\\ACME\\app\\prefs")", "window.cb(true, true);"},
        {"readValue", R"("key":"Software\\Acme\\App\\Prefs","name":"COLOR")", R"(window.cb(true, "blue");)"},
        {"valueExists", R"("key":"Software\\Acme\\App\\Prefs","name":"color")", "window.cb(true, true);"},
        // Another root still means the user's own registry.
        {"readValue", R"("rootKey":"HKEY_LOCAL_MACHINE","key":"Software\\Acme\\App\\Prefs","name":"Color")",
         R"(window.cb(true, "blue");)"},
        // A value type asked for is not honoured: the value is a string.
        {"writeValue", R"("key":"Software\\Acme","name":"Count","value":"12","valueType":"dword")",
         "window.cb(true, true);"},
        {"readValue", R"("key":"Software\\Acme","name":"Count")", R"(window.cb(true, "12");)"},
        {"deleteValue", R"("key":"Software\\Acme","name":"Count")", "window.cb(true, true);"},
        {"deleteValue", R"("key":"Software\\Acme","name":"Count")", "window.cb(true, false);"},
        {"deleteValue", R"("key":"Software\\Nowhere","name":"Count")", "window.cb(true, false);"},
        // The whole branch goes, once.
        {"deleteKey", R"("key":"Software\\Acme")", "window.cb(true, true);"},
        {"keyExists", R"("key":"Software\\Acme\\App\\Prefs")", "window.cb(true, false);"},
        {"readValue", R"("key":"Software\\Acme\\App\\Prefs","name":"Color")", R"(window.cb(true, "");)"},
        {"deleteKey", R"("key":"Software\\Acme")", "window.cb(true, false);"},
    });
}

TEST_F(RegistryApiSteps, MissingKeysAndNamesHaveTheirOwnMessages) {
    // An empty, absent or null key gets the key message, and the key is checked before the name.
    Run({
        {"keyExists", R"("key":"")", R"(window.cb(false, "Registry key path is required");)"},
        {"deleteKey", "", R"(window.cb(false, "Registry key path is required");)"},
        {"readValue", R"("key":null,"name":"")", R"(window.cb(false, "Registry key path is required");)"},
        {"valueExists", R"("key":"Software","name":"")", R"(window.cb(false, "Registry value name is required");)"},
        {"writeValue", R"("key":"Software","value":"x")", R"(window.cb(false, "Registry value name is required");)"},
        {"deleteValue", R"("key":"Software","name":null)", R"(window.cb(false, "Registry value name is required");)"},
    });
    // Without a callbackId nothing is answered.
    EXPECT_TRUE(FHost.Send(FApi, R"({"type":"web.registry.keyExists","key":"Software"})").empty());
    // The request without a callbackId left no key named Software behind.
    EXPECT_FALSE(FStore.KeyExists("Software").Value());
}

TEST_F(RegistryApiSteps, KeysAndNamesTheRegistryCannotHoldAreRefusedWithAMessage) {
    // After JSON decoding, these keys hold an empty segment between two backslashes, a ".."
    // segment, a trailing backslash and an embedded NUL character.
    for (const char* key : {R"(A\\\\B)", R"(A\\..\\B)", R"(A\\)", R"(A\u0000B)"}) {
        const std::string reply = Reply("writeValue", std::string(R"("key":")") + key + R"(","name":"v","value":"x")");
        // Only the start of the reply is fixed, because the reason that follows it is not checked
        // here.
        EXPECT_TRUE(reply.starts_with(R"(window.cb(false, "Invalid registry key path: )")) << key << ": " << reply;
    }
    // A value name 16384 characters long is refused before any lookup.
    const std::string longName(16384, 'n');
    EXPECT_TRUE(Reply("readValue", R"("key":"A","name":")" + longName + "\"")
                    .starts_with(R"(window.cb(false, "Invalid registry value name: )"));
    // The JSON text "\\" decodes to a single backslash, which names the top of the registry.
    EXPECT_EQ(Reply("deleteKey", R"("key":"\\")"), R"(window.cb(false, "The top of the registry cannot be deleted");)");
    // None of the refused writes created key A.
    EXPECT_FALSE(FStore.KeyExists("A").Value());
}

TEST_F(RegistryApiTest, TextArrivesWithLfLineEndsAndEverythingElseUnchanged) {
    // Written straight through the store, so the API is used only to read the value back.
    ASSERT_TRUE(FStore.WriteValue("App", "Text", TRegistryValue::String("a\r\nb\rc\nd \"q\" \\ e\r\r\n")).Ok());
    ASSERT_TRUE(FStore.WriteValue("App", "Expand", TRegistryValue::ExpandString("%HOME%\\x")).Ok());
    // CR LF and lone CR both become LF, and quotes and backslashes are escaped for the script; the
    // trailing \r\r\n becomes \n\n.
    EXPECT_EQ(Reply("readValue", R"("key":"App","name":"Text")"), R"(window.cb(true, "a\nb\nc\nd \"q\" \\ e\n\n");)");
    // An expandable string comes back as stored, with %HOME% left unexpanded.
    EXPECT_EQ(Reply("readValue", R"("key":"App","name":"Expand")"), R"(window.cb(true, "%HOME%\\x");)");
    // Traced: \r gives \n, \r\n gives one \n, \n stays, and the last \r gives \n, so the result is
    // four line feeds.
    EXPECT_EQ(NormalizeLineEnds("\r\r\n\n\r"), "\n\n\n\n");
}

TEST_F(RegistryApiTest, AValueOfAnotherTypeIsNotReadButCanBeReplaced) {
    ASSERT_TRUE(FStore.WriteValue("App", "Count", TRegistryValue::DWord(5)).Ok());
    ASSERT_TRUE(FStore.WriteValue("App", "Blob", TRegistryValue::Binary("\x01\x02")).Ok());
    EXPECT_EQ(
        Reply("readValue", R"("key":"App","name":"Count")"),
        R"(window.cb(false, "Failed to read registry value: the value \"Count\" holds a 32-bit number, not a string");)");
    EXPECT_TRUE(Reply("readValue", R"("key":"App","name":"Blob")")
                    .starts_with(R"(window.cb(false, "Failed to read registry value: )"));
    // A value exists whatever its type.
    EXPECT_EQ(Reply("valueExists", R"("key":"App","name":"Count")"), "window.cb(true, true);");

    // Writing text over the 32-bit number replaces it with a string value.
    EXPECT_EQ(Reply("writeValue", R"("key":"App","name":"Count","value":"five")"), "window.cb(true, true);");
    EXPECT_EQ(FStore.ReadValue("App", "Count").Value(), TRegistryValue::String("five"));
}

// A store file that cannot be used is a registry whose keys cannot be
// opened: nothing read, nothing written, and no error text taken for a value.
TEST(RegistryApiUnusableStoreTest, AnswersAsForKeysThatCannotBeOpened) {
    TempDir dir;
    // A folder sits where the store file should be, so the store cannot open it.
    fs::create_directories(dir / "registry.sqlite3");
    TRegistryStore store(dir / "registry.sqlite3");
    RecordingHost host;
    TRegistryApi api(host, store);
    // Always adds a comma after callbackId, so each call must pass members.
    const auto reply = [&](const std::string& function, const std::string& members) {
        const auto scripts =
            host.Send(api, R"({"type":"web.registry.)" + function + R"(","callbackId":"cb",)" + members + "}");
        return scripts.empty() ? std::string() : scripts.front();
    };
    // The failed write answers false as its result instead of an error reply.
    EXPECT_EQ(reply("writeValue", R"("key":"App","name":"v","value":"x")"), "window.cb(true, false);");
    // Reading gives empty text, and no error text is passed off as a value.
    EXPECT_EQ(reply("readValue", R"("key":"App","name":"v")"), R"(window.cb(true, "");)");
    EXPECT_EQ(reply("keyExists", R"("key":"App")"), "window.cb(true, false);");
    EXPECT_EQ(reply("deleteKey", R"("key":"App")"), "window.cb(true, false);");
    // The folder is left in place; the store did not remove it or write over it.
    EXPECT_TRUE(fs::is_directory(dir / "registry.sqlite3"));
}

} // namespace
} // namespace tessaloom
