#include "bridge/ScriptReply.h"

#include "common/Text.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>

namespace tessaloom {

void AppendEscapedScriptString(std::string& out, std::string_view text) {
    // Character by character is the same as the five replacements in turn:
    // a CR LF pair becomes \r\n either way. Plain runs are copied whole.
    const auto special = [](char c) { return c == '\\' || c == '"' || c == '\r' || c == '\n'; };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!special(c)) continue;
        out.append(text.data() + start, i - start);
        out += '\\';
        out += c == '\r' ? 'r' : c == '\n' ? 'n' : c;
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

namespace {

// The length of the text once escaped: buffers are sized once, since a
// buffer that has to grow holds the old and the new copy at once.
std::size_t EscapedLength(std::string_view text) {
    std::size_t specials = 0;
    for (const char c : text) specials += c == '\\' || c == '"' || c == '\r' || c == '\n';
    return text.size() + specials;
}

} // namespace

std::string EscapeScriptString(std::string_view text) {
    std::string out;
    out.reserve(EscapedLength(text));
    AppendEscapedScriptString(out, text);
    return out;
}

TScriptLiteral TScriptLiteral::Text(std::string_view text) {
    return TScriptLiteral('"' + EscapeScriptString(text) + '"');
}

namespace {

template <typename Items, typename Write>
std::string Joined(const Items& items, Write write, std::string_view separator = ", ") {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        first = false;
        write(out, item);
    }
    return out;
}

template <typename Arguments>
std::string BuildReply(std::string_view callbackId, const Arguments& arguments) {
    std::string script = "window.";
    script += callbackId;
    script += '(';
    script += Joined(arguments, [](std::string& out, const TScriptLiteral& literal) { out += literal.Script(); });
    script += ");";
    return script;
}

} // namespace

TScriptLiteral ArrayLiteral(const std::vector<TScriptLiteral>& items, std::string_view separator) {
    return TScriptLiteral::Raw(
        '[' +
        Joined(
            items, [](std::string& out, const TScriptLiteral& item) { out += item.Script(); }, separator) +
        ']');
}

TScriptLiteral ObjectLiteral(const ObjectMembers& members) {
    return TScriptLiteral::Raw('{' +
                               Joined(members,
                                      [](std::string& out, const auto& member) {
                                          out += member.first;
                                          out += ": ";
                                          out += member.second.Script();
                                      }) +
                               '}');
}

std::string ReplyScript(std::string_view callbackId, std::initializer_list<TScriptLiteral> arguments) {
    return BuildReply(callbackId, arguments);
}

std::string ReplyScript(std::string_view callbackId, const std::vector<TScriptLiteral>& arguments) {
    return BuildReply(callbackId, arguments);
}

std::string FailureReply(std::string_view callbackId, ReplyFamily family, std::string_view message) {
    const TScriptLiteral text = TScriptLiteral::Text(message);
    switch (family) {
        case ReplyFamily::Boolean:
        case ReplyFamily::Status:
            return ReplyScript(callbackId, {TScriptLiteral::Boolean(false), text});
        case ReplyFamily::ValueOrNull:
            return ReplyScript(callbackId, {TScriptLiteral::Null(), text});
        case ReplyFamily::Text:
            return ReplyScript(callbackId, {TScriptLiteral::Text(""), text});
        case ReplyFamily::Number:
            return ReplyScript(callbackId, {TScriptLiteral::Integer(-1), text});
        case ReplyFamily::Array:
            return ReplyScript(callbackId, {ArrayLiteral({}), text});
        case ReplyFamily::ResultObject:
            return ReplyScript(callbackId,
                               {ObjectLiteral({{"success", TScriptLiteral::Boolean(false)}, {"error", text}})});
    }
    return ReplyScript(callbackId, {TScriptLiteral::Null(), text}); // not reached: every family is handled above
}

std::string BooleanReply(std::string_view callbackId, bool value) {
    return ReplyScript(callbackId, {TScriptLiteral::Boolean(value)});
}

std::string TextReply(std::string_view callbackId, std::string_view text) {
    // Built in one buffer: a file's whole content can pass through here.
    std::string script;
    script.reserve(callbackId.size() + EscapedLength(text) + 12); // window.(" and ");
    script.append("window.").append(callbackId).append("(\"");
    AppendEscapedScriptString(script, text);
    script.append("\");");
    return script;
}

std::string NumberReply(std::string_view callbackId, std::int64_t value) {
    return ReplyScript(callbackId, {TScriptLiteral::Integer(value)});
}

std::string ValueReply(std::string_view callbackId, const TScriptLiteral& value) {
    return ReplyScript(callbackId, {value});
}

std::string NullReply(std::string_view callbackId) { return ReplyScript(callbackId, {TScriptLiteral::Null()}); }

std::string ArrayReply(std::string_view callbackId, const std::vector<TScriptLiteral>& items) {
    return ReplyScript(callbackId, {ArrayLiteral(items)});
}

std::string StatusReply(std::string_view callbackId, const TScriptLiteral& value) {
    return ReplyScript(callbackId, {TScriptLiteral::Boolean(true), value});
}

std::string SuccessObjectReply(std::string_view callbackId, const ObjectMembers& members) {
    ObjectMembers all;
    all.reserve(members.size() + 1);
    all.emplace_back("success", TScriptLiteral::Boolean(true));
    all.insert(all.end(), members.begin(), members.end());
    return ReplyScript(callbackId, {ObjectLiteral(all)});
}

