#pragma once
// The host answers the page with script text. An answer to a request calls
// the page's callback: "window." + callbackId + "(" + arguments + ");". This
// file builds those scripts, their literals, and the argument shapes (reply
// families) that the handlers share, and reads a script back as its call, so
// that the browser layer can hand a large answer's values to the page as data.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaloom {

// Makes text safe between double quotes of a script: backslashes doubled,
// double quotes escaped, then CR LF, LF and CR written as \r\n, \n and \r.
// Nothing else changes, so the page reads back exactly the original text.
std::string EscapeScriptString(std::string_view text);
// The same, appended to `out`.
void AppendEscapedScriptString(std::string& out, std::string_view text);

// One literal of a script's argument list. Text always goes through
// EscapeScriptString; only Raw inserts caller-made script unchanged.
class TScriptLiteral {
public:
    static TScriptLiteral Boolean(bool value) { return TScriptLiteral(value ? "true" : "false"); }
    static TScriptLiteral Null() { return TScriptLiteral("null"); }
    static TScriptLiteral Integer(std::int64_t value) { return TScriptLiteral(std::to_string(value)); }
    static TScriptLiteral Text(std::string_view text);
    // An array or object literal built with ArrayLiteral/ObjectLiteral, or
    // the output of a JSON writer (already a valid script expression).
    static TScriptLiteral Raw(std::string script) { return TScriptLiteral(std::move(script)); }

    const std::string& Script() const { return FScript; }

private:
    explicit TScriptLiteral(std::string script) : FScript(std::move(script)) {}

    std::string FScript;
};

// "[a, b]" (or the items joined with another separator) and
// "{name: value, ...}" with unquoted member names.
TScriptLiteral ArrayLiteral(const std::vector<TScriptLiteral>& items, std::string_view separator = ", ");
using ObjectMembers = std::vector<std::pair<std::string_view, TScriptLiteral>>;
TScriptLiteral ObjectLiteral(const ObjectMembers& members);

// "window." + callbackId + "(" + arguments joined by ", " + ");". The
// callback name is used as the page sent it.
std::string ReplyScript(std::string_view callbackId, std::initializer_list<TScriptLiteral> arguments);
std::string ReplyScript(std::string_view callbackId, const std::vector<TScriptLiteral>& arguments);

// The argument shapes of answers. Each handler belongs to one family.
enum class ReplyFamily {
    Boolean,      // (true) / (false, message)
    ValueOrNull,  // (value) / (null, message)
    Text,         // (text) / ("", message)
    Number,       // (number) / (-1, message)
    Array,        // ([...]) / ([], message)
    ResultObject, // ({success: true, ...}) / ({success: false, error: message})
    Status        // (true, value) / (false, message): whether the request ran, then its result
};

// The message of a request that lacks one of its required members.
inline constexpr std::string_view kMissingParameters = "Missing required parameters";

// The family's failure answer carrying the message.
std::string FailureReply(std::string_view callbackId, ReplyFamily family, std::string_view message);

// Success answers.
std::string BooleanReply(std::string_view callbackId, bool value);
std::string TextReply(std::string_view callbackId, std::string_view text);
std::string NumberReply(std::string_view callbackId, std::int64_t value);
// (value): a value of the value-or-null family, or any single literal (a
// JSON writer's text given as Raw, for example).
std::string ValueReply(std::string_view callbackId, const TScriptLiteral& value);
// (null), where "not present" is a normal answer.
std::string NullReply(std::string_view callbackId);
// ([...]) from the items.
std::string ArrayReply(std::string_view callbackId, const std::vector<TScriptLiteral>& items);
// (true, value) of the status family.
std::string StatusReply(std::string_view callbackId, const TScriptLiteral& value);
// ({success: true, <members>}).
std::string SuccessObjectReply(std::string_view callbackId, const ObjectMembers& members = {});

// A reply script read back as the call it makes, so that a large answer can
// travel to the page as data and be handed to the callback as it is, rather
// than as script text that the page has to compile. Positions are byte
// offsets into the script's UTF-8 text.
struct TReplyArgument {
    // A string literal; otherwise a JSON value that JSON.parse reads as the
    // script would (and no "__proto__" member, which the two read apart).
    bool text = false;
    // Of a string literal: its content between the quotes, still escaped.
    // Of a JSON value: its text.
    std::size_t begin = 0, end = 0;
};

struct TReplyCall {
    std::size_t callbackBegin = 0, callbackEnd = 0;
    std::vector<TReplyArgument> arguments;
};

// The call of a script of the form "window." + callbackId + "(" + arguments
// + ");" whose arguments are each a string literal or a JSON value; nothing
// for any other script, and for a script that is not well-formed UTF-8. A
// string literal qualifies when its escapes are those of JSON and it holds no
// unpaired surrogate, so its decoded value is what the script would give.
std::optional<TReplyCall> ReadReplyCall(std::string_view script);

// Decodes the content of a string literal that ReadReplyCall accepted into
// UTF-8 at `out`, which may be the content's own first byte (the text never
// grows); gives the number of bytes written.
std::size_t DecodeStringLiteral(std::string_view content, char* out);

} // namespace tessaloom
