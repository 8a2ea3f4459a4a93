#pragma once
// The "web.system" functions of the page API: desktop notifications whose
// click the page hears about (`web.events.onNotificationClick`), and the
// machine's facts as one object.

#include "bridge/BridgeHost.h"
#include "bridge/Notifier.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"
#include "bridge/SystemInfoUnit.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessaloom {

// What the notification service shows of each text at most, in UTF-16 code
// units (the measure pages written for Windows count in).
inline constexpr std::size_t kNotificationTitleCapacity = 63;
inline constexpr std::size_t kNotificationBodyCapacity = 255;
inline constexpr std::size_t kNotificationSourceCapacity = 127;

// The text up to its first NUL, shortened to at most `capacity` UTF-16 code
// units without splitting a character.
std::string CutToCapacity(std::string_view text, std::size_t capacity);

class TSystemApi : public TApiModule<TSystemApi> {
public:
    // `appTitle`: the configured application title, which names the
    // notifications' source. `bringWindowUp`: brings the main window to the
    // front, as a click on a notification does.
    TSystemApi(IBridgeHost& host, INotifier& notifier, std::string appTitle, std::function<void()> bringWindowUp,
               TSystemSources sources = {}, TDeviceIdCache& deviceIdCache = TDeviceIdCache::Process());
    ~TSystemApi() override;
    TSystemApi(const TSystemApi&) = delete;
    TSystemApi& operator=(const TSystemApi&) = delete;

private:
    friend class TApiModule<TSystemApi>;
    using Handler = void (TSystemApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void Notification(const TPageFunction& fn, const rapidjson::Value& request);
    void GetSysInfo(const TPageFunction& fn, const rapidjson::Value& request);

    // Shows the notification and remembers its name for the click. False when
    // no notification service took it.
    bool ShowToastNotification(const std::string& title, const std::string& body, const std::string& name);
    // A click on any of our notifications reports the most recent one's name.
    void NotificationClicked();

    INotifier& FNotifier;
    const std::string FAppTitle;
    const std::function<void()> FBringWindowUp;
    const TSystemSources FSources;
    TDeviceIdCache& FDeviceIdCache;
    std::string FLastNotificationName;
};

} // namespace tessaloom
