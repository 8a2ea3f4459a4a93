#pragma once
// The pattern every request handler of the page API shares: no callbackId, no
// answer; a required member that reads as empty text gets "Missing required
// parameters"; an error raised by the work is answered with the family's
// failure carrying its message; nothing escapes.

#include "bridge/BridgeHost.h"
#include "bridge/ScriptReply.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaloom {

class TRequestReader;

// Builds the reply script of a request whose required members are present.
using RequestWork = std::function<std::string(const TRequestReader& reader, const std::string& callbackId)>;

void AnswerRequest(IBridgeHost& host, const rapidjson::Value& request, ReplyFamily family,
                   std::initializer_list<std::string_view> required, const RequestWork& work) noexcept;

} // namespace tessaloom
