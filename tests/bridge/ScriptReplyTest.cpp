#include "bridge/Dispatcher.h"
#include "bridge/ScriptReply.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using namespace std::string_literals;

TEST(ScriptReplyTest, EscapeScriptStringEscapesBackslashQuoteAndLineBreaksOnly) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {R"(C:\new\table.txt)", R"(C:\\new\\table.txt)"}, // "\n" in a Windows path is not a line break
        {"one\r\ntwo", R"(one\r\ntwo)"},
        {"lf\nonly", R"(lf\nonly)"},
        {"cr\ronly", R"(cr\ronly)"},
        {"\r\r\n\n\r", R"(\r\r\n\n\r)"},
        {R"(say "hi" \")", R"(say \"hi\" \\\")"},
        {"tab\t \xC3\xBC \xE2\x82\xAC '<>/", "tab\t \xC3\xBC \xE2\x82\xAC '<>/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeScriptString(c.text), c.escaped) << c.text;
}

TEST(ScriptReplyTest, ReplyFamiliesWriteTheirFailureShapes) {
    const struct {
        ReplyFamily family;
        std::string script;
    } cases[] = {
        {ReplyFamily::Boolean, R"(window.cb(false, "No \"x\"");)"},
        {ReplyFamily::ValueOrNull, R"(window.cb(null, "No \"x\"");)"},
        {ReplyFamily::Text, R"(window.cb("", "No \"x\"");)"},
        {ReplyFamily::Number, R"(window.cb(-1, "No \"x\"");)"},
        {ReplyFamily::Array, R"(window.cb([], "No \"x\"");)"},
        {ReplyFamily::ResultObject, R"(window.cb({success: false, error: "No \"x\""});)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureReply("cb", c.family, R"(No "x")"), c.script);
}

TEST(ScriptReplyTest, SuccessRepliesWriteLiterals) {
    EXPECT_EQ(BooleanReply("webCb", true), "window.webCb(true);");
    EXPECT_EQ(NumberReply("cb", -42), "window.cb(-42);");
    EXPECT_EQ(NullReply("cb"), "window.cb(null);");
    EXPECT_EQ(TextReply("cb", "a\\b"), R"(window.cb("a\\b");)");
    EXPECT_EQ(ArrayReply("cb", {TScriptLiteral::Text("x"), TScriptLiteral::Integer(2), TScriptLiteral::Boolean(false)}),
              R"(window.cb(["x", 2, false]);)");
    EXPECT_EQ(
        SuccessObjectReply("cb", {{"path", TScriptLiteral::Text("/tmp/a\"b")}, {"size", TScriptLiteral::Integer(7)}}),
        R"(window.cb({success: true, path: "/tmp/a\"b", size: 7});)");
    EXPECT_EQ(SuccessObjectReply("cb"), "window.cb({success: true});");
    // A JSON writer's text goes in unchanged.
    EXPECT_EQ(ValueReply("cb", TScriptLiteral::Raw(R"({"a":"x\ny"})")), R"(window.cb({"a":"x\ny"});)");
}

#ifdef TESSALOOM_NODE
constexpr std::string_view kNode = TESSALOOM_NODE;
#else
constexpr std::string_view kNode;
#endif

bool NodeAvailable() { return !kNode.empty() && std::filesystem::exists(kNode); }

// Runs the scripts in a JavaScript engine, with `window` the global object
// and `cb` recording the arguments of each call. Returns the calls as JSON.
std::string RunInJavaScript(const std::vector<std::string>& scripts) {
    test::TempDir dir;
    std::string program =
        "globalThis.window = globalThis;\n"
        "const calls = [];\n"
        "globalThis.cb = (...args) => calls.push(args);\n";
    for (const std::string& script : scripts) program += script + "\n";
    program += "process.stdout.write(JSON.stringify(calls));\n";
    test::WriteFile(dir / "reply.js", program);
    const std::string command =
        "'" + std::string(kNode) + "' '" + (dir / "reply.js").string() + "' > '" + (dir / "out.json").string() + "'";
    if (std::system(command.c_str()) != 0) return "node failed";
    return test::ReadFile(dir / "out.json");
}

TEST(ScriptReplyTest, EscapedTextReachesTheCallbackUnchangedInAJavaScriptEngine) {
    if (!NodeAvailable())
        GTEST_SKIP() << "needs node, the JavaScript engine (not found when configured or since removed)";

    const std::vector<std::string> texts = {
        R"(C:\new\table\x41.txt)",
        "line one\r\nline two\r\n",
        "lone\rcr and lone\nlf and \r\r\n\n",
        R"(quote " backslash-quote \" end\)",
        "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 \xE2\x80\xA8 separator",
        "nul\0inside"s,
        "tab\tand ${template} and 'single'",
    };
    std::vector<std::string> scripts;
    for (const std::string& text : texts) scripts.push_back(TextReply("cb", text));
    scripts.push_back(FailureReply("cb", ReplyFamily::ResultObject, "bad \"path\"\r\nC:\\n"));

    rapidjson::Document calls;
    const std::string output = RunInJavaScript(scripts);
    ASSERT_FALSE(calls.Parse(output.data(), output.size()).HasParseError()) << output;
    ASSERT_TRUE(calls.IsArray());
    ASSERT_EQ(calls.Size(), texts.size() + 1) << output;
    for (rapidjson::SizeType i = 0; i < texts.size(); ++i) {
        const rapidjson::Value& value = calls[i][0];
        ASSERT_TRUE(value.IsString());
        EXPECT_EQ(std::string(value.GetString(), value.GetStringLength()), texts[i]) << "case " << i;
    }
    const rapidjson::Value& failure = calls[static_cast<rapidjson::SizeType>(texts.size())][0];
    EXPECT_FALSE(failure["success"].GetBool());
    EXPECT_STREQ(failure["error"].GetString(), "bad \"path\"\r\nC:\\n");
}

TEST(ScriptReplyTest, CloseQueryScriptCallsOnlyAnInstalledHandler) {
    if (!NodeAvailable())
        GTEST_SKIP() << "needs node, the JavaScript engine (not found when configured or since removed)";

    const std::string closeQuery(kCloseQueryScript);
    const std::string output = RunInJavaScript({
        closeQuery, // no window.web at all
        "window.web = {events: {onCloseQuery: null}};",
        closeQuery, // not a function
        "window.web.events.onCloseQuery = () => cb('asked');",
        closeQuery,
    });
    EXPECT_EQ(output, R"([["asked"]])");
}

} // namespace
} // namespace tessaloom
