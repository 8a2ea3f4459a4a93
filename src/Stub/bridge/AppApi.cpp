#include "bridge/AppApi.h"

#include "bridge/ScriptReply.h"

namespace tessaloom {

namespace {

// This family answers a failure without a message.
std::string EmptyText(std::string_view callbackId, std::string_view) { return TextReply(callbackId, ""); }
std::string False(std::string_view callbackId, std::string_view) { return BooleanReply(callbackId, false); }

} // namespace

const TPageHandlers<TAppApi::Handler>& TAppApi::Handlers() {
    static const TPageHandlers<Handler> handlers(ApiModule::App,
                                                 {
                                                     {PageFunction("web.app.getCmdArgs"), &TAppApi::GetCmdArgs},
                                                     {PageFunction("web.app.showAbout"), &TAppApi::ShowAbout},
                                                 });
    return handlers;
}

void TAppApi::GetCmdArgs(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) {
               std::string joined;
               for (std::size_t i = 0; i < FArguments.size(); ++i) {
                   if (i > 0) joined += '|';
                   joined += FArguments[i];
               }
               return TextReply(id, joined);
           },
           {.failure = EmptyText});
}

void TAppApi::ShowAbout(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) {
               FHost.ShowAbout();
               return BooleanReply(id, true);
           },
           {.failure = False});
}

} // namespace tessaloom
