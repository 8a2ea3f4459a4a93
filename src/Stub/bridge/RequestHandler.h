#pragma once
// The pattern every request handler of the page API shares: no callbackId, no
// answer; a member the table marks required that reads as empty text gets
// "Missing required parameters"; an error raised by the work is answered with
// the failure of the function's reply family carrying its message; nothing
// escapes. A few functions differ in one of these steps, and say so with
// TAnswerRules rather than with a pattern of their own.

#include "bridge/BridgeHost.h"
#include "bridge/PageApiTable.h"
#include "bridge/PageHandlers.h"
#include "bridge/ScriptReply.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

class TRequestReader;

// Builds the reply script of a request whose required members are present.
// Empty text when the request gets no answer (yet).
using RequestWork = std::function<std::string(const TRequestReader& reader, const std::string& callbackId)>;

struct TAnswerRules {
    // The typed read of callbackId: a value that is not text is no name
    // (the transfer functions). By default the text read.
    bool typedCallbackId = false;
    // Test the table's required members before the work. Off where the work
    // reads every member first and a malformed one must be reported before a
    // missing one.
    bool checkRequired = true;
    // The answer to an error the work raised; by default the family's failure.
    std::string (*failure)(std::string_view callbackId, std::string_view message) = nullptr;
    // A debug line written when the work raised an error: this text, then its message.
    std::string_view errorDebugLine{};
    // The reply function of a request that has no callbackId member at all
    // (one that is present but empty still gets no answer). Empty: none.
    std::string_view defaultCallbackId{};
};

// Failure answers of the functions that answer a failure with a fixed value
// and no message, for TAnswerRules::failure.
std::string FalseOnFailure(std::string_view callbackId, std::string_view message);
std::string EmptyTextOnFailure(std::string_view callbackId, std::string_view message);
std::string NullOnFailure(std::string_view callbackId, std::string_view message);

// The reply script of `request`, empty when there is none. `fn` must have its
// reply family unless `rules.failure` is given. Never raises.
std::string RequestAnswer(const rapidjson::Value& request, const TPageFunction& fn, const RequestWork& work,
                          const TAnswerRules& rules = {}) noexcept;

// RequestAnswer, run through the host.
void AnswerRequest(IBridgeHost& host, const rapidjson::Value& request, const TPageFunction& fn, const RequestWork& work,
                   const TAnswerRules& rules = {}) noexcept;

// What every handler module has: the host it answers through.
class TModuleBase : public IApiNamespace {
protected:
    explicit TModuleBase(IBridgeHost& host) : FHost(host) {}

    void Answer(const TPageFunction& fn, const rapidjson::Value& request, const RequestWork& work,
                const TAnswerRules& rules = {}) {
        AnswerRequest(FHost, request, fn, work, rules);
    }

    IBridgeHost& FHost;
};

// A module that answers during the call: a type goes to the handler
// registered for it in `Module::Handlers()`, a TPageHandlers of member
// functions `void (Module::*)(const TPageFunction&, const rapidjson::Value&)`.
template <class Module>
class TApiModule : public TModuleBase {
public:
    void Handle(std::string_view type, const rapidjson::Value& request) override {
        if (const auto* entry = Module::Handlers().Find(type))
            (static_cast<Module*>(this)->*entry->handler)(*entry->fn, request);
    }
    std::vector<const TPageFunction*> HandledFunctions() const override { return Module::Handlers().Functions(); }

protected:
    using TModuleBase::TModuleBase;
};

} // namespace tessaloom
