#include "bridge/WebAPIGenerator.h"

#include <cctype>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaloom {
namespace {

// The script is described by tables below and written by a few emitters, one
// per shape of function; the host's message handlers depend on every member
// name and default, so those live in one place per function instead of being
// spread over hand-written script text.

// How a message member takes its value from the caller's arguments.
enum class TSource {
    Or,               // x || D: D replaces every false value (0, "", false, null, undefined)
    UnlessUndefined,  // x !== undefined ? x : D: false and 0 pass through, only a missing value gives D
    Plain,            // x: a missing value leaves the member out of the JSON text
};

struct TMember {
    std::string name;
    TSource source;
    std::string expression;
    std::string defaultLiteral;  // a script literal; empty for Plain
};

constexpr std::string_view kEmptyText = "\"\"";

TMember Or(std::string_view name, std::string_view expression, std::string_view defaultLiteral) {
    return {std::string(name), TSource::Or, std::string(expression), std::string(defaultLiteral)};
}

// The common case: the member has the name of the options property it reads.
TMember OptionOr(std::string_view name, std::string_view defaultLiteral) {
    return Or(name, "options." + std::string(name), defaultLiteral);
}

TMember OptionUnlessUndefined(std::string_view name, std::string_view defaultLiteral) {
    return {std::string(name), TSource::UnlessUndefined, "options." + std::string(name), std::string(defaultLiteral)};
}

TMember Plain(std::string_view name, std::string_view expression) {
    return {std::string(name), TSource::Plain, std::string(expression), {}};
}

// The overall text of a function.
enum class TShape {
    Request,          // fresh callback identifier, JSON message, callbackId right after type
    Dialog,           // like Request, with options defaulted to {} and callbackId as the last member
    GuardedRequest,   // like Request, but rejects instead of posting when the webview object is missing
    DownloadBatch,    // like Request, plus a progress callback the host calls while it downloads
    DirectoryGetter,  // fixed global callback and a plain message
    Close,            // plain message, resolved at once: the host answers nothing
};

// How the reply callback of a request settles its Promise.
enum class TSettle {
    ResolveLast,   // resolves its last parameter: the only one, or the registry's value after the status
    ResultObject,  // resolves an object with success set, else rejects with its error text
    DataOrError,   // (data, errorMessage): rejects when errorMessage is not empty
    ListOrError,   // as DataOrError, resolving [] for a missing list; deletes itself last
    ParsedObject,  // resolves a present object, else rejects with the failure text
    SuccessOrTrue, // (success, result): resolves result or true, else rejects with result or the failure text
    SuccessResult, // (success, result): resolves result, else rejects with result or the failure text
    JsonList,      // (jsonString, errorMessage): resolves the parsed list
    SplitArgs,     // resolves the "|"-separated text as an array
};

struct TScriptFunction {
    std::string_view ns;
    std::string_view name;
    std::string_view params;          // the script parameter list
    TShape shape;
    std::string_view callbackParams;  // parameters of the reply callback
    TSettle settle;
    std::vector<TMember> members;     // message members after type and callbackId, in message order
    std::string_view failureText;     // rejection text of directory getters, getSysInfo, setVar, createMenu
};

// A function that posts a JSON request and settles by its callback.
TScriptFunction Request(std::string_view ns, std::string_view name, std::string_view params,
                        std::string_view callbackParams, std::vector<TMember> members = {},
                        TSettle settle = TSettle::ResolveLast, std::string_view failureText = {}) {
    return {ns, name, params, TShape::Request, callbackParams, settle, std::move(members), failureText};
}

TScriptFunction Shaped(TShape shape, std::string_view ns, std::string_view name, std::string_view params,
                       std::string_view callbackParams, std::vector<TMember> members = {},
                       TSettle settle = TSettle::ResolveLast, std::string_view failureText = {}) {
    return {ns, name, params, shape, callbackParams, settle, std::move(members), failureText};
}

TScriptFunction DirectoryGetter(std::string_view name, std::string_view failureText) {
    return {"directory", name, "", TShape::DirectoryGetter, "result", TSettle::ResolveLast, {}, failureText};
}

struct TSection {
    std::string_view comment;
    std::vector<TScriptFunction> functions;
    std::string_view pageEvent;  // the events handler set to null after the functions, if any
    bool closeQueryListener = false;
};

// The namespace objects, in the order they are created. `events` holds only
// the page's event handlers.
constexpr std::string_view kNamespaces[] = {"dialogs", "files",    "directory", "shell",    "system",
                                            "window",  "variables", "registry", "appMenu", "trayMenu",
                                            "app",     "browser",  "events",    "styles"};

std::vector<TMember> RegistryKey(bool withValueName) {
    std::vector<TMember> members{OptionOr("rootKey", "\"HKEY_CURRENT_USER\""), Or("key", "options.keyPath", kEmptyText)};
    if (withValueName) members.push_back(Or("name", "options.valueName", kEmptyText));
    return members;
}

std::vector<TSection> Sections() {
    const TMember filePath = OptionOr("filePath", kEmptyText);
    const TMember dirPath = OptionOr("dirPath", kEmptyText);
    const TMember noOverwrite = OptionUnlessUndefined("overwrite", "false");
    const TMember timeout = OptionOr("timeout", "30000");
    const TMember headers = OptionOr("headers", "{}");

    std::vector<TMember> writeValue = RegistryKey(true);
    writeValue.push_back(OptionOr("value", kEmptyText));
    writeValue.push_back(OptionOr("valueType", "\"string\""));

    return {
        {"// Dialog API Functions",
         {
             Shaped(TShape::Dialog, "dialogs", "saveFile", "options", "filePath",
                    {OptionOr("title", "\"Save File\""), OptionOr("fileName", kEmptyText),
                     OptionOr("fileTypes", "\"All Files|*.*\""), OptionUnlessUndefined("overwritePrompt", "true")}),
             Shaped(TShape::Dialog, "dialogs", "openFile", "options", "filePath",
                    {OptionOr("title", "\"Open File\""), OptionOr("fileName", kEmptyText),
                     OptionOr("fileTypes", "\"All Files|*.*\"")}),
             Shaped(TShape::Dialog, "dialogs", "selectFolder", "options", "folderPath",
                    {OptionOr("title", "\"Select Folder\"")}),
         },
         {}},
        {"// File API Functions",
         {
             Request("files", "extractFile", "options", "result",
                     {OptionOr("sourceFile", kEmptyText), OptionOr("targetFile", kEmptyText)}, TSettle::ResultObject),
             Request("files", "fileExists", "options", "exists", {filePath}),
             Request("files", "writeTextFile", "options", "success", {filePath, OptionOr("contents", kEmptyText)}),
             Shaped(TShape::GuardedRequest, "files", "readTextFile", "options", "content", {filePath}),
             Request("files", "deleteFile", "options", "success", {filePath}),
             Request("files", "fileCopy", "options", "success",
                     {OptionOr("sourceFile", kEmptyText), OptionOr("destinationFile", kEmptyText)}),
             Request("files", "fileErase", "options", "success", {OptionOr("fileName", kEmptyText)}),
             Request("files", "fileSize", "options", "sizeBytes", {filePath}),
             Request("files", "fileRename", "options", "success",
                     {OptionOr("oldFileName", kEmptyText), OptionOr("newFileName", kEmptyText)}),
             Request("files", "download", "options", "result",
                     {OptionOr("data", kEmptyText), OptionOr("filename", "\"download.bin\""),
                      OptionOr("path", kEmptyText), noOverwrite},
                     TSettle::ResultObject),
             Request("files", "downloadFromUrl", "options", "result",
                     {OptionOr("url", kEmptyText), filePath, noOverwrite, timeout, headers}, TSettle::ResultObject),
             // A plain string is taken as the address itself.
             Request("files", "fetchToBase64", "options", "base64Data, errorMessage",
                     {Or("url", "options.url", "(typeof options === \"string\" ? options : \"\")"), timeout, headers},
                     TSettle::DataOrError),
             Shaped(TShape::DownloadBatch, "files", "downloadBatch", "options", "results",
                    {Plain("progressCallbackId", "progressCallbackId"), OptionOr("downloads", "[]"), noOverwrite,
                     OptionOr("parallel", "3"), timeout, OptionUnlessUndefined("stopOnError", "false")}),
         },
         {}},
        {"// Directory API Functions",
         {
             DirectoryGetter("getUserDesktopDir", "Failed to get desktop directory"),
             DirectoryGetter("getAppExeDir", "Failed to get application executable directory"),
             DirectoryGetter("getAppDataDir", "Failed to get application data directory"),
             DirectoryGetter("getUserDocumentsDir", "Failed to get user documents directory"),
             DirectoryGetter("getTempDir", "Failed to get temporary directory"),
             Request("directory", "listFiles", "options", "filesArray, errorMessage",
                     {dirPath, OptionOr("fileMask", "\"*.*\""), OptionOr("allDirs", "false")}, TSettle::ListOrError),
             Request("directory", "dirExists", "options", "exists", {dirPath}),
             Request("directory", "createDir", "options", "success", {dirPath}),
             Request("directory", "deleteDir", "options", "success", {dirPath}),
             Request("directory", "deleteDirRecursively", "options", "success", {dirPath}),
         },
         {}},
        {"// System API Functions",
         {
             Request("shell", "command", "options", "output",
                     {OptionOr("command", kEmptyText), OptionOr("workingDir", kEmptyText),
                      OptionUnlessUndefined("showWindow", "false"), OptionUnlessUndefined("windowBehavior", "3")}),
             Request("shell", "execute", "options", "success",
                     {filePath, OptionOr("arguments", kEmptyText), OptionOr("workingDir", kEmptyText)}),
             Request("shell", "showInExplorer", "options", "success", {filePath}),
             Request("system", "notification", "options", "success",
                     {OptionOr("name", kEmptyText), OptionOr("title", kEmptyText),
                      Or("body", "options.message", kEmptyText)}),
             Request("system", "getSysInfo", "", "systemInfo", {}, TSettle::ParsedObject,
                     "Failed to retrieve system information"),
         },
         "onNotificationClick"},
        {"// Window API Functions",
         {
             Request("window", "getTitle", "", "title"),
             Request("window", "setTitle", "options", "success", {OptionOr("title", kEmptyText)}),
             Request("window", "getSize", "", "size"),
             Request("window", "setSize", "options", "success",
                     {OptionOr("top", "0"), OptionOr("left", "0"), OptionOr("width", "800"),
                      OptionOr("height", "600")}),
             Request("window", "getState", "", "state"),
             Request("window", "setState", "options", "success", {OptionOr("state", "\"normal\"")}),
             Request("window", "getBorder", "", "border"),
             Request("window", "setBorder", "options", "success", {OptionOr("border", "\"sizeable\"")}),
             Request("window", "getRoundedCorners", "", "corners"),
             Request("window", "setRoundedCorners", "options", "success", {OptionOr("corners", "\"off\"")}),
         },
         {}},
        {"// Variable API Functions",
         {
             Request("variables", "setVar", "name, value", "success, result",
                     {Or("varName", "name", kEmptyText), Or("varValue", "value", kEmptyText)},
                     TSettle::SuccessOrTrue, "Failed to set variable"),
             Request("variables", "getVar", "name", "value", {Or("varName", "name", kEmptyText)}),
             Request("variables", "getAllVars", "", "jsonString, errorMessage", {}, TSettle::JsonList),
             Request("variables", "saveVariables", "fileName", "message", {Or("fileName", "fileName", kEmptyText)}),
             Request("variables", "loadVariables", "fileName", "message", {Or("fileName", "fileName", kEmptyText)}),
             Request("variables", "clearVariables", "variableNames", "message",
                     {Or("variableNames", "variableNames", kEmptyText)}),
         },
         {}},
        {"// Registry API Functions",
         {
             Request("registry", "readValue", "options", "_ok, value", RegistryKey(true)),
             Request("registry", "writeValue", "options", "_ok, success", writeValue),
             Request("registry", "deleteValue", "options", "_ok, success", RegistryKey(true)),
             Request("registry", "keyExists", "options", "_ok, exists", RegistryKey(false)),
             Request("registry", "valueExists", "options", "_ok, exists", RegistryKey(true)),
             Request("registry", "deleteKey", "options", "_ok, success", RegistryKey(false)),
         },
         {}},
        {"// App Menu API Functions",
         {
             Request("appMenu", "createMenu", "options", "success, result", {Plain("items", "options.items")},
                     TSettle::SuccessResult, "Failed to create menu"),
             Request("appMenu", "updateMenu", "options", "success", {OptionOr("items", "[]")}),
         },
         "onAppMenuItemClick"},
        {"// Tray Menu API Functions",
         {
             Request("trayMenu", "createMenu", "options", "success, result", {Plain("items", "options.items")},
                     TSettle::SuccessResult, "Failed to create tray menu"),
             Request("trayMenu", "updateMenu", "options", "success", {OptionOr("items", "[]")}),
         },
         "onTrayMenuItemClick"},
        {"// App Control API Functions",
         {
             Shaped(TShape::Close, "app", "close", "", ""),
             Request("app", "getCmdArgs", "", "cmdArgs", {}, TSettle::SplitArgs),
             Request("app", "showAbout", "", "success"),
             Request("app", "windowMaximize", "", "success"),
             Request("app", "windowMinimize", "", "success"),
             Request("app", "windowRestore", "", "success"),
             Request("app", "enterFullScreen", "", "success"),
             Request("app", "exitFullScreen", "", "success"),
             Request("app", "isFullScreen", "", "isFullscreen"),
             Request("browser", "navigate", "url", "success", {Plain("url", "url")}),
             Request("browser", "back", "", "success"),
             Request("browser", "forward", "", "success"),
             Request("browser", "home", "", "success"),
             Request("browser", "reload", "", "success"),
             Request("browser", "reloadNoCache", "", "success"),
             Request("browser", "getCurrentUrl", "", "url"),
             Request("browser", "getPageTitle", "", "title"),
             Request("browser", "canGoBack", "", "canGoBack"),
             Request("browser", "canGoForward", "", "canGoForward"),
             Request("browser", "stop", "", "success"),
             Request("browser", "getUserAgent", "", "userAgent"),
             Request("browser", "setUserAgent", "userAgent", "success", {Plain("userAgent", "userAgent")}),
             Request("browser", "getZoom", "", "zoomFactor"),
             Request("browser", "setZoom", "zoomFactor", "success", {Plain("zoomFactor", "zoomFactor")}),
         },
         "onCloseQuery", true},
        {"// Style Management API Functions",
         {
             Request("styles", "getStyle", "", "styleName"),
             Request("styles", "setStyle", "styleName", "resultStyleName", {Plain("styleName", "styleName")}),
             Request("styles", "listStyles", "", "stylesArray"),
             Request("styles", "loadStyleFromFile", "filePath", "success", {Plain("filePath", "filePath")}),
         },
         {}},
    };
}

// The script text: lines indented by two blanks per level, each ended by CR LF.
class TScriptText {
public:
    void Add(int level, std::string_view text) {
        FText.append(static_cast<std::size_t>(2 * level), ' ').append(text).append("\r\n");
    }
    void AddBlank() { Add(0, ""); }
    std::string Take() { return std::move(FText); }

private:
    std::string FText;
};

std::string Capitalized(std::string_view name) {
    std::string text(name);
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

// "webFilesFileExistsCallback": the start of every callback identifier of
// the function, and the whole name of a directory getter's global callback.
std::string CallbackPrefix(const TScriptFunction& fn) {
    return Cat({"web", Capitalized(fn.ns), Capitalized(fn.name), "Callback"});
}

std::string MessageType(const TScriptFunction& fn) { return Cat({"web.", fn.ns, ".", fn.name}); }

// The callback parameters one by one: "a, b" gives {"a", "b"}.
std::vector<std::string_view> CallbackParams(const TScriptFunction& fn) {
    std::vector<std::string_view> params;
    std::string_view rest = fn.callbackParams;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        params.push_back(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
    }
    return params;
}

std::string MemberExpression(const TMember& member) {
    switch (member.source) {
        case TSource::Or:
            return Cat({member.expression, " || ", member.defaultLiteral});
        case TSource::UnlessUndefined:
            return Cat({member.expression, " !== undefined ? ", member.expression, " : ", member.defaultLiteral});
        case TSource::Plain:
            break;
    }
    return member.expression;
}

void AddFunctionStart(TScriptText& out, const TScriptFunction& fn) {
    out.Add(0, Cat({"window.web.", fn.ns, ".", fn.name, " = function(", fn.params, ") {"}));
    out.Add(1, "return new Promise((resolve, reject) => {");
}

void AddFunctionEnd(TScriptText& out) {
    out.Add(1, "});");
    out.Add(0, "};");
}

void AddCallbackId(TScriptText& out, const TScriptFunction& fn) {
    out.Add(2, Cat({"const callbackId = \"", CallbackPrefix(fn),
                    "_\" + Date.now() + \"_\" + Math.random().toString(36).substr(2, 9);"}));
}

void AddMessage(TScriptText& out, const TScriptFunction& fn, bool callbackIdLast) {
    std::vector<std::string> entries{Cat({"type: \"", MessageType(fn), "\""})};
    if (!callbackIdLast) entries.emplace_back("callbackId: callbackId");
    for (const TMember& member : fn.members) entries.push_back(Cat({member.name, ": ", MemberExpression(member)}));
    if (callbackIdLast) entries.emplace_back("callbackId: callbackId");

    out.Add(2, "const message = {");
    for (std::size_t i = 0; i < entries.size(); ++i) out.Add(3, i + 1 < entries.size() ? entries[i] + "," : entries[i]);
    out.Add(2, "};");
}

constexpr std::string_view kPost = "window.chrome.webview.postMessage(JSON.stringify(message));";
constexpr std::string_view kDeleteCallback = "delete window[callbackId];";

// The body of the reply callback, at level 3.
void AddSettle(TScriptText& out, const TScriptFunction& fn) {
    const std::vector<std::string_view> params = CallbackParams(fn);
    const std::string_view first = params.empty() ? std::string_view{} : params.front();
    const std::string_view last = params.empty() ? std::string_view{} : params.back();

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

    out.Add(3, kDeleteCallback);
    switch (fn.settle) {
        case TSettle::ResolveLast:
            out.Add(3, Cat({"resolve(", last, ");"}));
            break;
        case TSettle::ResultObject:
            out.Add(3, Cat({"if (", first, " && ", first, ".success) {"}));
            out.Add(4, Cat({"resolve(", first, ");"}));
            out.Add(3, "} else {");
            out.Add(4, Cat({"reject(new Error(", first, " ? ", first, ".error : \"Unknown error occurred\"));"}));
            out.Add(3, "}");
            break;
        case TSettle::DataOrError:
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
            out.Add(5, Cat({"const variables = JSON.parse(", first, " || \"[]\");"}));
            out.Add(5, "resolve(variables);");
            out.Add(4, "} catch (e) {");
            out.Add(5, "reject(new Error(\"Failed to parse variables JSON: \" + e.message));");
            out.Add(4, "}");
            out.Add(3, "}");
            break;
        case TSettle::SplitArgs:
            out.Add(3, Cat({"const argsArray = ", first, " ? ", first, ".split(\"|\") : [];"}));
            out.Add(3, "resolve(argsArray);");
            break;
        case TSettle::ListOrError:
            break;
    }
}

void AddRequest(TScriptText& out, const TScriptFunction& fn) {
    AddFunctionStart(out, fn);
    if (fn.shape == TShape::Dialog) out.Add(2, "options = options || {};");
    AddCallbackId(out, fn);
    out.Add(2, Cat({"window[callbackId] = function(", fn.callbackParams, ") {"}));
    AddSettle(out, fn);
    out.Add(2, "};");
    AddMessage(out, fn, fn.shape == TShape::Dialog);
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
void AddDownloadBatch(TScriptText& out, const TScriptFunction& fn) {
    AddFunctionStart(out, fn);
    AddCallbackId(out, fn);
    out.Add(2, "");
    out.Add(2, "// Progress callback handler");
    out.Add(2, "const progressCallbackId = callbackId + \"_progress\";");
    out.Add(2, "if (options.onProgress && typeof options.onProgress === \"function\") {");
    out.Add(3, "window[progressCallbackId] = function(completed, total, current) {");
    out.Add(4, "options.onProgress(completed, total, current);");
    out.Add(3, "};");
    out.Add(2, "}");
    out.Add(2, "");
    out.Add(2, "// Final result callback");
    out.Add(2, Cat({"window[callbackId] = function(", fn.callbackParams, ") {"}));
    out.Add(3, kDeleteCallback);
    out.Add(3, "if (window[progressCallbackId]) {");
    out.Add(4, "delete window[progressCallbackId];");
    out.Add(3, "}");
    out.Add(3, Cat({"resolve(", fn.callbackParams, ");"}));
    out.Add(2, "};");
    out.Add(2, "");
    AddMessage(out, fn, false);
    out.Add(2, kPost);
    AddFunctionEnd(out);
}

// The host answers these plain messages through a callback of fixed name, so
// overlapping calls of one getter share it: the later call replaces the
// earlier one's callback and the earlier Promise never settles.
void AddDirectoryGetter(TScriptText& out, const TScriptFunction& fn) {
    const std::string global = CallbackPrefix(fn);
    AddFunctionStart(out, fn);
    out.Add(2, Cat({"window.", global, " = function(", fn.callbackParams, ") {"}));
    out.Add(3, Cat({"if (", fn.callbackParams, " !== null) {"}));
    out.Add(4, Cat({"resolve(", fn.callbackParams, ");"}));
    out.Add(3, "} else {");
    out.Add(4, Cat({"reject(new Error(\"", fn.failureText, "\"));"}));
    out.Add(3, "}");
    out.Add(3, Cat({"delete window.", global, ";"}));
    out.Add(2, "};");
    out.Add(2, Cat({"window.chrome.webview.postMessage(\"", MessageType(fn), "\");"}));
    AddFunctionEnd(out);
}

// Closing sends no reply, so the Promise resolves as soon as the message is out.
void AddClose(TScriptText& out, const TScriptFunction& fn) {
    AddFunctionStart(out, fn);
    out.Add(2, Cat({"window.chrome.webview.postMessage(\"", MessageType(fn), "\");"}));
    out.Add(2, "resolve(true);");
    AddFunctionEnd(out);
}

void AddFunction(TScriptText& out, const TScriptFunction& fn) {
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

void AddSection(TScriptText& out, const TSection& section) {
    out.Add(0, section.comment);
    for (const TScriptFunction& fn : section.functions) AddFunction(out, fn);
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
    for (std::string_view ns : kNamespaces) out.Add(0, Cat({"window.web.", ns, " = window.web.", ns, " || {};"}));
    out.AddBlank();
    for (const TSection& section : Sections()) AddSection(out, section);
    return out.Take();
}

} // namespace tessaloom
