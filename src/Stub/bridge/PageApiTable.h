#pragma once
// Every function of the page's `window.web` object, described once: the
// script generator writes the page side from it, the dispatcher routes by it,
// the handler modules register against its entries, and the references for
// page authors are written from it. Adding a function is one entry here and
// one handler in its module.

#include "bridge/ScriptReply.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaloom {

// The handler modules that requests are routed to, one per API area.
enum class ApiModule : std::size_t {
    Shell,     // web.shell.*
    System,    // web.system.*
    Directory, // web.directory.* and the plain directory getters
    Variables, // web.variables.*
    Files,     // web.files.* except the transfers
    Downloads, // web.files.download, downloadFromUrl, fetchToBase64, downloadBatch
    App,       // web.app.*
    Window,    // web.window.*, and the web.app functions that act on the main window
    Browser,   // web.browser.*
    Styles,    // web.styles.*
    Dialogs,   // web.dialogs.*
    Registry,  // web.registry.*
    Menus,     // web.appMenu.*, web.trayMenu.*
    Count
};

// How a message member takes its value from the caller's arguments.
enum class TMemberSource {
    Or,              // x || D: D replaces every false value (0, "", false, null, undefined)
    UnlessUndefined, // x !== undefined ? x : D: false and 0 pass through, only a missing value gives D
    Plain,           // x: a missing value leaves the member out of the JSON text
};

// Where the value is read: a property of the options object, or a parameter
// (or local) of the script function under its own name.
enum class TArgument { Options, Parameter };

struct TPageMember {
    std::string_view name; // the member of the JSON message
    TMemberSource source = TMemberSource::Plain;
    TArgument argument = TArgument::Options;
    std::string_view property;       // what is read, see TArgument
    std::string_view defaultLiteral; // a script literal; empty for Plain
    bool required = false;           // the host answers "Missing required parameters" when it reads as empty text
};

// The members of one message, in message order. A fixed capacity keeps the
// table a constant.
class TMemberList {
public:
    static constexpr std::size_t kCapacity = 6;

    constexpr TMemberList() = default;
    constexpr TMemberList(std::initializer_list<TPageMember> members) {
        for (const TPageMember& member : members) FItems[FSize++] = member;
    }

    constexpr const TPageMember* begin() const { return FItems.data(); }
    constexpr const TPageMember* end() const { return FItems.data() + FSize; }
    constexpr std::size_t size() const { return FSize; }
    constexpr bool empty() const { return FSize == 0; }

private:
    std::array<TPageMember, kCapacity> FItems{};
    std::size_t FSize = 0;
};

// The overall form of a function's script.
enum class TShape {
    Request,         // fresh callback identifier, JSON message, callbackId right after type
    Dialog,          // like Request, with options defaulted to {} and callbackId as the last member
    GuardedRequest,  // like Request, but rejects instead of posting when the webview object is missing
    DownloadBatch,   // like Request, plus a progress callback the host calls while it downloads
    DirectoryGetter, // fixed global callback and a plain message
    Close,           // plain message, resolved at once: the host answers nothing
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

// The groups the script is written in, each under a comment of its own.
enum class TPageSection {
    Dialogs,
    Files,
    Directory,
    System,
    Window,
    Variables,
    Registry,
    AppMenu,
    TrayMenu,
    App,
    Styles
};

struct TSectionInfo {
    TPageSection section;
    std::string_view comment;
    std::string_view pageEvent; // the events handler the page may set, null at first; empty for none
    bool closeQueryListener = false;
};

struct TPageFunction {
    std::string_view type; // "web.<namespace>.<name>": the message type, and where the function lives
    TPageSection section;
    std::string_view params; // the script parameter list
    TShape shape;
    std::string_view callbackParams; // parameters of the reply callback
    TSettle settle = TSettle::ResolveLast;
    TMemberList members{};          // message members after type and callbackId
    std::string_view failureText{}; // rejection text of directory getters, getSysInfo, setVar, createMenu
    // The module answering it; none for what the dispatcher does itself (closing).
    std::optional<ApiModule> module{};
    // The argument shapes of its answers, where a handler fixes them.
    std::optional<ReplyFamily> family{};