namespace {

bool IsIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipSpace(std::string_view text, std::size_t i, std::size_t end) {
    while (i < end && IsSpace(text[i])) ++i;
    return i;
}

// The UTF-16 unit an escape stands for, `i` just after its backslash and
// moved past it; nothing for an escape outside JSON's set.
std::optional<char32_t> EscapedUnit(std::string_view text, std::size_t& i) {
    if (i >= text.size()) return std::nullopt;
    switch (text[i++]) {
        case '"':
            return U'"';
        case '\\':
            return U'\\';
        case '/':
            return U'/';
        case 'b':
            return U'\b';
        case 'f':
            return U'\f';
        case 'n':
            return U'\n';
        case 'r':
            return U'\r';
        case 't':
            return U'\t';
        case 'u': {
            if (text.size() - i < 4) return std::nullopt;
            char32_t value = 0;
            for (int k = 0; k < 4; ++k) {
                const int digit = HexDigitValue(text[i++]);
                if (digit < 0) return std::nullopt;
                value = value * 16 + static_cast<char32_t>(digit);
            }
            return value;
        }
        default:
            return std::nullopt;
    }
}

// The closing quote of the string literal whose content starts at `begin`;
// nothing when the literal does not qualify. The script is well-formed
// UTF-8, so only escapes can stand for surrogates.
std::optional<std::size_t> StringLiteralEnd(std::string_view script, std::size_t begin, std::size_t limit) {
    bool highBefore = false;
    for (std::size_t i = begin; i < limit;) {
        char32_t c = static_cast<unsigned char>(script[i++]);
        if (c == U'"') return highBefore ? std::nullopt : std::optional<std::size_t>(i - 1);
        if (c == U'\r' || c == U'\n') return std::nullopt;
        if (c == U'\\') {
            const auto unit = EscapedUnit(script.substr(0, limit), i);
            if (!unit) return std::nullopt;
            c = *unit;
        }
        // A low surrogate only right after a high one, and a high one only before a low one.
        if (highBefore != IsLowSurrogate(c)) return std::nullopt;
        highBefore = IsHighSurrogate(c);
    }
    return std::nullopt;
}

// Where a value that is not a string literal ends: at the first "," outside
// brackets and strings, or at `limit`.
std::size_t ValueEnd(std::string_view script, std::size_t i, std::size_t limit) {
    int depth = 0;
    bool inString = false;
    for (; i < limit; ++i) {
        const char c = script[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    return i;
}

bool IsJsonValue(std::string_view text) {
    // A NUL would end the text early for the reader below (JSON holds none).
    if (text.find("__proto__") != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
    const std::string terminated(text);
    rapidjson::Document document;
    document.Parse(terminated.c_str());
    return !document.HasParseError();
}

} // namespace

std::optional<TReplyCall> ReadReplyCall(std::string_view script) {
    constexpr std::string_view prefix = "window.";
    if (!script.starts_with(prefix) || !script.ends_with(");")) return std::nullopt;
    // Malformed bytes would read differently as data than as script text.
    if (!IsWellFormedUtf8(script)) return std::nullopt;
    const std::size_t close = script.size() - 2; // the ")" of the final ");"
    TReplyCall call;
    std::size_t i = prefix.size();
    call.callbackBegin = i;
    if (i >= close || !IsIdentifierStart(script[i])) return std::nullopt;
    while (i < close && IsIdentifierPart(script[i])) ++i;
    call.callbackEnd = i;
    if (i >= close || script[i] != '(') return std::nullopt;
    i = SkipSpace(script, i + 1, close);
    while (i < close) {
        TReplyArgument argument;
        if (script[i] == '"') {
            const auto end = StringLiteralEnd(script, i + 1, close);
            if (!end) return std::nullopt;
            argument = {true, i + 1, *end};
            i = *end + 1;
        } else {
            const std::size_t begin = i;
            std::size_t end = ValueEnd(script, i, close);
            i = end;
            while (end > begin && IsSpace(script[end - 1])) --end;
            argument = {false, begin, end};
        }
        call.arguments.push_back(argument);
        i = SkipSpace(script, i, close);
        if (i == close) break;
        if (script[i] != ',') return std::nullopt;
        i = SkipSpace(script, i + 1, close);
        if (i == close) return std::nullopt; // a trailing comma
    }
    for (const TReplyArgument& argument : call.arguments)
        if (!argument.text && !IsJsonValue(script.substr(argument.begin, argument.end - argument.begin)))
            return std::nullopt;
    return call;
}

std::size_t DecodeStringLiteral(std::string_view content, char* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < content.size();) {
        // Plain runs move whole; where the text is its own output they stay put.
        const std::size_t slash = std::min(content.find('\\', i), content.size());
        if (out + written != content.data() + i) std::memmove(out + written, content.data() + i, slash - i);
        written += slash - i;
        i = slash;
        if (i == content.size()) break;
        ++i;
        char32_t cp = EscapedUnit(content, i).value_or(U'\\');
        // ReadReplyCall let a high surrogate through only before an escaped low one.
        if (IsHighSurrogate(cp) && i < content.size() && content[i] == '\\') {
            ++i;
            const char32_t low = EscapedUnit(content, i).value_or(0);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        written += EncodeUtf8(cp, out + written);
    }
    return written;
}

} // namespace tessaloom
