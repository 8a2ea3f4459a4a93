#include "bridge/SystemApi.h"

#include "common/Text.h"

#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"

#include <algorithm>
#include <utility>

namespace tessaloom {
namespace {

// The reply function of a notification request that names none.
constexpr std::string_view kDefaultNotificationCallback = "webSystemNotificationCallback";

std::string ClickScript(std::string_view name) {
    std::string script = "if (web && web.events && web.events.onNotificationClick) web.events.onNotificationClick(\"";
    AppendEscapedScriptString(script, name);
    script += "\");";
    return script;
}

// A notification that could not be shown, whatever the reason.
std::string NotShown(std::string_view callbackId, std::string_view /*message*/) {
    return ReplyScript(callbackId, {TScriptLiteral::Boolean(false), TScriptLiteral::Boolean(false)});
}

} // namespace

std::string CutToCapacity(std::string_view text, std::size_t capacity) {
    // Fixed-size text fields end at the first NUL, and D-Bus strings cannot
    // hold one: the text ends there in either case.
    return std::string(Utf16Prefix(text.substr(0, text.find('\0')), capacity));
}

TSystemApi::TSystemApi(IBridgeHost& host, INotifier& notifier, std::string appTitle,
                       std::function<void()> bringWindowUp, TSystemSources sources, TDeviceIdCache& deviceIdCache)
    : TApiModule(host),
      FNotifier(notifier),
      FAppTitle(std::move(appTitle)),
      FBringWindowUp(std::move(bringWindowUp)),
      FSources(std::move(sources)),
      FDeviceIdCache(deviceIdCache) {
    FNotifier.SetClickHandler([this] { NotificationClicked(); });
}

TSystemApi::~TSystemApi() { FNotifier.SetClickHandler({}); }

const TPageHandlers<TSystemApi::Handler>& TSystemApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::System, {
                               {PageFunction("web.system.notification"), &TSystemApi::Notification},
                               {PageFunction("web.system.getSysInfo"), &TSystemApi::GetSysInfo},
                           });
    return handlers;
}

void TSystemApi::Notification(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader& reader, const std::string& id) {
               const std::string name = reader.Text("name");
               const std::string title = reader.Text("title");
               // Nothing to show, and nothing a click could report.
               if (name.empty() || title.empty()) return BooleanReply(id, false);
               if (!ShowToastNotification(title, reader.Text("body"), name)) return NotShown(id, {});
               return ReplyScript(id, {TScriptLiteral::Boolean(true), TScriptLiteral::Boolean(true)});
           },
           {.failure = NotShown, .defaultCallbackId = kDefaultNotificationCallback});
}

bool TSystemApi::ShowToastNotification(const std::string& title, const std::string& body, const std::string& name) {
    const TNotification notification{
        CutToCapacity(title, kNotificationTitleCapacity),
        CutToCapacity(body, kNotificationBodyCapacity),
        CutToCapacity(FAppTitle + " Notification", kNotificationSourceCapacity),
    };
    // Before showing: a click may arrive as soon as the service has it, and
    // a failed attempt still counts as the latest.
    FLastNotificationName = name;
    return FNotifier.Show(notification);
}

void TSystemApi::NotificationClicked() {
    try {
        if (!FLastNotificationName.empty()) FHost.ExecuteScript(ClickScript(FLastNotificationName));
        if (FBringWindowUp) FBringWindowUp();
    } catch (...) {
        // The click came from the event loop; nothing may escape into it.
    }
}

void TSystemApi::GetSysInfo(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) {
               TSystemInfo info(FSources, FDeviceIdCache);
               // JSON text is a valid script expression: the page receives an object.
               return ValueReply(id, TScriptLiteral::Raw(info.GetSystemInfoJSON()));
           },
           {.failure = NullOnFailure});
}

} // namespace tessaloom
