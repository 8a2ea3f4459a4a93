/*
 * Turns one page request into at most one reply script. It finds the callbackId, checks the
 * required members, runs the work, and on any error builds a failure reply, keeping every
 * exception inside. RequestAnswer builds the script without side effects, and AnswerRequest hands
 * that script to the host. TAnswerRules changes single steps of this order.
 */
#include "bridge/RequestHandler.h"

#include "bridge/RequestReader.h"
#include "common/DebugOutput.h"
#include "common/HostError.h"

#include <algorithm>

namespace tessaloom {

namespace {

// A default id applies only when the member is absent altogether. With typedCallbackId a null id
// reads as empty and gets no answer, while the text read gives it "null" as a name.
std::string CallbackIdOf(const rapidjson::Value& request, const TAnswerRules& rules) {
    const TRequestReader reader(request);
    if (!rules.defaultCallbackId.empty() && !reader.Has("callbackId")) return std::string(rules.defaultCallbackId);
    if (!rules.typedCallbackId) return reader.Text("callbackId");
    try {
        return reader.ReadText("callbackId");
    } catch (...) {
        return {}; // not text: no name to answer
    }
}

} // namespace

std::string RequestAnswer(const rapidjson::Value& request, const TPageFunction& fn, const RequestWork& work,
                          const TAnswerRules& rules) noexcept {
    // A function without a family is treated as Boolean here, which is why the header requires a
    // family unless rules.failure is set.
    const ReplyFamily family = fn.family.value_or(ReplyFamily::Boolean);
    const auto failure = [&](const std::string& callbackId, std::string_view message) {
        return rules.failure != nullptr ? rules.failure(callbackId, message)
                                        : FailureReply(callbackId, family, message);
    };
    try {
        const std::string callbackId = CallbackIdOf(request, rules);
        // No id means no reply at all, even for an otherwise invalid request, since there is no
        // function to call back.
        if (callbackId.empty()) return {};
        try {
            const TRequestReader reader(request);
            // Required means non-empty text. An array, object or empty string fails the check,
            // while null and false pass because Text reads them as "null" and "false".
            const bool missing = rules.checkRequired &&
                                 std::any_of(fn.members.begin(), fn.members.end(), [&](const TPageMember& member) {
                                     return member.required && reader.Text(member.name).empty();
                                 });
            return missing ? FailureReply(callbackId, family, kMissingParameters) : work(reader, callbackId);
        } catch (...) {
            // CurrentErrorText reads the exception being handled, so it must run inside this
            // catch.
            const std::string message = CurrentErrorText();
            if (!rules.errorDebugLine.empty()) DebugOutput::Write(std::string(rules.errorDebugLine) + message);
            return failure(callbackId, message);
        }
    } catch (...) {
        // Not even the failure answer could be built (memory ran out): the
        // request stays unanswered and the next is unaffected.
        return {};
    }
}

void AnswerRequest(IBridgeHost& host, const rapidjson::Value& request, const TPageFunction& fn, const RequestWork& work,
                   const TAnswerRules& rules) noexcept {
    std::string script = RequestAnswer(request, fn, work, rules);
    if (script.empty()) return;
    try {
        host.ExecuteScript(std::move(script));
    } catch (...) {
        // The host could not take it; the next request is unaffected.
    }
}

// These ignore the message: the page gets a fixed value, and the error text appears only on the
// debug line when errorDebugLine is set.
std::string FalseOnFailure(std::string_view callbackId, std::string_view) { return BooleanReply(callbackId, false); }
std::string EmptyTextOnFailure(std::string_view callbackId, std::string_view) { return TextReply(callbackId, ""); }
std::string NullOnFailure(std::string_view callbackId, std::string_view) { return NullReply(callbackId); }

} // namespace tessaloom