    constexpr std::string_view Namespace() const {
        const std::string_view rest = type.substr(4);
        return rest.substr(0, rest.find('.'));
    }
    constexpr std::string_view Name() const { return type.substr(type.rfind('.') + 1); }
    // A plain-text message rather than a JSON request.
    constexpr bool IsPlainMessage() const { return shape == TShape::DirectoryGetter || shape == TShape::Close; }
};

// Every function, in the order the script defines them.
std::span<const TPageFunction> PageFunctions();
std::span<const TSectionInfo> PageSections();
// The namespace objects, in the order the script creates them. `events`
// holds only the page's event handlers.
std::span<const std::string_view> PageNamespaces();

// "webFilesFileExistsCallback": the start of every callback identifier of the
// function, and the whole name of a directory getter's global callback.
std::string CallbackPrefix(const TPageFunction& fn);

// The entry of a type; nothing for a type the page API does not have.
const TPageFunction* FindPageFunction(std::string_view type);

// ---- the table ----

namespace page_api_detail {

constexpr std::string_view kEmptyText = "\"\"";

constexpr TPageMember Or(std::string_view name, TArgument argument, std::string_view property,
                         std::string_view defaultLiteral) {
    return {name, TMemberSource::Or, argument, property, defaultLiteral};
}
// The common case: the member has the name of the options property it reads.
constexpr TPageMember OptionOr(std::string_view name, std::string_view defaultLiteral) {
    return Or(name, TArgument::Options, name, defaultLiteral);
}
constexpr TPageMember OptionUnlessUndefined(std::string_view name, std::string_view defaultLiteral) {
    return {name, TMemberSource::UnlessUndefined, TArgument::Options, name, defaultLiteral};
}
constexpr TPageMember Plain(std::string_view name, TArgument argument, std::string_view property) {
    return {name, TMemberSource::Plain, argument, property, {}};
}
constexpr TPageMember Required(TPageMember member) {
    member.required = true;
    return member;
}

constexpr TPageMember kFilePath = OptionOr("filePath", kEmptyText);
constexpr TPageMember kDirPath = Required(OptionOr("dirPath", kEmptyText));
constexpr TPageMember kNoOverwrite = OptionUnlessUndefined("overwrite", "false");
constexpr TPageMember kTimeout = OptionOr("timeout", "30000");
constexpr TPageMember kHeaders = OptionOr("headers", "{}");
constexpr TPageMember kRootKey = OptionOr("rootKey", "\"HKEY_CURRENT_USER\"");
constexpr TPageMember kKeyPath = Or("key", TArgument::Options, "keyPath", kEmptyText);
constexpr TPageMember kValueName = Or("name", TArgument::Options, "valueName", kEmptyText);
constexpr TPageMember kMenuItems = OptionOr("items", "[]");

using enum TPageSection;
using enum TSettle;
using M = ApiModule;
using F = ReplyFamily;
using A = TArgument;

// A function that posts a JSON request and settles by its callback.
constexpr TPageFunction Request(std::string_view type, TPageSection section, std::string_view params,
                                std::string_view callbackParams, std::optional<ApiModule> module,
                                TMemberList members = {}, TSettle settle = ResolveLast) {
    return {type, section, params, TShape::Request, callbackParams, settle, members, {}, module, {}};
}
constexpr TPageFunction Answered(TPageFunction fn, ReplyFamily family) {
    fn.family = family;
    return fn;
}
constexpr TPageFunction Shaped(TShape shape, TPageFunction fn) {
    fn.shape = shape;
    return fn;
}
constexpr TPageFunction Failing(TPageFunction fn, std::string_view failureText) {
    fn.failureText = failureText;
    return fn;
}
constexpr TPageFunction DirectoryGetter(std::string_view type, std::string_view failureText) {
    return {type, Directory,   "",           TShape::DirectoryGetter, "result", ResolveLast,
            {},   failureText, M::Directory, F::ValueOrNull};
}

inline constexpr TPageFunction kFunctions[] = {
    Answered(Shaped(TShape::Dialog, Request("web.dialogs.saveFile", Dialogs, "options", "filePath", M::Dialogs,
                                            {OptionOr("title", "\"Save File\""), OptionOr("fileName", kEmptyText),
                                             OptionOr("fileTypes", "\"All Files|*.*\""),
                                             OptionUnlessUndefined("overwritePrompt", "true")})),
             F::Text),
    Answered(Shaped(TShape::Dialog, Request("web.dialogs.openFile", Dialogs, "options", "filePath", M::Dialogs,
                                            {OptionOr("title", "\"Open File\""), OptionOr("fileName", kEmptyText),
                                             OptionOr("fileTypes", "\"All Files|*.*\"")})),
             F::Text),
    Answered(Shaped(TShape::Dialog, Request("web.dialogs.selectFolder", Dialogs, "options", "folderPath", M::Dialogs,
                                            {OptionOr("title", "\"Select Folder\"")})),
             F::Text),

    Answered(Request("web.files.extractFile", Files, "options", "result", M::Files,
                     {Required(OptionOr("sourceFile", kEmptyText)), Required(OptionOr("targetFile", kEmptyText))},
                     ResultObject),
             F::ResultObject),
    Answered(Request("web.files.fileExists", Files, "options", "exists", M::Files, {Required(kFilePath)}), F::Boolean),
    Answered(Request("web.files.writeTextFile", Files, "options", "success", M::Files,
                     {Required(kFilePath), OptionOr("contents", kEmptyText)}),
             F::Boolean),
    Answered(Shaped(TShape::GuardedRequest,
                    Request("web.files.readTextFile", Files, "options", "content", M::Files, {Required(kFilePath)})),
             F::Text),
    Answered(Request("web.files.deleteFile", Files, "options", "success", M::Files, {Required(kFilePath)}), F::Boolean),
    Answered(Request("web.files.fileCopy", Files, "options", "success", M::Files,
                     {Required(OptionOr("sourceFile", kEmptyText)), Required(OptionOr("destinationFile", kEmptyText))}),
             F::Boolean),
    Answered(Request("web.files.fileErase", Files, "options", "success", M::Files,
                     {Required(OptionOr("fileName", kEmptyText))}),
             F::Boolean),
    Answered(Request("web.files.fileSize", Files, "options", "sizeBytes", M::Files, {Required(kFilePath)}), F::Number),
    Answered(Request("web.files.fileRename", Files, "options", "success", M::Files,
                     {Required(OptionOr("oldFileName", kEmptyText)), Required(OptionOr("newFileName", kEmptyText))}),
             F::Boolean),
    Answered(Request("web.files.download", Files, "options", "result", M::Downloads,
                     {Required(OptionOr("data", kEmptyText)), Required(OptionOr("filename", "\"download.bin\"")),
                      OptionOr("path", kEmptyText), kNoOverwrite},
                     ResultObject),
             F::ResultObject),
    Answered(Request("web.files.downloadFromUrl", Files, "options", "result", M::Downloads,
                     {Required(OptionOr("url", kEmptyText)), Required(kFilePath), kNoOverwrite, kTimeout, kHeaders},
                     ResultObject),
             F::ResultObject),
    // A plain string is taken as the address itself.
    Answered(Request("web.files.fetchToBase64", Files, "options", "base64Data, errorMessage", M::Downloads,
                     {Required(Or("url", A::Options, "url", "(typeof options === \"string\" ? options : \"\")")),
                      kTimeout, kHeaders},
                     DataOrError),
             F::ValueOrNull),
    Answered(
        Shaped(TShape::DownloadBatch, Request("web.files.downloadBatch", Files, "options", "results", M::Downloads,
                                              {Plain("progressCallbackId", A::Parameter, "progressCallbackId"),
                                               OptionOr("downloads", "[]"), kNoOverwrite, OptionOr("parallel", "3"),
                                               kTimeout, OptionUnlessUndefined("stopOnError", "false")})),
        F::Array),

    DirectoryGetter("web.directory.getUserDesktopDir", "Failed to get desktop directory"),
    DirectoryGetter("web.directory.getAppExeDir", "Failed to get application executable directory"),
    DirectoryGetter("web.directory.getAppDataDir", "Failed to get application data directory"),
    DirectoryGetter("web.directory.getUserDocumentsDir", "Failed to get user documents directory"),
    DirectoryGetter("web.directory.getTempDir", "Failed to get temporary directory"),
    Answered(Request("web.directory.listFiles", Directory, "options", "filesArray, errorMessage", M::Directory,
                     {kDirPath, OptionOr("fileMask", "\"*.*\""), OptionOr("allDirs", "false")}, ListOrError),
             F::Array),
    Answered(Request("web.directory.dirExists", Directory, "options", "exists", M::Directory, {kDirPath}), F::Boolean),
    Answered(Request("web.directory.createDir", Directory, "options", "success", M::Directory, {kDirPath}), F::Boolean),
    Answered(Request("web.directory.deleteDir", Directory, "options", "success", M::Directory, {kDirPath}), F::Boolean),
    Answered(Request("web.directory.deleteDirRecursively", Directory, "options", "success", M::Directory, {kDirPath}),
             F::Boolean),

    Answered(Request("web.shell.command", System, "options", "output", M::Shell,
                     {OptionOr("command", kEmptyText), OptionOr("workingDir", kEmptyText),
                      OptionUnlessUndefined("showWindow", "false"), OptionUnlessUndefined("windowBehavior", "3")}),
             F::ValueOrNull),
    Answered(Request("web.shell.execute", System, "options", "success", M::Shell,
                     {kFilePath, OptionOr("arguments", kEmptyText), OptionOr("workingDir", kEmptyText)}),
             F::Boolean),
    Answered(Request("web.shell.showInExplorer", System, "options", "success", M::Shell, {kFilePath}), F::Boolean),
    Answered(Request("web.system.notification", System, "options", "success", M::System,
                     {OptionOr("name", kEmptyText), OptionOr("title", kEmptyText),
                      Or("body", A::Options, "message", kEmptyText)}),
             F::Boolean),
    Answered(Failing(Request("web.system.getSysInfo", System, "", "systemInfo", M::System, {}, ParsedObject),
                     "Failed to retrieve system information"),
             F::ValueOrNull),

    // The window's functions answer a failure with a fixed value and no message.
    Answered(Request("web.window.getTitle", Window, "", "title", M::Window), F::Text),
    Answered(Request("web.window.setTitle", Window, "options", "success", M::Window, {OptionOr("title", kEmptyText)}),
             F::Boolean),
    Answered(Request("web.window.getSize", Window, "", "size", M::Window), F::ValueOrNull),
    Answered(
        Request("web.window.setSize", Window, "options", "success", M::Window,
                {OptionOr("top", "0"), OptionOr("left", "0"), OptionOr("width", "800"), OptionOr("height", "600")}),
        F::Boolean),
    Answered(Request("web.window.getState", Window, "", "state", M::Window), F::Text),
    Answered(Request("web.window.setState", Window, "options", "success", M::Window, {OptionOr("state", "\"normal\"")}),
             F::Boolean),
    Answered(Request("web.window.getBorder", Window, "", "border", M::Window), F::Text),
    Answered(
        Request("web.window.setBorder", Window, "options", "success", M::Window, {OptionOr("border", "\"sizeable\"")}),
        F::Boolean),
    Answered(Request("web.window.getRoundedCorners", Window, "", "corners", M::Window), F::Text),
    Answered(Request("web.window.setRoundedCorners", Window, "options", "success", M::Window,
                     {OptionOr("corners", "\"off\"")}),
             F::Boolean),

    Answered(Failing(Request("web.variables.setVar", Variables, "name, value", "success, result", M::Variables,
                             {Required(Or("varName", A::Parameter, "name", kEmptyText)),
                              Or("varValue", A::Parameter, "value", kEmptyText)},
                             SuccessOrTrue),
                     "Failed to set variable"),
             F::Boolean),
    Answered(Request("web.variables.getVar", Variables, "name", "value", M::Variables,
                     {Required(Or("varName", A::Parameter, "name", kEmptyText))}),
             F::ValueOrNull),
    Answered(Request("web.variables.getAllVars", Variables, "", "jsonString, errorMessage", M::Variables, {}, JsonList),
             F::ValueOrNull),
    Answered(Request("web.variables.saveVariables", Variables, "fileName", "message", M::Variables,
                     {Required(Or("fileName", A::Parameter, "fileName", kEmptyText))}),
             F::Boolean),
    Answered(Request("web.variables.loadVariables", Variables, "fileName", "message", M::Variables,
                     {Required(Or("fileName", A::Parameter, "fileName", kEmptyText))}),
             F::Boolean),
    Answered(Request("web.variables.clearVariables", Variables, "variableNames", "message", M::Variables,
                     {Or("variableNames", A::Parameter, "variableNames", kEmptyText)}),
             F::Boolean),

    // The key path and value name are checked by the handlers, which have
    // messages of their own for them.
    Answered(Request("web.registry.readValue", Registry, "options", "_ok, value", M::Registry,
                     {kRootKey, kKeyPath, kValueName}),
             F::Status),
    Answered(
        Request("web.registry.writeValue", Registry, "options", "_ok, success", M::Registry,
                {kRootKey, kKeyPath, kValueName, OptionOr("value", kEmptyText), OptionOr("valueType", "\"string\"")}),
        F::Status),
    Answered(Request("web.registry.deleteValue", Registry, "options", "_ok, success", M::Registry,
                     {kRootKey, kKeyPath, kValueName}),
             F::Status),
    Answered(Request("web.registry.keyExists", Registry, "options", "_ok, exists", M::Registry, {kRootKey, kKeyPath}),
             F::Status),
    Answered(Request("web.registry.valueExists", Registry, "options", "_ok, exists", M::Registry,
                     {kRootKey, kKeyPath, kValueName}),
             F::Status),
    Answered(Request("web.registry.deleteKey", Registry, "options", "_ok, success", M::Registry, {kRootKey, kKeyPath}),
             F::Status),

    Answered(Failing(Request("web.appMenu.createMenu", AppMenu, "options", "success, result", M::Menus,
                             {Plain("items", A::Options, "items")}, SuccessResult),
                     "Failed to create menu"),
             F::Status),
    Answered(Request("web.appMenu.updateMenu", AppMenu, "options", "success", M::Menus, {kMenuItems}), F::Status),
    Answered(Failing(Request("web.trayMenu.createMenu", TrayMenu, "options", "success, result", M::Menus,
                             {Plain("items", A::Options, "items")}, SuccessResult),
                     "Failed to create tray menu"),
             F::Status),
    Answered(Request("web.trayMenu.updateMenu", TrayMenu, "options", "success", M::Menus, {kMenuItems}), F::Status),

    Shaped(TShape::Close, Request("web.app.close", App, "", "", std::nullopt)),
    Answered(Request("web.app.getCmdArgs", App, "", "cmdArgs", M::App, {}, SplitArgs), F::Text),
    Answered(Request("web.app.showAbout", App, "", "success", M::App), F::Boolean),
    // The web.app functions that act on the main window are answered with the window's.
    Answered(Request("web.app.windowMaximize", App, "", "success", M::Window), F::Boolean),
    Answered(Request("web.app.windowMinimize", App, "", "success", M::Window), F::Boolean),
    Answered(Request("web.app.windowRestore", App, "", "success", M::Window), F::Boolean),
    Answered(Request("web.app.enterFullScreen", App, "", "success", M::Window), F::Boolean),
    Answered(Request("web.app.exitFullScreen", App, "", "success", M::Window), F::Boolean),
    Answered(Request("web.app.isFullScreen", App, "", "isFullscreen", M::Window), F::Boolean),
    // Failures carry no message. A request lacking the function's own member is not answered.
    Answered(Request("web.browser.navigate", App, "url", "success", M::Browser, {Plain("url", A::Parameter, "url")}),
             F::Boolean),
    Answered(Request("web.browser.back", App, "", "success", M::Browser), F::Boolean),
    Answered(Request("web.browser.forward", App, "", "success", M::Browser), F::Boolean),
    Answered(Request("web.browser.home", App, "", "success", M::Browser), F::Boolean),
    Answered(Request("web.browser.reload", App, "", "success", M::Browser), F::Boolean),
    Answered(Request("web.browser.reloadNoCache", App, "", "success", M::Browser), F::Boolean),
    Answered(Request("web.browser.getCurrentUrl", App, "", "url", M::Browser), F::Text),
    Answered(Request("web.browser.getPageTitle", App, "", "title", M::Browser), F::Text),
    Answered(Request("web.browser.canGoBack", App, "", "canGoBack", M::Browser), F::Boolean),
    Answered(Request("web.browser.canGoForward", App, "", "canGoForward", M::Browser), F::Boolean),
    Answered(Request("web.browser.stop", App, "", "success", M::Browser), F::Boolean),
    Answered(Request("web.browser.getUserAgent", App, "", "userAgent", M::Browser), F::ValueOrNull),
    Answered(Request("web.browser.setUserAgent", App, "userAgent", "success", M::Browser,
                     {Plain("userAgent", A::Parameter, "userAgent")}),
             F::Boolean),
    Answered(Request("web.browser.getZoom", App, "", "zoomFactor", M::Browser), F::ValueOrNull),
    Answered(Request("web.browser.setZoom", App, "zoomFactor", "success", M::Browser,
                     {Plain("zoomFactor", A::Parameter, "zoomFactor")}),
             F::Boolean),

    // Failures carry no message. A request lacking the function's own member is not answered.
    Answered(Request("web.styles.getStyle", Styles, "", "styleName", M::Styles), F::Text),
    Answered(Request("web.styles.setStyle", Styles, "styleName", "resultStyleName", M::Styles,
                     {Plain("styleName", A::Parameter, "styleName")}),
             F::Text),
    Answered(Request("web.styles.listStyles", Styles, "", "stylesArray", M::Styles), F::Array),
    Answered(Request("web.styles.loadStyleFromFile", Styles, "filePath", "success", M::Styles,
                     {Plain("filePath", A::Parameter, "filePath")}),
             F::Boolean),
};

} // namespace page_api_detail

// The entry of a type, found while compiling: a handler cannot name a
// function the table lacks.
consteval const TPageFunction& PageFunction(std::string_view type) {
    for (const TPageFunction& fn : page_api_detail::kFunctions)
        if (fn.type == type) return fn;
    throw "no such page function";
}

} // namespace tessaloom
