#include "bridge/RequestReader.h"

#include "bridge/BridgeError.h"
#include "common/Text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace tessaloom {

namespace {

// Iterative: a message nested a million levels deep must not exhaust the
// stack. Numbers as strings: the text read gives a number's literal text.
constexpr unsigned kRequestParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

std::string_view StringOf(const rapidjson::Value& value) { return {value.GetString(), value.GetStringLength()}; }

[[noreturn]] void Fail(std::string_view name, std::string_view what) {
    throw TBridgeError("Member \"" + std::string(name) + "\" " + std::string(what));
}

// The literal text of a JSON number: optional minus, digits, optional
// fraction and exponent.
bool IsNumberSyntax(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

bool ToInteger(std::string_view text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec == std::errc() && ptr == end) return true;
    // A whole number written with a fraction or exponent ("30000.0", "3e4").
    if (ec == std::errc::result_out_of_range || !IsNumberSyntax(text)) return false;
    double real = 0;
    auto [realPtr, realEc] = std::from_chars(text.data(), end, real);
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (realEc != std::errc() || realPtr != end || !std::isfinite(real) || real != std::trunc(real) || real < -kLimit ||
        real >= kLimit)
        return false;
    value = static_cast<std::int64_t>(real);
    return true;
}

// The UTF-16 code unit of the "\uXXXX" escape starting at `at`.
std::optional<unsigned> EscapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    const auto [end, ec] = std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16);
    if (ec != std::errc() || end != text.data() + at + 6) return std::nullopt;
    return unit;
}

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// JSON.stringify writes a surrogate escape without its partner when the page
// cut a string inside a character (an emoji, say). The parser refuses such
// an escape, so the request would go unanswered; it is read as U+FFFD
// instead, as every other broken UTF-16 is. The escapes are rewritten as
// "\ufffd" (of the same length) into `storage`; the text itself is returned
// when it has none. Every backslash outside a string breaks the JSON anyway,
// so scanning escapes without tracking strings changes no valid reading.
std::string_view ReplaceLoneSurrogateEscapes(std::string_view text, std::string& storage) {
    bool copied = false;
    for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
        const std::optional<unsigned> unit = EscapedUnit(text, at);
        if (!unit) {
            at += 2; // a one-character escape, "\\" included
            continue;
        }
        if (IsHighSurrogate(*unit)) {
            const std::optional<unsigned> next = EscapedUnit(text, at + 6);
            if (next && IsLowSurrogate(*next)) {
                at += 12;
                continue;
            }
        } else if (!IsLowSurrogate(*unit)) {
            at += 6;
            continue;
        }
        if (!copied) {
            storage.assign(text);
            copied = true;
        }
        storage.replace(at, 6, "\\ufffd");
        at += 6;
    }
    return copied ? std::string_view(storage) : text;
}

} // namespace

bool ParseRequest(std::string_view text, rapidjson::Document& document) {
    // No JSON text holds a NUL byte, but the parser takes one for the end of
    // its input and would accept whatever follows it.
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    std::string repaired;
    const std::string_view json = ReplaceLoneSurrogateEscapes(text, repaired);
    document.Parse<kRequestParseFlags>(json.data(), json.size());
    return !document.HasParseError();
}

const rapidjson::Value* TRequestReader::Find(std::string_view name) const {
    if (!FRequest.IsObject()) return nullptr;
    // FindMember returns the first member of that name.
    const auto key = rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    const auto it = FRequest.FindMember(key);
    return it == FRequest.MemberEnd() ? nullptr : &it->value;
}

std::string TRequestReader::Text(std::string_view name) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr) return {};
    switch (value->GetType()) {
        case rapidjson::kStringType:
            return std::string(StringOf(*value)); // numbers included
        case rapidjson::kTrueType:
            return "true";
        case rapidjson::kFalseType:
            return "false";
        case rapidjson::kNullType:
            return "null";
        case rapidjson::kNumberType: {
            // Only in a document parsed without literal number text: written
            // back the way a JSON writer writes it.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value->Accept(writer);
            return std::string(buffer.GetString(), buffer.GetSize());
        }
        case rapidjson::kArrayType:
        case rapidjson::kObjectType:
            return {};
    }
    return {};
}

std::string TRequestReader::Text(std::string_view name, std::string_view fallback) const {
    std::string text = Text(name);
    return text.empty() ? std::string(fallback) : text;
}

std::string TRequestReader::ReadText(std::string_view name, std::string_view fallback) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || value->IsNull()) return std::string(fallback);
    if (value->IsString() || value->IsBool() || value->IsNumber()) return Text(name);
    Fail(name, "cannot be read as text");
}

std::int64_t TRequestReader::ReadInteger(std::string_view name, std::int64_t fallback) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || value->IsNull()) return fallback;
    std::int64_t result = 0;
    if ((value->IsString() || value->IsNumber()) && ToInteger(Text(name), result)) return result;
    Fail(name, "is not a valid integer: " + Text(name));
}

bool TRequestReader::ReadBoolean(std::string_view name, bool fallback) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || value->IsNull()) return fallback;
    if (value->IsBool()) return value->GetBool();
    if (value->IsString()) {
        const std::string text = ToLowerAscii(StringOf(*value));
        if (text == "true") return true;
        if (text == "false") return false;
    }
    Fail(name, "is not a valid boolean: " + Text(name));
}

const rapidjson::Value* TRequestReader::ReadArray(std::string_view name) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || value->IsNull()) return nullptr;
    if (value->IsArray()) return value;
    Fail(name, "is not an array");
}

} // namespace tessaloom
