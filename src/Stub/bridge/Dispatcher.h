#pragma once
// The one entry point of messages that the page posts to the host: JSON
// requests go to the handler module of their namespace, a few plain texts are
// acted on here. No error ever leaves the dispatcher. While a request that
// answers later (a download) is running, further messages wait, so the page
// sees its answers in the order it asked.

#include "bridge/BridgeHost.h"
#include "bridge/PageApiTable.h"

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace tessaloom {

// The script run for "web.events.triggerCloseQuery": calls the page's
// close-query handler when the page has installed one, and nothing else.
extern const std::string_view kCloseQueryScript;

class TMessageDispatcher {
public:
    explicit TMessageDispatcher(IBridgeHost& host) : FHost(host) {}

    // The module serving a namespace; it must outlive the dispatcher. Types
    // of a module that was never registered are ignored like unknown types.
    void RegisterModule(ApiModule module, IApiNamespace& handlers);

    // One message from the page (empty text for a message that was not a
    // string). Ignores what it does not know, and drops every error. A
    // message arriving while a request is still to answer is handled after
    // that answer, in arrival order.
    void WVBrowser1WebMessageReceived(std::string_view message) noexcept;

private:
    // True when the message's request answers later.
    bool Dispatch(std::string_view message) noexcept;
    bool DispatchRequest(const rapidjson::Value& request);
    void DispatchPlain(std::string_view message);
    void OpenUrlMessage(std::string_view message);
    IApiNamespace* ModuleFor(ApiModule module) const { return FModules[static_cast<std::size_t>(module)]; }
    std::function<void()> AnswerNotice();
    void Answered();
    void DispatchWaiting();

    IBridgeHost& FHost;
    std::array<IApiNamespace*, static_cast<std::size_t>(ApiModule::Count)> FModules{};
    std::deque<std::string> FWaiting; // arrived while an answer was pending
    int FPendingAnswers = 0;
    bool FDispatchingWaiting = false;
    // An answer notice that outlives the dispatcher finds this expired.
    std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
};

} // namespace tessaloom
