/*
 * Helpers for UTF-8 text: case folding, validation and repair, conversion to and from UTF-16 and
 * code points, and Base64, hex and percent coding. Most of the UTF-8 routines walk the text
 * through DecodeUtf8. It reports a malformed stretch as U+FFFD together with the length to skip,
 * so each caller decides whether to keep, replace or reject those bytes. A well-formed U+FFFD
 * decodes the same way, so callers that must tell the two apart compare the three bytes
 * themselves. Base64 goes through OpenSSL's block functions, fed in pieces whose lengths fit an
 * int.
 */
#include "common/Text.h"

#include "common/HostError.h"

#include <openssl/evp.h>

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tessaloom {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at text[i]. Returns its length, or
// the length of the maximal ill-formed subpart (at least 1) with cp set to
// U+FFFD, following the recommended practice for replacement.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length;
    // lo and hi bound only the second byte. Narrowing them for E0, ED, F0 and F4 turns away
    // overlong forms, surrogates and values above U+10FFFF without decoding first.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F; // nothing above U+10FFFF
    } else {
        cp = kReplacement;
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A sequence cut short by the end counts only the bytes present: E2 82 at the end gives
        // U+FFFD with length 2.
        if (i + k >= text.size()) {
            cp = kReplacement;
            return k;
        }
        const unsigned char b = byte(i + k);
        const unsigned char low = k == 1 ? lo : 0x80;
        const unsigned char high = k == 1 ? hi : 0xBF;
        // The failing byte is not consumed, so it is decoded again as the start of the next
        // character: E2 41 gives U+FFFD of length 1, then A.
        if (b < low || b > high) {
            cp = kReplacement;
            return k;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(cp, bytes));
}

locale_t Utf8Locale() {
    // Created once on first use and kept for the life of the process. It is null where the system
    // has no C.UTF-8 locale, which FoldCase tests.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

bool IsAsciiBlock(const char* p) {
    std::uint64_t word;
    // memcpy reads the eight bytes whatever their alignment; any byte with its top bit set makes
    // the block non-ASCII.
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace

// Picks the shortest form by the size of cp: below 0x80 one byte, below 0x800 two, below 0x10000
// three, else four. out needs room for four.
std::size_t EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

std::string FoldCase(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // ASCII letters fold by adding 32 (0x41 'A' to 0x61 'a') with no locale call.
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t n = DecodeUtf8(text, i, cp);
        // A malformed stretch, a literal U+FFFD or a missing UTF-8 locale keeps the original
        // bytes, so such text still compares by its bytes.
        if (cp == kReplacement || Utf8Locale() == nullptr) {
            key.append(text.substr(i, n)); // keep undecodable bytes as they are
        } else {
            // The lower-case form is encoded anew and may take another number of bytes, so the
            // key's length can differ from the text's.
            AppendUtf8(key, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), Utf8Locale())));
        }
        i += n;
    }
    return key;
}

bool SameText(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           ToLowerAscii(text.substr(text.size() - suffix.size())) == ToLowerAscii(suffix);
}

// Every byte up to 0x20 counts as blank, so control characters go too, while non-ASCII spaces
// stay.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string ReplaceChar(std::string_view text, char from, char to) {
    std::string out(text);
    for (char& c : out)
        if (c == from) c = to;
    return out;
}

namespace {

// Well-formed UTF-8, and (when asked) without U+FFFD. ASCII runs are skipped
// eight bytes at a time.
bool ScanUtf8(std::string_view bytes, bool rejectReplacement) {
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // The eight-byte test runs only while eight bytes remain; the tail is checked a byte at a
        // time.
        if (i + 8 <= size && IsAsciiBlock(bytes.data() + i)) {
            i += 8;
            continue;
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t n = DecodeUtf8(bytes, i, cp);
        // U+FFFD passes only when the caller allows it and the bytes are the genuine EF BF BD;
        // anything else of that value is a malformed stretch.
        if (cp == kReplacement && (rejectReplacement || n != 3 || bytes.substr(i, 3) != "\xEF\xBF\xBD")) return false;
        i += n;
    }
    return true;
}

} // namespace

// Empty input is not text content, and even a well-formed U+FFFD marks it as not text.
bool IsTextContent(std::string_view bytes) { return !bytes.empty() && ScanUtf8(bytes, true); }

bool IsWellFormedUtf8(std::string_view bytes) { return ScanUtf8(bytes, false); }

// The view points into bytes when they are already well-formed and into storage otherwise, so it
// lives only as long as the one it refers to.
std::string_view SanitizeUtf8(std::string_view bytes, std::string& storage) {
    if (IsWellFormedUtf8(bytes)) return bytes;
    storage = SanitizeUtf8(bytes);
    return storage;
}

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const std::size_t n = DecodeUtf8(bytes, i, cp);
        // Each maximal malformed stretch becomes one U+FFFD: E2 82 41 gives EF BF BD, then A.
        if (cp == kReplacement)
            AppendUtf8(out, kReplacement);
        else
            out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::u32string CodePoints(std::string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t n = DecodeUtf8(text, i, cp);
        // Each malformed byte becomes 0x110000 plus its value, beyond every real code point, so it
        // stays distinct and recoverable: FF maps to 0x1100FF.
        if (cp == kReplacement && text.substr(i, n) != "\xEF\xBF\xBD") {
            for (std::size_t k = 0; k < n; ++k)
                points += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(text[i + k]));
        } else {
            points += cp;
        }
        i += n;
    }
    return points;
}

