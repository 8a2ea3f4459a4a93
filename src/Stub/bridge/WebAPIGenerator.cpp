/*
 * Builds the page-side JavaScript that defines each `window.web.<namespace>.<name>` function from
 * the page API table. `GenerateWebAPIJavaScript` walks the sections in order and passes each
 * function of a section to `AddFunction`, which picks an emitter by the function's shape. Every
 * emitter appends lines to one `TScriptText` buffer and writes a function that returns a Promise
 * and posts a message through `window.chrome.webview`. The host's reply later calls a callback
 * stored on `window`, and that callback settles the Promise. A section may close with a null event
 * slot and a close-query listener.
 */
#include "bridge/WebAPIGenerator.h"

#include "bridge/PageApiTable.h"

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaloom {
namespace {

// The script is written from the page API table by a few emitters, one per
// shape of function; the host's message handlers depend on every member name
// and default, which the table holds once per function.

// The script text: lines indented by two blanks per level, each ended by CR LF.
class TScriptText {
public:
    void Add(int level, std::string_view text) {
        // Level 2 gives four blanks before the text, so Add(2, "x") appends "    x" and then CR
        // LF.
        FText.append(static_cast<std::size_t>(2 * level), ' ').append(text).append("\r\n");
    }
    // Level 0 with empty text adds no blanks, so only CR LF is written.
    void AddBlank() { Add(0, ""); }
    // Moves the text out, so the buffer is empty afterwards; it is called once, after everything
    // is written.
    std::string Take() { return std::move(FText); }

private:
    std::string FText;
};

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

// The message's "type" value is the table's `type` field, unchanged.
std::string_view MessageType(const TPageFunction& fn) { return fn.type; }

// The callback parameters one by one: "a, b" gives {"a", "b"}.
std::vector<std::string_view> CallbackParams(const TPageFunction& fn) {
    std::vector<std::string_view> params;
    std::string_view rest = fn.callbackParams;
    // Splits only at a comma followed by one blank; a bare "," stays inside a parameter. "success,
    // result" gives {"success", "result"}, and an empty text gives no parameters.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        params.push_back(rest.substr(0, comma));
        // Once no separator is left, the last piece was all of `rest`, so clearing it ends the
        // loop.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
    }
    return params;
}

std::string MemberExpression(const TPageMember& member) {
    // Options members are read as "options.<property>"; the others read the property as a bare
    // parameter name.
    const std::string read =
        member.argument == TArgument::Options ? Cat({"options.", member.property}) : std::string(member.property);
    switch (member.source) {
        case TMemberSource::Or:
            // With `||`, any falsy value (0, "", false) also takes the default.
            return Cat({read, " || ", member.defaultLiteral});
        case TMemberSource::UnlessUndefined:
            // Only undefined takes the default here, so "options.x !== undefined ? options.x : 5"
            // keeps a 0 that was passed.
            return Cat({read, " !== undefined ? ", read, " : ", member.defaultLiteral});
        case TMemberSource::Plain:
            break;
    }
    return read;
}

void AddFunctionStart(TScriptText& out, const TPageFunction& fn) {
    // `params` goes in verbatim as the JavaScript parameter list.
    out.Add(0, Cat({"window.web.", fn.Namespace(), ".", fn.Name(), " = function(", fn.params, ") {"}));
    out.Add(1, "return new Promise((resolve, reject) => {");
}

void AddFunctionEnd(TScriptText& out) {
    out.Add(1, "});");
    out.Add(0, "};");
}

void AddCallbackId(TScriptText& out, const TPageFunction& fn) {
    // The id is the prefix, "_", the milliseconds, "_" and up to nine base-36 characters, so
    // overlapping calls get separate window properties.
    out.Add(2, Cat({"const callbackId = \"", CallbackPrefix(fn),
                    "_\" + Date.now() + \"_\" + Math.random().toString(36).substr(2, 9);"}));
}

void AddMessage(TScriptText& out, const TPageFunction& fn, bool callbackIdLast) {
    // "type" always comes first. `callbackIdLast` decides whether callbackId comes second or after
    // every member; dialogs put it last.
    std::vector<std::string> entries{Cat({"type: \"", MessageType(fn), "\""})};
    if (!callbackIdLast) entries.emplace_back("callbackId: callbackId");
    for (const TPageMember& member : fn.members) entries.push_back(Cat({member.name, ": ", MemberExpression(member)}));
    if (callbackIdLast) entries.emplace_back("callbackId: callbackId");

    out.Add(2, "const message = {");
    // Every entry but the last gets a comma, so the object literal has no trailing comma.
    for (std::size_t i = 0; i < entries.size(); ++i) out.Add(3, i + 1 < entries.size() ? entries[i] + "," : entries[i]);
    out.Add(2, "};");
}

constexpr std::string_view kPost = "window.chrome.webview.postMessage(JSON.stringify(message));";
constexpr std::string_view kDeleteCallback = "delete window[callbackId];";

// The body of the reply callback, at level 3.
void AddSettle(TScriptText& out, const TPageFunction& fn) {
    const std::vector<std::string_view> params = CallbackParams(fn);
    // With a single callback parameter, `first` and `last` name the same one.
    const std::string_view first = params.empty() ? std::string_view{} : params.front();
    const std::string_view last = params.empty() ? std::string_view{} : params.back();

    // ListOrError is handled apart from the rest because it deletes the callback after settling,
    // while every other kind deletes it first.
    if (fn.settle == TSettle::ListOrError) {
        // The list is settled before the callback goes.
        out.Add(3, Cat({"if (", last, ") {"}));
        out.Add(4, Cat({"reject(new Error(", last, "));"}));
        out.Add(3, "} else {");
        out.Add(4, Cat({"resolve(", first, " || []);"}));
        out.Add(3, "}");
        out.Add(3, kDeleteCallback);
        return;
    }

    // The callback for this id is removed from window before the Promise settles.
    out.Add(3, kDeleteCallback);
    switch (fn.settle) {
        case TSettle::ResolveLast:
            out.Add(3, Cat({"resolve(", last, ");"}));
            break;
        case TSettle::ResultObject:
            // The reply is one object: its `success` decides, and a missing object rejects with a
            // fixed text.
            out.Add(3, Cat({"if (", first, " && ", first, ".success) {"}));
            out.Add(4, Cat({"resolve(", first, ");"}));
            out.Add(3, "} else {");
            out.Add(4, Cat({"reject(new Error(", first, " ? ", first, ".error : \"Unknown error occurred\"));"}));
            out.Add(3, "}");
            break;
        case TSettle::DataOrError:
            // A truthy last parameter is an error text; otherwise the first is the data.
            out.Add(3, Cat({"if (", last, ") {"}));
            out.Add(4, Cat({"reject(new Error(", last, "));"}));
            out.Add(3, "} else {");
            out.Add(4, Cat({"resolve(", first, ");"}));
            out.Add(3, "}");
            break;
        case TSettle::ParsedObject:
            out.Add(3, Cat({"if (", first, ") {"}));
            out.Add(4, Cat({"resolve(", first, "); // ", first, " is already a parsed object"}));
            out.Add(3, "} else {");
            out.Add(4, Cat({"reject(new Error(\"", fn.failureText, "\"));"}));
            out.Add(3, "}");
            break;
        case TSettle::SuccessOrTrue:
        case TSettle::SuccessResult:
            // Both kinds test the first parameter. Only SuccessOrTrue turns a falsy last parameter
            // into true.
            out.Add(3, Cat({"if (", first, ") {"}));
            out.Add(4, fn.settle == TSettle::SuccessOrTrue ? Cat({"resolve(", last, " || true);"})
                                                           : Cat({"resolve(", last, ");"}));
            out.Add(3, "} else {");
            out.Add(4, Cat({"reject(new Error(", last, " || \"", fn.failureText, "\"));"}));
            out.Add(3, "}");
            break;
        case TSettle::JsonList:
            out.Add(3, Cat({"if (", last, ") {"}));
            out.Add(4, Cat({"reject(new Error(", last, "));"}));
            out.Add(3, "} else {");
            out.Add(4, "try {");
            // The first parameter is JSON text parsed in the page; a missing or empty text parses
            // as an empty array.
            out.Add(5, Cat({"const variables = JSON.parse(", first, " || \"[]\");"}));
            out.Add(5, "resolve(variables);");
            out.Add(4, "} catch (e) {");
            out.Add(5, "reject(new Error(\"Failed to parse variables JSON: \" + e.message));");
            out.Add(4, "}");
            out.Add(3, "}");
            break;
        case TSettle::SplitArgs:
            // A falsy first parameter gives an empty array; otherwise its pieces between "|"
            // characters.
            out.Add(3, Cat({"const argsArray = ", first, " ? ", first, ".split(\"|\") : [];"}));
            out.Add(3, "resolve(argsArray);");
            break;
        // Handled above; listed so that the switch names every kind.
        case TSettle::ListOrError:
            break;
    }
}

void AddRequest(TScriptText& out, const TPageFunction& fn) {
    AddFunctionStart(out, fn);
    // Defaulting `options` to {} lets a dialog be called without an argument before the message
    // reads options.<property>.
    if (fn.shape == TShape::Dialog) out.Add(2, "options = options || {};");
    AddCallbackId(out, fn);
    // The callback is set before the message is posted, so it exists by the time the reply can
    // arrive.
    out.Add(2, Cat({"window[callbackId] = function(", fn.callbackParams, ") {"}));
    AddSettle(out, fn);
    out.Add(2, "};");
    AddMessage(out, fn, fn.shape == TShape::Dialog);
    // Only this shape checks for WebView2 and rejects with an error; the other shapes post
    // unguarded.
    if (fn.shape == TShape::GuardedRequest) {
        out.Add(2, "if (window.chrome && window.chrome.webview) {");
        out.Add(3, kPost);
        out.Add(2, "} else {");
        out.Add(3, "reject(new Error(\"WebView2 not available\"));");
        out.Add(2, "}");
    } else {
        out.Add(2, kPost);
    }
    AddFunctionEnd(out);
}

// The host reports progress through a second identifier, the request's own
// plus "_progress"; it is sent even when the page gave no progress function,
// and the host's progress scripts then find nothing to call.
void AddDownloadBatch(TScriptText& out, const TPageFunction& fn) {
    AddFunctionStart(out, fn);
    AddCallbackId(out, fn);
    out.Add(2, "");
    out.Add(2, "// Progress callback handler");
    out.Add(2, "const progressCallbackId = callbackId + \"_progress\";");
    // The progress callback is installed only when `onProgress` is a function.
    out.Add(2, "if (options.onProgress && typeof options.onProgress === \"function\") {");
    out.Add(3, "window[progressCallbackId] = function(completed, total, current) {");
    out.Add(4, "options.onProgress(completed, total, current);");
    out.Add(3, "};");
    out.Add(2, "}");
    out.Add(2, "");
    out.Add(2, "// Final result callback");
    out.Add(2, Cat({"window[callbackId] = function(", fn.callbackParams, ") {"}));
    out.Add(3, kDeleteCallback);
    // The progress callback goes with the final one, so neither stays on window after the batch.
    out.Add(3, "if (window[progressCallbackId]) {");
    out.Add(4, "delete window[progressCallbackId];");
    out.Add(3, "}");
    // `callbackParams` becomes resolve's argument list, and resolve takes one value, so only the
    // first listed parameter settles the Promise.
    out.Add(3, Cat({"resolve(", fn.callbackParams, ");"}));
    out.Add(2, "};");
    out.Add(2, "");
    // callbackId goes second, right after type.
    AddMessage(out, fn, false);
    out.Add(2, kPost);
    AddFunctionEnd(out);
}

// The host answers these plain messages through a callback of fixed name, so
// overlapping calls of one getter share it: the later call replaces the
// earlier one's callback and the earlier Promise never settles.
void AddDirectoryGetter(TScriptText& out, const TPageFunction& fn) {
    // The fixed global name comes from the callback prefix alone, with no per-call id.
    const std::string global = CallbackPrefix(fn);
    AddFunctionStart(out, fn);
    out.Add(2, Cat({"window.", global, " = function(", fn.callbackParams, ") {"}));
    // `callbackParams` is used as one name. Only null rejects, since undefined passes the strict
    // test and resolves.
    out.Add(3, Cat({"if (", fn.callbackParams, " !== null) {"}));
    out.Add(4, Cat({"resolve(", fn.callbackParams, ");"}));
    out.Add(3, "} else {");
    out.Add(4, Cat({"reject(new Error(\"", fn.failureText, "\"));"}));
    out.Add(3, "}");
    out.Add(3, Cat({"delete window.", global, ";"}));
    out.Add(2, "};");
    // The message is the bare type string, not a JSON object.
    out.Add(2, Cat({"window.chrome.webview.postMessage(\"", MessageType(fn), "\");"}));
    AddFunctionEnd(out);
}

// Closing sends no reply, so the Promise resolves as soon as the message is out.
void AddClose(TScriptText& out, const TPageFunction& fn) {
    AddFunctionStart(out, fn);
    out.Add(2, Cat({"window.chrome.webview.postMessage(\"", MessageType(fn), "\");"}));
    // Resolving straight after posting makes the Promise settle even though no reply comes.
    out.Add(2, "resolve(true);");
    AddFunctionEnd(out);
}

void AddFunction(TScriptText& out, const TPageFunction& fn) {
    // Every shape is handled, and each function is followed by a blank line.
    switch (fn.shape) {
        case TShape::Request:
        case TShape::Dialog:
        case TShape::GuardedRequest:
            AddRequest(out, fn);
            break;
        case TShape::DownloadBatch:
            AddDownloadBatch(out, fn);
            break;
        case TShape::DirectoryGetter:
            AddDirectoryGetter(out, fn);
            break;
        case TShape::Close:
            AddClose(out, fn);
            break;
    }
    out.AddBlank();
}

// Lets the page decide about closing when a close query reaches it as a web
// message; without a handler of its own the app simply closes.
void AddCloseQueryListener(TScriptText& out) {
    out.Add(0, "// Close query: ask the page's handler before closing");
    out.Add(0, "if (window.chrome && window.chrome.webview) {");
    out.Add(1, "window.chrome.webview.addEventListener(\"message\", function(event) {");
    out.Add(2, "const message = event.data;");
    out.Add(2, "");
    // Only the exact text "web.events.closeQuery" is acted on; this listener ignores every other
    // message.
    out.Add(2, "if (message === \"web.events.closeQuery\") {");
    out.Add(3, "// User is trying to close the app - call custom handler if it exists");
    out.Add(3, "if (typeof window.web.events.onCloseQuery === \"function\") {");
    out.Add(4, "window.web.events.onCloseQuery();");
    out.Add(3, "} else {");
    out.Add(4, "// No custom handler - just close");
    out.Add(4, "window.web.app.close();");
    out.Add(3, "}");
    out.Add(2, "}");
    out.Add(1, "});");
    out.Add(0, "}");
}

void AddSectionEnd(TScriptText& out, const TSectionInfo& section) {
    // Sets the section's event slot to null. Each run of the script replaces a handler the page
    // had put there.
    if (!section.pageEvent.empty()) {
        out.Add(0, Cat({"window.web.events.", section.pageEvent, " = null;"}));
        out.AddBlank();
    }
    if (section.closeQueryListener) {
        AddCloseQueryListener(out);
        out.AddBlank();
    }
}

} // namespace

std::string TWebAPIGenerator::GenerateWebAPIJavaScript() {
    TScriptText out;
    // Each namespace keeps an object the page already has, so running the
    // script again in one document keeps what the page added to it.
    out.Add(0, "window.web = window.web || {};");
    // Every namespace object exists before any function is assigned into it.
    for (std::string_view ns : PageNamespaces()) out.Add(0, Cat({"window.web.", ns, " = window.web.", ns, " || {};"}));
    out.AddBlank();
    for (const TSectionInfo& section : PageSections()) {
        // The section's comment text is written as its own line at level 0.
        out.Add(0, section.comment);
        // Functions come grouped by section in section order, and in table order within a section;
        // the whole table is scanned once per section.
        for (const TPageFunction& fn : PageFunctions())
            if (fn.section == section.section) AddFunction(out, fn);
        AddSectionEnd(out, section);
    }
    // The finished script is taken in one piece, with CR LF after every line.
    return out.Take();
}

} // namespace tessaloom
