#include "bridge/ScriptReply.h"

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

} // namespace tessaloom
