#include "bridge/Dispatcher.h"

#include "bridge/RequestReader.h"
#include "common/Text.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace tessaloom {

namespace {

using M = ApiModule;

constexpr RouteEntry kRoutes[] = {
    {"web.shell.command", M::Shell},
    {"web.system.notification", M::System},
    {"web.system.getSysInfo", M::System},
    {"web.directory.dirExists", M::Directory},
    {"web.directory.deleteDir", M::Directory},
    {"web.directory.deleteDirRecursively", M::Directory},
    {"web.directory.createDir", M::Directory},
    {"web.directory.listFiles", M::Directory},
    {"web.variables.setVar", M::Variables},
    {"web.variables.getVar", M::Variables},
    {"web.variables.getAllVars", M::Variables},
    {"web.variables.saveVariables", M::Variables},
    {"web.variables.loadVariables", M::Variables},
    {"web.variables.clearVariables", M::Variables},
    {"web.files.fileExists", M::Files},
    {"web.app.showAbout", M::App},
    {"web.app.windowMaximize", M::App},
    {"web.app.windowMinimize", M::App},
    {"web.app.windowRestore", M::App},
    {"web.app.enterFullScreen", M::App},
    {"web.app.exitFullScreen", M::App},
    {"web.app.isFullScreen", M::App},
    {"web.app.getCmdArgs", M::App},
    {"web.browser.navigate", M::Browser},
    {"web.browser.back", M::Browser},
    {"web.browser.forward", M::Browser},
    {"web.browser.home", M::Browser},
    {"web.browser.reload", M::Browser},
    {"web.browser.reloadNoCache", M::Browser},
    {"web.browser.getCurrentUrl", M::Browser},
    {"web.browser.getPageTitle", M::Browser},
    {"web.browser.canGoBack", M::Browser},
    {"web.browser.canGoForward", M::Browser},
    {"web.browser.stop", M::Browser},
    {"web.browser.getUserAgent", M::Browser},
    {"web.browser.setUserAgent", M::Browser},
    {"web.browser.getZoom", M::Browser},
    {"web.browser.setZoom", M::Browser},
    {"web.styles.getStyle", M::Styles},
    {"web.styles.setStyle", M::Styles},
    {"web.styles.listStyles", M::Styles},
    {"web.styles.loadStyleFromFile", M::Styles},
    {"web.files.deleteFile", M::Files},
    {"web.files.writeTextFile", M::Files},
    {"web.files.readTextFile", M::Files},
    {"web.files.fileCopy", M::Files},
    {"web.files.fileErase", M::Files},
    {"web.files.fileSize", M::Files},
    {"web.files.fileRename", M::Files},
    {"web.files.extractFile", M::Files},
    {"web.files.download", M::Downloads},
    {"web.files.downloadFromUrl", M::Downloads},
    {"web.files.fetchToBase64", M::Downloads},
    {"web.files.downloadBatch", M::Downloads},
    {"web.window.getTitle", M::Window},
    {"web.window.setTitle", M::Window},
    {"web.window.getSize", M::Window},
    {"web.window.setSize", M::Window},
    {"web.window.getState", M::Window},
    {"web.window.setState", M::Window},
    {"web.window.getBorder", M::Window},
    {"web.window.setBorder", M::Window},
    {"web.window.getRoundedCorners", M::Window},
    {"web.window.setRoundedCorners", M::Window},
    {"web.dialogs.openFile", M::Dialogs},
    {"web.dialogs.saveFile", M::Dialogs},
    {"web.dialogs.selectFolder", M::Dialogs},
    {"web.shell.execute", M::Shell},
    {"web.shell.showInExplorer", M::Shell},
    {"web.registry.readValue", M::Registry},
    {"web.registry.writeValue", M::Registry},
    {"web.registry.deleteValue", M::Registry},
    {"web.registry.keyExists", M::Registry},
    {"web.registry.deleteKey", M::Registry},
    {"web.registry.valueExists", M::Registry},
    {"web.appMenu.createMenu", M::Menus},
    {"web.appMenu.updateMenu", M::Menus},
    {"web.trayMenu.createMenu", M::Menus},
    {"web.trayMenu.updateMenu", M::Menus},
};

constexpr std::string_view kTrayMenuCreate = "web.trayMenu.createMenu";

// Plain messages that name a directory getter.
constexpr std::string_view kDirectoryGetters[] = {
    "web.directory.getUserDesktopDir", "web.directory.getAppExeDir",     "web.directory.getAppDataDir",
    "web.directory.getUserDocumentsDir", "web.directory.getTempDir",
};

constexpr std::string_view kOpenWithDefaultBrowser = "UserMain.OpenWithDefaultBrowser";
constexpr std::string_view kOpenUrlNewWindow = "UserMain.OpenUrlNewWindow";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding of a URL argument: %XX gives the byte, "%%" a "%", "+" a
// blank. Unlike the lenient PercentDecode of file addresses, a malformed
// escape rejects the whole argument. The bytes are then read as UTF-8.
std::optional<std::string> DecodeUrlArgument(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c != '%') {
            bytes += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            bytes += '%';
            ++i;
        } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return SanitizeUtf8(bytes);
}

} // namespace

