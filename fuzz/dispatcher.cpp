// The message dispatcher and the request reader: any message goes through
// the dispatcher, and every request reaches a module that reads each of its
// members in every way a handler can. The variables module is the real one,
// except for saving and loading, which would touch files named by the input.
#include "FuzzSupport.h"

#include "bridge/BridgeError.h"
#include "bridge/Dispatcher.h"
#include "bridge/RequestHandler.h"
#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "bridge/VariablesApi.h"

#include <string>

namespace tessaloom {
namespace {

// Answers in the text family and requires a type, whatever the request.
constexpr TPageFunction kReadEverything{
    .type = "web.fuzz.readEverything",
    .section = {},
    .params = "",
    .shape = {},
    .callbackParams = "",
    .members = {TPageMember{.name = "type", .property = "type", .required = true}},
    .family = ReplyFamily::Text,
};

class ReadingModule : public IApiNamespace {
public:
    explicit ReadingModule(IBridgeHost& host) : FHost(host) {}

    void Handle(std::string_view, const rapidjson::Value& request) override {
        AnswerRequest(FHost, request, kReadEverything, [&request](const TRequestReader& reader, const std::string& id) {
            std::string texts;
            for (auto it = request.MemberBegin(); it != request.MemberEnd(); ++it) {
                const std::string_view name(it->name.GetString(), it->name.GetStringLength());
                texts += reader.Text(name, "fallback");
                try {
                    texts += reader.ReadText(name);
                    texts += std::to_string(reader.ReadInteger(name, 0));
                } catch (const TBridgeError&) {
                }
                try {
                    texts += reader.ReadBoolean(name, false) ? "1" : "0";
                    if (reader.ReadArray(name) != nullptr) texts += "[]";
                } catch (const TBridgeError&) {
                }
            }
            return TextReply(id, texts);
        });
    }

private:
    IBridgeHost& FHost;
};

class VariablesInMemory : public IApiNamespace {
public:
    explicit VariablesInMemory(IBridgeHost& host) : FVariables(host, "/nonexistent/") {}

    void Handle(std::string_view type, const rapidjson::Value& request) override {
        if (type == "web.variables.saveVariables" || type == "web.variables.loadVariables") return;
        FVariables.Handle(type, request);
    }

private:
    TVariablesApi FVariables;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Fresh modules for every input: a run depends on its input alone.
    fuzz::NullHost host;
    ReadingModule reading(host);
    VariablesInMemory variables(host);
    TMessageDispatcher dispatcher(host);
    for (std::size_t m = 0; m < static_cast<std::size_t>(ApiModule::Count); ++m)
        dispatcher.RegisterModule(static_cast<ApiModule>(m), reading);
    dispatcher.RegisterModule(ApiModule::Variables, variables);
    dispatcher.WVBrowser1WebMessageReceived(fuzz::AsText(data, size));
    return 0;
}

} // namespace tessaloom
