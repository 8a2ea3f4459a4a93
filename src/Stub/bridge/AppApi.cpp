/*
 * Each request type maps to its member handler through a table built once, on first use. Each
 * handler hands Answer a reply builder and a failure policy: empty text for the arguments, false
 * for the About box.
 */
#include "bridge/AppApi.h"

#include "bridge/ScriptReply.h"

namespace tessaloom {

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
                   // The separator goes only between items, so ["/app/x", "-a"] gives "/app/x|-a",
                   // and an empty list gives "".
                   if (i > 0) joined += '|';
                   joined += FArguments[i];
               }
               return TextReply(id, joined);
           },
           {.failure = EmptyTextOnFailure});
}

void TAppApi::ShowAbout(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) {
               FHost.ShowAbout();
               return BooleanReply(id, true);
           },
           {.failure = FalseOnFailure});
}

} // namespace tessaloom