const std::string_view kCloseQueryScript =
    "if (typeof window.web !== \"undefined\" && typeof window.web.events !== \"undefined\" && "
    "typeof window.web.events.onCloseQuery === \"function\") { window.web.events.onCloseQuery(); }";

std::span<const RouteEntry> RoutingTable() { return kRoutes; }

void TMessageDispatcher::RegisterModule(ApiModule module, IApiNamespace& handlers) {
    if (module < ApiModule::Count) FModules[static_cast<std::size_t>(module)] = &handlers;
}

void TMessageDispatcher::WVBrowser1WebMessageReceived(std::string_view message) noexcept {
    if (FPendingAnswers > 0 || !FWaiting.empty()) {
        try {
            FWaiting.emplace_back(message);
        } catch (...) {
            // Out of memory: this one message is lost, as any other error would lose it.
        }
        return;
    }
    if (Dispatch(message)) ++FPendingAnswers;
}

std::function<void()> TMessageDispatcher::AnswerNotice() {
    return [this, alive = std::weak_ptr<const int>(FAlive)] {
        if (!alive.expired()) Answered();
    };
}

void TMessageDispatcher::Answered() {
    if (FPendingAnswers > 0) --FPendingAnswers;
    DispatchWaiting();
}

void TMessageDispatcher::DispatchWaiting() {
    // An answer that arrives while a waiting message is being handled (its
    // dialog runs a nested event loop) leaves the rest to the loop below.
    if (FDispatchingWaiting) return;
    FDispatchingWaiting = true;
    while (FPendingAnswers == 0 && !FWaiting.empty()) {
        const std::string message = std::move(FWaiting.front());
        FWaiting.pop_front();
        if (Dispatch(message)) ++FPendingAnswers;
    }
    FDispatchingWaiting = false;
}

bool TMessageDispatcher::Dispatch(std::string_view message) noexcept {
    // Whatever goes wrong with one message - including a handler that breaks
    // its promise to catch its own errors - must not reach the browser's
    // event loop. The page gets no answer; the next message is unaffected.
    try {
        rapidjson::Document document;  // freed on every path, the handler's failure included
        if (ParseRequest(message, document)) {
            // A string, number, array, boolean or null is no request.
            return document.IsObject() && DispatchRequest(document);
        }
        DispatchPlain(message);
    } catch (...) {
    }
    return false;
}

bool TMessageDispatcher::DispatchRequest(const rapidjson::Value& request) {
    const std::string type = TRequestReader(request).Text("type");
    if (type.empty()) return false;
    for (const RouteEntry& route : kRoutes) {
        if (route.type != type) continue;
        IApiNamespace* handlers = ModuleFor(route.module);
        if (handlers == nullptr) return false;  // nothing serves this area yet
        if (route.type == kTrayMenuCreate) FHost.ShowTrayIcon();
        return handlers->HandleAsync(route.type, request, AnswerNotice());
    }
    return false;
}

void TMessageDispatcher::DispatchPlain(std::string_view message) {
    if (message == "UserMain.DisplayAbout") {
        FHost.ShowAbout();
    } else if (std::find(std::begin(kDirectoryGetters), std::end(kDirectoryGetters), message) !=
               std::end(kDirectoryGetters)) {
        if (IApiNamespace* directory = ModuleFor(ApiModule::Directory)) directory->HandlePlain(message);
    } else if (message == "web.app.close") {
        FHost.CloseApplication();
    } else if (message == "web.events.triggerCloseQuery") {
        FHost.ExecuteScript(std::string(kCloseQueryScript));
    }
    OpenUrlMessage(message);
}

void TMessageDispatcher::OpenUrlMessage(std::string_view message) {
    // Exactly two parts: one "|" and no other.
    const std::size_t bar = message.find('|');
    if (bar == std::string_view::npos || message.find('|', bar + 1) != std::string_view::npos) return;
    const std::string_view command = message.substr(0, bar);
    if (command != kOpenWithDefaultBrowser && command != kOpenUrlNewWindow) return;
    const std::optional<std::string> decoded = DecodeUrlArgument(message.substr(bar + 1));
    if (!decoded) return;
    const std::string url = "https://" + *decoded;
    if (command == kOpenWithDefaultBrowser)
        FHost.OpenWithDefaultBrowser(url);
    else
        FHost.OpenUrlNewWindow(url);
}

} // namespace tessaloom
