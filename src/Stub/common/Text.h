#pragma once
// Text helpers shared by the loaders and the page-facing code. Text is UTF-8
// in std::string throughout the host.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaloom {

// Case-insensitive comparison key: ASCII and, through the C.UTF-8 locale,
// the rest of Unicode folded to lower case. Names are equal ignoring case
// exactly when their keys are equal.
std::string FoldCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

std::string ToLowerAscii(std::string_view text);
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

// Removes leading and trailing blanks and control characters (<= U+0020).
std::string_view Trim(std::string_view text);

std::string ReplaceChar(std::string_view text, char from, char to);

// True when the bytes are non-empty, well-formed UTF-8 and hold no U+FFFD:
// the test that sorts packaged files into text and binary.
bool IsTextContent(std::string_view bytes);

bool IsWellFormedUtf8(std::string_view bytes);

// Writes code point `cp` as UTF-8 to `out` (room for 4 bytes); returns the
// number of bytes written.
std::size_t EncodeUtf8(char32_t cp, char* out);

// Decodes UTF-8, each ill-formed sequence becoming U+FFFD, and re-encodes it.
std::string SanitizeUtf8(std::string_view bytes);
// The same without a copy when the bytes are well-formed already; otherwise
// the result is written to `storage`.
std::string_view SanitizeUtf8(std::string_view bytes, std::string& storage);

// The characters of UTF-8 text. Each byte of an ill-formed sequence stands
// for itself as a value above U+10FFFF (0x110000 + the byte), apart from
// every character, so that comparing decoded texts compares their bytes.
std::u32string CodePoints(std::string_view text);

// Lengths as UTF-16 counts them (what Windows-minded capacities mean): a
// character beyond U+FFFF takes two units.
std::size_t Utf16Units(std::string_view utf8);
// The longest start of `utf8` of at most `units` UTF-16 units, never ending
// inside a character.
std::string_view Utf16Prefix(std::string_view utf8, std::size_t units);

// UTF-16 (without its byte-order mark) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
std::string Utf8ToUtf16Le(std::string_view text);

// Base64 with the standard alphabet, "=" padding and lines of 76 characters
// separated by CR LF.
std::string Base64Encode(std::string_view bytes);
std::size_t Base64EncodedLength(std::size_t byteCount);
// The same on one line, appended to `out`.
void AppendBase64(std::string& out, std::string_view bytes);
// The bytes of Base64 text; blanks and line breaks are ignored. Raises
// THostError saying what is wrong and where ("invalid character at
// position 7").
std::string Base64Decode(std::string_view text);

// The value of a hexadecimal digit; -1 for any other character.
int HexDigitValue(char c);
// The bytes as hexadecimal digits, two per byte, lower-case.
std::string HexEncode(std::string_view bytes);

// A decimal integer with an optional sign and blanks around it, as the
// configuration and the registry's texts write numbers; nothing for anything
// else, a number out of range included.
std::optional<int> ParseInteger(std::string_view text);

// %XX escapes decoded; malformed escapes are kept as they are.
std::string PercentDecode(std::string_view text);

} // namespace tessaloom
