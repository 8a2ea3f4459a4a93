/*
 * Tests the text helpers in turn. These are a case-insensitive compare that folds non-ASCII
 * letters, trimming, an ASCII-case suffix test, UTF-8 validation and repair, UTF-16 conversion
 * both ways, Base64 with CRLF-separated lines and its length function, and a percent decoder that
 * leaves malformed escapes alone.
 */
#include "common/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaloom {
namespace {

TEST(TextTest, SameTextFoldsAsciiAndOtherLetters) {
    EXPECT_TRUE(SameText("Index.HTML", "index.html"));
    EXPECT_TRUE(SameText("\xC3\x84pfel.txt", "\xC3\xA4PFEL.TXT"));                 // Äpfel / äPFEL
    EXPECT_TRUE(SameText("\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\x98\xD0\xA0")); // Мир / мИР
    EXPECT_FALSE(SameText("a.txt", "a.txt "));
    // Undecodable bytes are compared as they are, not folded into one another.
    EXPECT_FALSE(SameText("\xFF", "\xFE"));
    // The undecodable byte matches itself while the letter before it is still folded.
    EXPECT_TRUE(SameText("A\xFF", "a\xFF"));
}

TEST(TextTest, TrimRemovesBlanksAndControlCharacters) {
    // Control characters such as \x01 are trimmed along with blanks.
    EXPECT_EQ(Trim(" \t\r\n pw \x01\n"), "pw");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("a b"), "a b");
}

TEST(TextTest, EndsWithIgnoringAsciiCase) {
    EXPECT_TRUE(EndsWithIgnoringAsciiCase("app.js.QUIB", ".quib"));
    EXPECT_FALSE(EndsWithIgnoringAsciiCase("quib", ".quib"));
    // The suffix must sit at the very end, not merely appear in the text.
    EXPECT_FALSE(EndsWithIgnoringAsciiCase("app.quib.js", ".quib"));
}

struct ContentCase {
    const char* label;
    std::string bytes;
    bool text;
};

// Empty input is not text. A byte-order mark and NUL bytes are accepted, but an encoded U+FFFD is
// rejected even though it is well-formed.
TEST(TextTest, IsTextContentAcceptsOnlyWellFormedUtf8WithoutReplacementCharacter) {
    const std::string ascii32(32, 'a');
    const ContentCase cases[] = {
        {"empty", "", false},
        {"ascii", "body { color: red; }\r\n", true},
        {"nul bytes are still UTF-8", std::string("a\0b", 3), true},
        {"two-, three- and four-byte sequences", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"byte-order mark", "\xEF\xBB\xBFhello", true},
        {"encoded U+FFFD", "ok \xEF\xBF\xBD", false},
        {"lone continuation byte", "a\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"sequence cut at the end", "\xE2\x82", false},
        {"invalid byte after an ASCII run", ascii32 + "\xFF" + ascii32, false},
        {"invalid byte at the very end of a long run", ascii32 + "\xFE", false},
        {"JPEG start", "\xFF\xD8\xFF\xE0", false},
    };
    for (const ContentCase& c : cases) EXPECT_EQ(IsTextContent(c.bytes), c.text) << c.label;
}

TEST(TextTest, SanitizeUtf8ReplacesEachMaximalIllFormedPart) {
    EXPECT_EQ(SanitizeUtf8("a\xE2\x82z"), "a\xEF\xBF\xBDz");           // one cut sequence, one U+FFFD
    // F0 must be followed by 90–BF, so F0 and 80 are separate ill-formed parts and each becomes
    // its own U+FFFD.
    EXPECT_EQ(SanitizeUtf8("\xF0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");   // F0 cannot start 80: two
    EXPECT_EQ(SanitizeUtf8("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9"); // well-formed text unchanged
}

TEST(TextTest, Utf16ConversionsHandleSurrogates) {
    // "a€😀" in UTF-16LE
    const std::string le("a\0\xAC\x20\x3D\xD8\x00\xDE", 8);
    EXPECT_EQ(Utf16ToUtf8(le, false), "a\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16Le("a\xE2\x82\xAC\xF0\x9F\x98\x80"), le);
    EXPECT_EQ(Utf16ToUtf8(std::string("\0a\x20\xAC", 4), true), "a\xE2\x82\xAC");
    // An unpaired surrogate becomes U+FFFD; an odd last byte is ignored.
    EXPECT_EQ(Utf16ToUtf8(std::string("\x3D\xD8x\0z", 5), false), "\xEF\xBF\xBDx");
}

TEST(TextTest, Base64UsesLinesOf76CharactersJoinedByCrLf) {
    std::string bytes;
    for (int i = 0; i < 58; ++i) bytes += static_cast<char>(i);
    // Reference from Python's base64.b64encode(bytes(range(58))), split after 76 characters.
    const std::string full = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OQ==";
    // 58 bytes give ceil(58/3)*4 = 80 characters, split as 76, CRLF, 4.
    EXPECT_EQ(Base64Encode(bytes), full.substr(0, 76) + "\r\n" + full.substr(76));
    // 57 bytes give exactly 76 characters, with no trailing CRLF.
    EXPECT_EQ(Base64Encode(bytes.substr(0, 57)), full.substr(0, 76)); // exactly one full line, no break
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("Ma"), "TWE=");

    // The length includes the CRLF between lines and must match the encoder for every size from 0
    // to 400.
    for (std::size_t n = 0; n <= 400; ++n)
        ASSERT_EQ(Base64EncodedLength(n), Base64Encode(std::string(n, 'x')).size()) << n << " bytes";
}

TEST(TextTest, PercentDecodeKeepsMalformedEscapes) {
    EXPECT_EQ(PercentDecode("my%20page.html"), "my page.html");
    EXPECT_EQ(PercentDecode("%41%4a%4A"), "AJJ");
    EXPECT_EQ(PercentDecode("100%"), "100%");
    EXPECT_EQ(PercentDecode("a%2"), "a%2");
    EXPECT_EQ(PercentDecode("%zz%2G"), "%zz%2G");
    // %25 becomes %, and the resulting %41 is not decoded again.
    EXPECT_EQ(PercentDecode("%2541"), "%41"); // decoded once only
}

} // namespace
} // namespace tessaloom
