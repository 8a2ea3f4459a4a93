/*
 * Tests for TRequestReader and ParseRequest. A shared fixture parses one request that holds a
 * member of each JSON kind, and each test reads those members in a different way. Text reads
 * always give some text. Typed reads either convert the member, fall back to the caller's default,
 * or throw a TBridgeError that quotes the member's name. The parse tests check three things: that
 * exactly one JSON value with surrounding whitespace is accepted, that embedded NUL bytes are
 * rejected, and that unpaired UTF-16 surrogates become U+FFFD in both values and member names.
 */
#include "bridge/BridgeError.h"
#include "bridge/RequestReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessaloom {
namespace {

using namespace std::string_literals;

class RequestReaderTest : public testing::Test {
protected:
    // One request covers every case used below: a digit string, numbers written with fractions and
    // exponents, a number too large for the reader's integers, booleans, null, an array, an
    // object, an empty string, case variants of "true", and the member "dup" given twice.
    void SetUp() override {
        ASSERT_TRUE(ParseRequest(R"({
            "s": "abc", "digits": "30000", "n": 1.50, "big": 12345678901234567890, "exp": 3e4, "neg": -7,
            "frac": 10.5, "t": true, "f": false, "z": null, "a": [1, 2], "o": {"k": 1}, "e": "",
            "upper": "TRUE", "yes": "yes", "dup": "first", "dup": "second", "huge": "99999999999999999999"
        })",
                                 FDocument));
    }

    rapidjson::Document FDocument;
    // Declared after FDocument so that the document exists when the reader is built. SetUp fills
    // the document only later, so the reader has to read FDocument at each call.
    TRequestReader FReader{FDocument};
};

TEST_F(RequestReaderTest, TextReadGivesEveryMemberSomeText) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"s", "abc"},
        {"n", "1.50"}, // the literal as written
        {"big", "12345678901234567890"},
        {"exp", "3e4"},
        {"t", "true"},
        {"f", "false"},
        {"z", "null"},
        {"a", ""},
        {"o", ""},
        {"e", ""},
        {"dup", "first"},
        {"missing", ""},
    };
    // Arrays and objects give empty text rather than failing. For the duplicated "dup" member, the
    // first occurrence wins.
    for (const auto& c : cases) EXPECT_EQ(FReader.Text(c.name), c.text) << c.name;

    // The handler's default stands in for absent and empty members.
    EXPECT_EQ(FReader.Text("missing", "*.*"), "*.*");
    EXPECT_EQ(FReader.Text("e", "*.*"), "*.*");
    EXPECT_EQ(FReader.Text("s", "*.*"), "abc");
    EXPECT_TRUE(FReader.Has("e"));
    EXPECT_FALSE(FReader.Has("missing"));
}

TEST_F(RequestReaderTest, TypedReadsConvertOrTakeTheDefault) {
    // Integers come from digit strings and from numbers with a whole value: "30000" and 3e4 both
    // give 30000. A null member takes the default, just like an absent one.
    EXPECT_EQ(FReader.ReadInteger("digits", 0), 30000);
    EXPECT_EQ(FReader.ReadInteger("neg", 0), -7);
    EXPECT_EQ(FReader.ReadInteger("exp", 0), 30000);
    EXPECT_EQ(FReader.ReadInteger("missing", 5), 5);
    EXPECT_EQ(FReader.ReadInteger("z", 5), 5);

    EXPECT_TRUE(FReader.ReadBoolean("t", false));
    EXPECT_FALSE(FReader.ReadBoolean("f", true));
    // Booleans accept the string "TRUE" regardless of case, while null falls back to the default.
    EXPECT_TRUE(FReader.ReadBoolean("upper", false));
    EXPECT_TRUE(FReader.ReadBoolean("z", true));

    EXPECT_EQ(FReader.ReadText("s"), "abc");
    EXPECT_EQ(FReader.ReadText("n"), "1.50");
    EXPECT_EQ(FReader.ReadText("t"), "true");
    EXPECT_EQ(FReader.ReadText("z", "dflt"), "dflt");
    EXPECT_EQ(FReader.ReadText("e", "dflt"), ""); // present: only absent or null takes the default

    ASSERT_NE(FReader.ReadArray("a"), nullptr);
    EXPECT_EQ(FReader.ReadArray("a")->Size(), 2u);
    EXPECT_EQ(FReader.ReadArray("z"), nullptr);
    EXPECT_EQ(FReader.ReadArray("missing"), nullptr);
}

