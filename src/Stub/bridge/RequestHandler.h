#pragma once
// The pattern every request handler of the page API shares: no callbackId, no
// answer; a member the table marks required that reads as empty text gets
// "Missing required parameters"; an error raised by the work is answered with
// the failure of the function's reply family carrying its message; nothing
// escapes.

#include "bridge/BridgeHost.h"
#include "bridge/PageApiTable.h"
#include "bridge/ScriptReply.h"

#include <functional>
#include <string>
#include <string_view>

namespace tessaloom {

class TRequestReader;

// Builds the reply script of a request whose required members are present.
using RequestWork = std::function<std::string(const TRequestReader& reader, const std::string& callbackId)>;

// `fn` must have its reply family.
void AnswerRequest(IBridgeHost& host, const rapidjson::Value& request, const TPageFunction& fn,
                   const RequestWork& work) noexcept;

} // namespace tessaloom
