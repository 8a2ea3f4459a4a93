/*
 * Tests for the reply scripts the bridge sends to the page, each of the form
 * window.<callback>(...);. The tests check the exact script text of success and failure replies,
 * and check string escaping directly. Where a node binary was configured, they also run the
 * scripts in a real JavaScript engine and compare what the callback receives. ReadReplyCall and
 * DecodeStringLiteral read a reply back as plain data. The tests check that this reading works
 * only for scripts whose data means exactly what running them would, and that its results match
 * those of the engine.
 */
#include "bridge/Dispatcher.h"
#include "bridge/ScriptReply.h"
#include "common/Text.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using namespace std::string_literals;

// Only backslash, double quote, CR and LF are escaped. Tabs, non-ASCII UTF-8, single quotes and
// angle brackets pass through unchanged.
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

// Each family puts a family-specific placeholder value before the message. ResultObject is the
// exception and carries the message inside an object with success set to false.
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
// kNode is empty when no engine was configured, and NodeAvailable then makes the engine tests
// skip.
constexpr std::string_view kNode = TESSALOOM_NODE;
#else
constexpr std::string_view kNode;
#endif

bool NodeAvailable() { return !kNode.empty() && std::filesystem::exists(kNode); }

// Runs the scripts in a JavaScript engine, with `window` the global object
// and `cb` recording the arguments of each call. Returns the calls as JSON.
std::string RunInJavaScript(const std::vector<std::string>& scripts) {
    test::TempDir dir;
    // The program defines window as the global object and cb as a recorder, then runs the scripts
    // in order, then prints every recorded argument list as JSON.
    std::string program =
        "globalThis.window = globalThis;\n"
        "const calls = [];\n"
        "globalThis.cb = (...args) => calls.push(args);\n";
    for (const std::string& script : scripts) program += script + "\n";
    program += "process.stdout.write(JSON.stringify(calls));\n";
    test::WriteFile(dir / "reply.js", program);
    const std::string command =
        "'" + std::string(kNode) + "' '" + (dir / "reply.js").string() + "' > '" + (dir / "out.json").string() + "'";
    // A non-zero exit returns "node failed". That string is never valid JSON, so the comparisons
    // that follow fail visibly instead of passing by accident.
    if (std::system(command.c_str()) != 0) return "node failed";
    return test::ReadFile(dir / "out.json");
}

TEST(ScriptReplyTest, EscapedTextReachesTheCallbackUnchangedInAJavaScriptEngine) {
    if (!NodeAvailable())
        GTEST_SKIP() << "needs node, the JavaScript engine (not found when configured or since removed)";

    // The texts cover backslashes that look like escapes (\n, \t, \x41), every line-break
    // combination, an escaped quote, multi-byte characters including U+2028, a NUL byte, and
    // template-literal syntax.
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
    // The failure text has a CRLF and a literal backslash-n, both of which must come through the
    // result object unchanged.
    scripts.push_back(FailureReply("cb", ReplyFamily::ResultObject, "bad \"path\"\r\nC:\\n"));

    rapidjson::Document calls;
    const std::string output = RunInJavaScript(scripts);
    ASSERT_FALSE(calls.Parse(output.data(), output.size()).HasParseError()) << output;
    ASSERT_TRUE(calls.IsArray());
    ASSERT_EQ(calls.Size(), texts.size() + 1) << output;
    // calls[i][0] is the first argument of the i-th call, which is the text passed to TextReply.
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

    // The close-query script is run three times: with no window.web at all, with a null handler,
    // and with a function. Only the last run may call cb, and none may throw, because a throw
    // would end the program and leave no output.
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

// The arguments of a reply script read back as data: decoded texts and JSON texts.
struct TDataArgument {
    // When text is true, value holds the decoded string literal. Otherwise it holds the argument's
    // source text, to be read as JSON.
    bool text;
    std::string value;
};

// Returns the callback name and arguments only when ReadReplyCall accepts the script. The script
// is taken by value because the string arguments are decoded by overwriting this copy.
std::optional<std::pair<std::string, std::vector<TDataArgument>>> ReadAsData(std::string script) {
    const auto call = ReadReplyCall(script);
    if (!call) return std::nullopt;
    std::vector<TDataArgument> arguments;
    for (const TReplyArgument& argument : call->arguments) {
        char* at = script.data() + argument.begin;
        std::string_view value(at, argument.end - argument.begin);
        // Decoded where it stands, as the browser layer does.
        if (argument.text) value = value.substr(0, DecodeStringLiteral(value, at));
        arguments.push_back({argument.text, std::string(value)});
    }
    // The callback name lies before every argument, so the in-place decoding above leaves its
    // range intact.
    return std::pair{script.substr(call->callbackBegin, call->callbackEnd - call->callbackBegin), arguments};
}

// Shared by the read-back test and the engine comparison. The texts add C0 control bytes, a NUL
// byte and the empty string to the engine test's set.
const std::vector<std::string> kAwkwardTexts = {
    R"(C:\new\table\x41.txt)",
    "line one\r\nline two\r\n",
    "lone\rcr and lone\nlf and \r\r\n\n",
    R"(quote " backslash-quote \" end\)",
    "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 \xE2\x80\xA8 separator",
    "nul\0inside, control \x01\x1F and tab\t"s,
    "",
};

TEST(ScriptReplyTest, TextRepliesReadBackAsTheirTextDecodedInPlace) {
    for (const std::string& text : kAwkwardTexts) {
        const auto data = ReadAsData(TextReply("webCallback_1_x$", text));
        ASSERT_TRUE(data.has_value()) << text;
        EXPECT_EQ(data->first, "webCallback_1_x$");
        ASSERT_EQ(data->second.size(), 1u);
        EXPECT_TRUE(data->second[0].text);
        EXPECT_EQ(data->second[0].value, text) << text;
    }
    // A Number failure reads as two arguments: the raw literal -1, followed by the decoded message
    // with its quotes and CRLF restored.
    const auto failure = ReadAsData(FailureReply("cb", ReplyFamily::Number, "No \"x\"\r\n"));
    ASSERT_TRUE(failure.has_value());
    ASSERT_EQ(failure->second.size(), 2u);
    EXPECT_FALSE(failure->second[0].text);
    EXPECT_EQ(failure->second[0].value, "-1");
    EXPECT_EQ(failure->second[1].value, "No \"x\"\r\n");
    // A call with no arguments is still a valid data call, with an empty argument list.
    const auto none = ReadAsData(ReplyScript("cb", {}));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->second.empty());
}

