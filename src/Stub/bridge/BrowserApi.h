#pragma once
// The "web.browser" functions of the page API: the page steers the browser
// that shows it (navigation, history, reload, address and title, user agent,
// zoom) through IBrowserPort. The replies do not wait for the browser: what
// it does next it reports through its own events.

#include "bridge/BridgeHost.h"
#include "bridge/BrowserPort.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaloom {

// A zoom factor as the page reads it: the general decimal format with up to
// 15 significant digits, no trailing zeros and "." whatever the locale.
std::string FormatZoomFactor(double factor);
// A zoom factor as the page gives it, "." as the decimal separator; nothing
// for text that is not a number, or for a factor outside the engine's range.
std::optional<double> ParseZoomFactor(std::string_view text);

class TBrowserApi : public TApiModule<TBrowserApi> {
public:
    TBrowserApi(IBridgeHost& host, IBrowserPort& browser) : TApiModule(host), FBrowser(browser) {}

private:
    friend class TApiModule<TBrowserApi>;
    using Handler = void (TBrowserApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void Navigate(const TPageFunction& fn, const rapidjson::Value& request);
    void Back(const TPageFunction& fn, const rapidjson::Value& request);
    void Forward(const TPageFunction& fn, const rapidjson::Value& request);
    void Home(const TPageFunction& fn, const rapidjson::Value& request);
    void Reload(const TPageFunction& fn, const rapidjson::Value& request);
    void ReloadNoCache(const TPageFunction& fn, const rapidjson::Value& request);
    void GetCurrentUrl(const TPageFunction& fn, const rapidjson::Value& request);
    void GetPageTitle(const TPageFunction& fn, const rapidjson::Value& request);
    void CanGoBack(const TPageFunction& fn, const rapidjson::Value& request);
    void CanGoForward(const TPageFunction& fn, const rapidjson::Value& request);
    void Stop(const TPageFunction& fn, const rapidjson::Value& request);
    void GetUserAgent(const TPageFunction& fn, const rapidjson::Value& request);
    void SetUserAgent(const TPageFunction& fn, const rapidjson::Value& request);
    void GetZoom(const TPageFunction& fn, const rapidjson::Value& request);
    void SetZoom(const TPageFunction& fn, const rapidjson::Value& request);

    // Answers (true) after `action`, or (false) when it fails.
    void AnswerDone(const TPageFunction& fn, const rapidjson::Value& request, void (IBrowserPort::*action)());

    IBrowserPort& FBrowser;
};

} // namespace tessaloom
