#include "bridge/Dispatcher.h"

#include "bridge/RequestReader.h"
#include "common/Text.h"

#include <optional>
#include <unordered_map>

namespace tessaloom {

namespace {

// Routing is by exact type, so a hash map of the table's types does it.
class TRoutes {
public:
    TRoutes() {
        for (const TPageFunction& fn : PageFunctions())
            (fn.IsPlainMessage() ? FPlain : FRequests).emplace(fn.type, &fn);
    }
    const TPageFunction* Find(std::string_view type, bool plain) const {
        const auto& map = plain ? FPlain : FRequests;
        const auto found = map.find(type);
        return found == map.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string_view, const TPageFunction*> FRequests, FPlain;
};

// The page function of a message type, or of a plain message; nothing for neither.
const TPageFunction* RouteOf(std::string_view type, bool plain) {
    static const TRoutes routes;
    return routes.Find(type, plain);
}

constexpr const TPageFunction& kTrayMenuCreate = PageFunction("web.trayMenu.createMenu");
constexpr const TPageFunction& kClose = PageFunction("web.app.close");

constexpr std::string_view kOpenWithDefaultBrowser = "UserMain.OpenWithDefaultBrowser";
constexpr std::string_view kOpenUrlNewWindow = "UserMain.OpenUrlNewWindow";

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
        } else if (i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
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
        rapidjson::Document document; // freed on every path, the handler's failure included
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
    const TPageFunction* fn = RouteOf(type, false);
    if (fn == nullptr || !fn->module) return false;
    IApiNamespace* handlers = ModuleFor(*fn->module);
    if (handlers == nullptr) return false; // nothing serves this area yet
    if (fn == &kTrayMenuCreate) FHost.ShowTrayIcon();
    return handlers->HandleAsync(fn->type, request, AnswerNotice());
}

void TMessageDispatcher::DispatchPlain(std::string_view message) {
    const TPageFunction* fn = RouteOf(message, true);
    if (message == "UserMain.DisplayAbout") {
        FHost.ShowAbout();
    } else if (fn == &kClose) {
        FHost.CloseApplication();
    } else if (fn != nullptr && fn->module) {
        if (IApiNamespace* handlers = ModuleFor(*fn->module)) handlers->HandlePlain(fn->type);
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
