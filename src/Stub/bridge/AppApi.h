#pragma once
// The "web.app" functions of the page API that need no window of their own:
// the command-line arguments and the About box. Those that act on the main
// window are answered with the window's functions (TWindowApi), and closing is
// the dispatcher's own.

#include "bridge/BridgeHost.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"

#include <string>
#include <utility>
#include <vector>

namespace tessaloom {

class TAppApi : public TApiModule<TAppApi> {
public:
    // `arguments`: the program's full path, then the command-line parameters.
    TAppApi(IBridgeHost& host, std::vector<std::string> arguments)
        : TApiModule(host), FArguments(std::move(arguments)) {}

private:
    friend class TApiModule<TAppApi>;
    using Handler = void (TAppApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    // Replies the arguments joined with "|"; the page splits them again.
    void GetCmdArgs(const TPageFunction& fn, const rapidjson::Value& request);
    // Replies (true) once the modal About box has closed.
    void ShowAbout(const TPageFunction& fn, const rapidjson::Value& request);

    const std::vector<std::string> FArguments;
};

} // namespace tessaloom