std::size_t Utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Only lead and ASCII bytes count. A lead of F0 or above starts a four-byte character,
        // which takes a surrogate pair: a, é and U+1F600 give 1 + 1 + 2 = 4 units.
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string_view Utf16Prefix(std::string_view utf8, std::size_t units) {
    std::size_t used = 0;
    std::size_t end = 0;
    while (end < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[end]);
        // The length comes from the lead byte alone; the min below keeps a sequence cut short by
        // the end within the text.
        const std::size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::size_t needed = bytes == 4 ? 2 : 1;
        // A character is taken whole or not at all: with 2 units, a followed by U+1F600 stops
        // after a, because the pair would need a third unit.
        if (used + needed > units) break;
        used += needed;
        end = std::min(utf8.size(), end + bytes);
    }
    return utf8.substr(0, end);
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // An odd last byte has no partner and is left out.
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t k) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += DecodeUtf8(text, i, cp);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the high part 0x3D gives D83D and the low part 0x200
            // gives DE00. put writes the low byte of each unit first.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// 100 bytes give 136 characters on two lines of at most 76, joined by one CRLF: 138.
std::size_t Base64EncodedLength(std::size_t byteCount) {
    const std::size_t chars = (byteCount + 2) / 3 * 4;
    const std::size_t lines = (chars + 75) / 76;
    return chars + (lines > 0 ? (lines - 1) * 2 : 0);
}

namespace {

constexpr std::size_t kBase64BytesPerLine = 57; // 76 characters

// Appends the Base64 text of at most kBase64BytesPerLine * k bytes.
void AppendBase64Block(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    // The count EVP_EncodeBlock returns leaves out the NUL, so the resize after the call drops
    // that byte: 57 bytes reserve 77 and keep 76.
    out.resize(start + (bytes.size() + 2) / 3 * 4 + 1); // EVP_EncodeBlock writes a NUL
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(start + static_cast<std::size_t>(written));
}

bool IsBase64Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBase64Digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // The extra byte leaves room for the NUL that the last block writes before it is cut off.
    out.reserve(Base64EncodedLength(bytes.size()) + 1);
    for (std::size_t i = 0; i < bytes.size(); i += kBase64BytesPerLine) {
        // CRLF goes between lines only, never after the last one, matching Base64EncodedLength.
        if (i > 0) out += "\r\n";
        AppendBase64Block(out, bytes.substr(i, kBase64BytesPerLine));
    }
    return out;
}

void AppendBase64(std::string& out, std::string_view bytes) {
    // EVP lengths are int: large inputs go in pieces of whole groups.
    constexpr std::size_t kPiece = std::size_t{3} << 28;
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4 + 1);
    for (std::size_t i = 0; i < bytes.size(); i += kPiece) AppendBase64Block(out, bytes.substr(i, kPiece));
}

std::string Base64Decode(std::string_view text) {
    // OpenSSL decodes; the checks come first so that a page learns what is
    // wrong with its text, which OpenSSL does not say.
    std::string digits;
    digits.reserve(text.size());
    std::size_t padding = 0; // "=" seen so far; only more "=" and blanks may follow
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsBase64Blank(c)) continue;
        if (c == '=') {
            // Only the last one or two places of a group may be padding.
            if (digits.size() % 4 < 2) throw THostError("unexpected \"=\" at position " + std::to_string(i));
            ++padding;
        } else if (!IsBase64Digit(c)) {
            throw THostError("invalid character at position " + std::to_string(i));
        } else if (padding > 0) {
            throw THostError("data after the \"=\" padding at position " + std::to_string(i));
        }
        // Padding stays among the digits so that OpenSSL sees whole groups; its count is taken off
        // the output at the end.
        digits += c;
    }
    if (digits.size() % 4 != 0)
        throw THostError("the length (" + std::to_string(digits.size()) + ") is not a multiple of 4");

    // EVP_DecodeBlock writes three bytes per group, padding included, so the buffer is sized by
    // groups and trimmed afterwards.
    std::string bytes(digits.size() / 4 * 3, '\0');
    // 4 << 28 digits is a whole number of groups, and each piece's output starts at i / 4 * 3.
    constexpr std::size_t kPiece = std::size_t{4} << 28; // EVP lengths are int
    for (std::size_t i = 0; i < digits.size(); i += kPiece) {
        const std::size_t length = std::min(kPiece, digits.size() - i);
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data() + i / 4 * 3),
                        reinterpret_cast<const unsigned char*>(digits.data() + i), static_cast<int>(length));
    }
    // Each = stands for one byte that was never encoded: AB== decodes to three bytes, of which one
    // is kept.
    bytes.resize(bytes.size() - padding);
    return bytes;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string HexEncode(std::string_view bytes) {
    // Lower-case digits, high nibble first: 0xAF becomes af.
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

std::optional<int> ParseInteger(std::string_view text) {
    text = Trim(text);
    // from_chars accepts a leading minus but not a plus, so one plus is stripped first.
    if (text.starts_with('+')) text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be the number and fit an int: 12a and 99999999999 both give
    // nullopt.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a percent sign followed by two hex digits is decoded: %41 gives A, while %G1 stays
        // as written, and a plus is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace tessaloom