TEST_F(RequestReaderTest, ImpossibleConversionsRaiseAnErrorNamingTheMember) {
    // Returns true only when the read throws a TBridgeError whose message contains the member name
    // in double quotes. A read that returns normally counts as false.
    const auto failsNaming = [](auto read, const std::string& name) {
        try {
            read();
        } catch (const TBridgeError& error) {
            return std::string(error.what()).find('"' + name + '"') != std::string::npos;
        }
        return false;
    };
    // "frac" (10.5) has no whole value. "huge" is a digit string and "big" is a number, both
    // beyond the integer range. Strings, booleans and arrays never convert. For booleans, "yes"
    // and -7 are refused even though they look truthy.
    for (const char* name : {"frac", "s", "e", "t", "a", "huge", "big"})
        EXPECT_TRUE(failsNaming([&] { FReader.ReadInteger(name, 0); }, name)) << name;
    for (const char* name : {"yes", "neg", "s", "a"})
        EXPECT_TRUE(failsNaming([&] { FReader.ReadBoolean(name, false); }, name)) << name;
    for (const char* name : {"a", "o"}) EXPECT_TRUE(failsNaming([&] { FReader.ReadText(name); }, name)) << name;
    EXPECT_TRUE(failsNaming([&] { FReader.ReadArray("s"); }, "s"));
}

// Only a single JSON value may appear, with nothing but whitespace around it. Plain text and empty
// input fail.
TEST(RequestReaderParseTest, AcceptsOneJsonValueOnly) {
    rapidjson::Document document;
    EXPECT_TRUE(ParseRequest(R"( {"a":1} )", document));
    EXPECT_FALSE(ParseRequest(R"({"a":1} x)", document));
    EXPECT_FALSE(ParseRequest("UserMain.DisplayAbout", document));
    EXPECT_FALSE(ParseRequest("", document));
    // The parser stops at a NUL byte; what follows it is trailing text all the same.
    EXPECT_FALSE(ParseRequest(R"({"a":1})"
                              "\0"
                              R"({"b":2})"s,
                              document));
    // A NUL byte after the value, or inside a string literal, also makes the request fail.
    EXPECT_FALSE(ParseRequest("{\"a\":1}\0"s, document));
    EXPECT_FALSE(ParseRequest("{\"a\":\"x\0y\"}"s, document));
}

TEST(RequestReaderParseTest, HalvesOfSurrogatePairsReadAsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string grin = "\xF0\x9F\x98\x80"; // U+1F600, "\ud83d\ude00"
    const struct {
        const char* escaped;
        std::string text;
    } cases[] = {
        {R"(\ud800)", fffd},
        {R"(\udc00)", fffd},
        {R"(cut \uD83D)", "cut " + fffd}, // a string cut inside an emoji
        {R"(\ude00 tail)", fffd + " tail"},
        {R"(\ud83d\ude00)", grin},
        {R"(\ud83d\u0041)", fffd + "A"},
        {R"(\ud800\ud83d\ude00\udc00)", fffd + grin + fffd},
        {R"(\\ud800)", R"(\ud800)"}, // an escaped backslash, then plain letters
        {R"(\\\ud800)", "\\" + fffd},
        {R"(\u00e9\n)", "\xC3\xA9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        const std::string json = std::string(R"({"k":")") + c.escaped + R"(", "\udbff":1})";
        rapidjson::Document document;
        ASSERT_TRUE(ParseRequest(json, document));
        EXPECT_EQ(TRequestReader(document).Text("k"), c.text);
        EXPECT_TRUE(TRequestReader(document).Has(fffd)); // member names alike
    }
    rapidjson::Document document;
    // Malformed escapes and unterminated strings still fail outright, since only well-formed but
    // unpaired surrogates are replaced.
    EXPECT_FALSE(ParseRequest(R"({"k":"\ud800)", document));
    EXPECT_FALSE(ParseRequest(R"({"k":"\ud80"})", document));
    EXPECT_FALSE(ParseRequest(R"(\ud800)", document));
}

} // namespace
} // namespace tessaloom
