#include "bridge/AppApi.h"

#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"

namespace tessaloom {

const TPageHandlers<TAppApi::Handler>& TAppApi::Handlers() {
    static const TPageHandlers<Handler> handlers(ApiModule::App, {
        {PageFunction("web.app.getCmdArgs"), &TAppApi::GetCmdArgs},
    });
    return handlers;
}

void TAppApi::Handle(std::string_view type, const rapidjson::Value& request) {
    if (const auto* entry = Handlers().Find(type)) (this->*entry->handler)(request);
}

std::vector<const TPageFunction*> TAppApi::HandledFunctions() const { return Handlers().Functions(); }

void TAppApi::GetCmdArgs(const rapidjson::Value& request) {
    const std::string callbackId = TRequestReader(request).Text("callbackId");
    if (callbackId.empty()) return;
    std::string script;
    try {
        std::string joined;
        for (std::size_t i = 0; i < FArguments.size(); ++i) {
            if (i > 0) joined += '|';
            joined += FArguments[i];
        }
        script = TextReply(callbackId, joined);
    } catch (...) {
        // This family answers a failure without a message.
        script = TextReply(callbackId, "");
    }
    FHost.ExecuteScript(script);
}

} // namespace tessaloom
