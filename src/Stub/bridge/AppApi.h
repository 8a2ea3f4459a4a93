#pragma once
// The "web.app" functions of the page API that need no window. The window
// functions of the namespace join this module when the main window exists;
// until then their requests are not answered.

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

    const std::vector<std::string> FArguments;
};

} // namespace tessaloom
