#pragma once
// The page functions that act on the main window: the "web.window" functions
// (caption, placement, state, frame, corners) and the "web.app" functions that
// maximise, minimise, restore it or put it in full screen. The window itself
// is reached through IWindowPort.

#include "bridge/BridgeHost.h"
#include "bridge/FullScreen.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"
#include "bridge/WindowPort.h"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace tessaloom {

// The page's names of states, frames and corner preferences, compared
// exactly; nothing for a name that is none of them.
std::optional<TWindowState> WindowStateNamed(std::string_view name);
std::optional<TBorderStyle> BorderStyleNamed(std::string_view name);
std::optional<TCornerPreference> CornerPreferenceNamed(std::string_view name);
std::string_view NameOf(TWindowState state);
std::string_view NameOf(TBorderStyle style);
std::string_view NameOf(TCornerPreference preference);

class TWindowApi : public TApiModule<TWindowApi> {
public:
    TWindowApi(IBridgeHost& host, IWindowPort& window, TFullScreenMode::Pause pause = TFullScreenMode::SleepFor)
        : TApiModule(host), FWindow(window), FFullScreen(window, std::move(pause)) {}

private:
    friend class TApiModule<TWindowApi>;
    using Handler = void (TWindowApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void GetTitle(const TPageFunction& fn, const rapidjson::Value& request);
    void SetTitle(const TPageFunction& fn, const rapidjson::Value& request);
    void GetSize(const TPageFunction& fn, const rapidjson::Value& request);
    void SetSize(const TPageFunction& fn, const rapidjson::Value& request);
    void GetState(const TPageFunction& fn, const rapidjson::Value& request);
    void SetState(const TPageFunction& fn, const rapidjson::Value& request);
    void GetBorder(const TPageFunction& fn, const rapidjson::Value& request);
    void SetBorder(const TPageFunction& fn, const rapidjson::Value& request);
    void GetRoundedCorners(const TPageFunction& fn, const rapidjson::Value& request);
    void SetRoundedCorners(const TPageFunction& fn, const rapidjson::Value& request);

    void WindowMaximize(const TPageFunction& fn, const rapidjson::Value& request);
    void WindowMinimize(const TPageFunction& fn, const rapidjson::Value& request);
    void WindowRestore(const TPageFunction& fn, const rapidjson::Value& request);
    void EnterFullScreen(const TPageFunction& fn, const rapidjson::Value& request);
    void ExitFullScreen(const TPageFunction& fn, const rapidjson::Value& request);
    void IsFullScreen(const TPageFunction& fn, const rapidjson::Value& request);

    // Runs `action` and answers (true); a failure answers (false).
    void AnswerDone(const TPageFunction& fn, const rapidjson::Value& request, bool typedCallbackId,
                    const std::function<void(const TRequestReader&)>& action);

    IWindowPort& FWindow;
    TFullScreenMode FFullScreen;
};

} // namespace tessaloom