TEST(ScriptReplyTest, ScriptsThatAreNotPlainDataCallsAreLeftToBeRun) {
    // Each case is either not JSON, not a single window.<name>(...) call, or uses escapes and raw
    // characters that JSON does not allow. Each must be rejected so that the script is run
    // instead.
    const std::string cases[] = {
        SuccessObjectReply("cb"),                 // member names without quotes: not JSON
        std::string(kCloseQueryScript),           // not a call of a callback
        R"(window.cb({"__proto__": {"x": 1}});)", // JSON.parse and the script read this apart
        R"(window.cb("\x41");)",                  // escapes outside JSON's set
        R"(window.cb("it\'s");)",
        R"(window.cb("\uD83D");)", // an unpaired surrogate
        R"(window.cb("\uDE00\uD83D");)",
        "window.cb(\"a\nb\");", // a raw line break ends no literal
        R"(window.cb("a" "b");)",
        R"(window.cb(1,);)",
        R"(window.cb(, 1);)",
        R"(window.cb(undefined);)",
        R"(window.cb("open);)",
        R"(window.cb("x"))",
        R"(window.a.b("x");)",
        R"(cb("x");)",
        R"(window.cb("x"); window.cb("y");)",
    };
    for (const std::string& script : cases) EXPECT_FALSE(ReadAsData(script).has_value()) << script;
    // Malformed UTF-8 reads differently as data than as script text.
    EXPECT_FALSE(ReadReplyCall("window.cb(\"\xED\xA0\xBD\");").has_value()) << "an unpaired surrogate, unescaped";
    EXPECT_FALSE(ReadReplyCall("window.cb(\"\xC3(\");").has_value()) << "a cut sequence";
    EXPECT_FALSE(ReadReplyCall("window.cb(1, \"x\xFF\");").has_value()) << "a byte UTF-8 never holds";
}

// A script line calling cb with the data's values, as the page's shim hands
// them on: texts as they are, JSON values through JSON.parse.
std::string DataCall(const std::vector<TDataArgument>& arguments) {
    // Each value is written as a JSON string. A text argument uses that literal directly as a
    // JavaScript string, while any other argument passes it to JSON.parse, so both reach cb as the
    // data reading says.
    std::string line = "cb(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        const std::string& value = arguments[i].value;
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        // Every argument after the first is preceded by ", ".
        line += (i ? ", " : "") + (arguments[i].text ? std::string(buffer.GetString())
                                                     : "JSON.parse(" + std::string(buffer.GetString()) + ")");
    }
    return line + ");";
}

TEST(ScriptReplyTest, DataCallsGiveTheCallbackWhatTheScriptsGiveInAJavaScriptEngine) {
    if (!NodeAvailable())
        GTEST_SKIP() << "needs node, the JavaScript engine (not found when configured or since removed)";

    std::vector<std::string> scripts;
    for (const std::string& text : kAwkwardTexts) scripts.push_back(TextReply("cb", text));
    // Every failure family is included, so that each placeholder value is checked against the
    // engine as well.
    for (const ReplyFamily family : {ReplyFamily::Boolean, ReplyFamily::ValueOrNull, ReplyFamily::Text,
                                     ReplyFamily::Number, ReplyFamily::Array, ReplyFamily::Status})
        scripts.push_back(FailureReply("cb", family, "bad \"path\"\r\nC:\\n"));
    scripts.push_back(
        ValueReply("cb", ArrayLiteral({TScriptLiteral::Text("a,\"b\""), TScriptLiteral::Text("c)")}, ",")));
    scripts.push_back(
        ArrayReply("cb", {TScriptLiteral::Integer(-2), TScriptLiteral::Boolean(true), TScriptLiteral::Null()}));
    // Raw JSON with an escaped slash, -0, an exponent, and "]}" inside a nested string must read
    // back as the same value that the engine parses.
    scripts.push_back(ValueReply("cb", TScriptLiteral::Raw(R"({"a":"x\ny\u00e9\/","b":[1.5e3,-0,{"c":"]}"}]})")));
    // A hand-written script that uses JSON's escapes, including a surrogate pair and U+2028, none
    // of which the reply builders would produce.
    scripts.push_back(R"(window.cb("\u00e9\t\/\b\f\uD83D\uDE00\u2028");)");
    scripts.push_back(ReplyScript("cb", {}));

    std::vector<std::string> dataCalls;
    for (const std::string& script : scripts) {
        const auto data = ReadAsData(script);
        ASSERT_TRUE(data.has_value()) << script;
        dataCalls.push_back(DataCall(data->second));
    }
    const std::string fromScripts = RunInJavaScript(scripts);
    // The data calls, run in the engine, must record exactly the arguments that the original
    // scripts recorded.
    EXPECT_EQ(RunInJavaScript(dataCalls), fromScripts);
    // This guards against both runs failing and comparing equal as "node failed".
    EXPECT_NE(fromScripts, "node failed");
}

} // namespace
} // namespace tessaloom
