#include "bridge/RequestHandler.h"

#include "bridge/RequestReader.h"

#include <algorithm>
#include <exception>

namespace tessaloom {

void AnswerRequest(IBridgeHost& host, const rapidjson::Value& request, const TPageFunction& fn,
                   const RequestWork& work) noexcept {
    const ReplyFamily family = fn.family.value_or(ReplyFamily::Boolean);
    try {
        const TRequestReader reader(request);
        const std::string callbackId = reader.Text("callbackId");
        if (callbackId.empty()) return;
        std::string script;
        try {
            const bool missing =
                std::any_of(fn.members.begin(), fn.members.end(),
                            [&](const TPageMember& member) { return member.required && reader.Text(member.name).empty(); });
            script = missing ? FailureReply(callbackId, family, kMissingParameters) : work(reader, callbackId);
        } catch (const std::exception& error) {
            script = FailureReply(callbackId, family, error.what());
        } catch (...) {
            script = FailureReply(callbackId, family, "Unknown error");
        }
        host.ExecuteScript(script);
    } catch (...) {
        // Not even the failure answer could be built or handed over (memory
        // ran out): the request stays unanswered and the next is unaffected.
    }
}

} // namespace tessaloom
