#include "bridge/ScriptReply.h"

#include "common/Text.h"

#include <rapidjson/document.h>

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

std::string EscapeScriptString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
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
    script.reserve(callbackId.size() + text.size() + text.size() / 8 + 16);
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

bool IsIdentifierStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$';
}
bool IsIdentifierPart(char16_t c) { return IsIdentifierStart(c) || (c >= u'0' && c <= u'9'); }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

std::size_t SkipSpace(std::u16string_view text, std::size_t i, std::size_t end) {
    while (i < end && IsSpace(text[i])) ++i;
    return i;
}

// The unit an escape stands for, `i` just after its backslash and moved past
// it; nothing for an escape outside JSON's set.
std::optional<char16_t> EscapedUnit(std::u16string_view text, std::size_t& i) {
    if (i >= text.size()) return std::nullopt;
    switch (text[i++]) {
        case u'"':
            return u'"';
        case u'\\':
            return u'\\';
        case u'/':
            return u'/';
        case u'b':
            return u'\b';
        case u'f':
            return u'\f';
        case u'n':
            return u'\n';
        case u'r':
            return u'\r';
        case u't':
            return u'\t';
        case u'u': {
            if (text.size() - i < 4) return std::nullopt;
            int value = 0;
            for (int k = 0; k < 4; ++k) {
                const char16_t unit = text[i++];
                const int digit = unit < 0x80 ? HexDigitValue(static_cast<char>(unit)) : -1;
                if (digit < 0) return std::nullopt;
                value = value * 16 + digit;
            }
            return static_cast<char16_t>(value);
        }
        default:
            return std::nullopt;
    }
}

// The closing quote of the string literal whose content starts at `begin`;
// nothing when the literal does not qualify.
std::optional<std::size_t> StringLiteralEnd(std::u16string_view script, std::size_t begin, std::size_t limit) {
    bool highBefore = false;
    for (std::size_t i = begin; i < limit;) {
        char16_t c = script[i++];
        if (c == u'"') return highBefore ? std::nullopt : std::optional<std::size_t>(i - 1);
        if (c == u'\r' || c == u'\n') return std::nullopt;
        if (c == u'\\') {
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
std::size_t ValueEnd(std::u16string_view script, std::size_t i, std::size_t limit) {
    int depth = 0;
    bool inString = false;
    for (; i < limit; ++i) {
        const char16_t c = script[i];
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u']' || c == u'}') {
            --depth;
        } else if (c == u',' && depth == 0) {
            break;
        }
    }
    return i;
}

bool IsJsonValue(std::u16string_view text) {
    // A NUL would end the text early for the reader below (JSON holds none).
    if (text.find(u"__proto__") != std::u16string_view::npos || text.find(u'\0') != std::u16string_view::npos)
        return false;
    const std::u16string terminated(text);
    rapidjson::GenericDocument<rapidjson::UTF16<char16_t>> document;
    document.Parse(terminated.c_str());
    return !document.HasParseError();
}

} // namespace

std::optional<TReplyCall> ReadReplyCall(std::u16string_view script) {
    constexpr std::u16string_view prefix = u"window.";
    if (!script.starts_with(prefix) || !script.ends_with(u");")) return std::nullopt;
    const std::size_t close = script.size() - 2; // the ")" of the final ");"
    TReplyCall call;
    std::size_t i = prefix.size();
    call.callbackBegin = i;
    if (i >= close || !IsIdentifierStart(script[i])) return std::nullopt;
    while (i < close && IsIdentifierPart(script[i])) ++i;
    call.callbackEnd = i;
    if (i >= close || script[i] != u'(') return std::nullopt;
    i = SkipSpace(script, i + 1, close);
    while (i < close) {
        TReplyArgument argument;
        if (script[i] == u'"') {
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
        if (script[i] != u',') return std::nullopt;
        i = SkipSpace(script, i + 1, close);
        if (i == close) return std::nullopt; // a trailing comma
    }
    for (const TReplyArgument& argument : call.arguments)
        if (!argument.text && !IsJsonValue(script.substr(argument.begin, argument.end - argument.begin)))
            return std::nullopt;
    return call;
}

std::size_t DecodeStringLiteral(std::u16string_view content, char16_t* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < content.size();) {
        const char16_t c = content[i++];
        out[written++] = c == u'\\' ? EscapedUnit(content, i).value_or(c) : c;
    }
    return written;
}

} // namespace tessaloom
