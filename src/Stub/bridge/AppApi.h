#pragma once
// The "web.app" functions of the page API that need no window. The window
// functions of the namespace join this module when the main window exists;
// until then their requests are not answered.

#include "bridge/BridgeHost.h"
#include "bridge/PageHandlers.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaloom {

class TAppApi : public IApiNamespace {
public:
    // `arguments`: the program's full path, then the command-line parameters.
    TAppApi(IBridgeHost& host, std::vector<std::string> arguments)
        : FHost(host), FArguments(std::move(arguments)) {}

    void Handle(std::string_view type, const rapidjson::Value& request) override;
    std::vector<const TPageFunction*> HandledFunctions() const override;

private:
    using Handler = void (TAppApi::*)(const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    // Replies the arguments joined with "|"; the page splits them again.
    void GetCmdArgs(const rapidjson::Value& request);

    IBridgeHost& FHost;
    const std::vector<std::string> FArguments;
};

} // namespace tessaloom
