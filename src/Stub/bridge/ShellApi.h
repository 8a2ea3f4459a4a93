#pragma once
// The "web.shell" functions of the page API: run a command line through
// /bin/sh and hand its output to the page, open a file, program or address
// with the desktop's own handlers, and show a file or folder in the file
// manager.
//
// A command can take up to its time limit, so it runs on a thread of its
// own while the window stays responsive; the dispatcher holds the page's
// later messages until it has answered, so the page sees the answers in the
// order it asked. Opening things goes through IDesktopLauncher and is quick.

#include "bridge/BridgeHost.h"
#include "bridge/DesktopLauncher.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"
#include "platform/ChildProcess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tessaloom {

class TRequestReader;

// The text the page receives for a finished capture: the output as UTF-8
// (ill-formed bytes as U+FFFD), a note when it was cut at the cap, the
// time-out line when the limit was hit, or the no-output text with the exit
// code.
std::string CommandOutputText(TCapturedOutput captured, std::size_t maxOutputBytes);

// The reply text for a launch that failed, by the tables of the two
// functions (their texts differ for the same code).
std::string ExecuteFailureText(TLaunchCode code);
std::string ShowInExplorerFailureText(TLaunchCode code);

// What a terminal window runs for `command`: the command in a shell of its
// own, then what `windowBehavior` asks (-1: wait for a key, 0: close at once,
// N > 0: stay N seconds, other negatives: close at once).
std::vector<std::string> TerminalCommand(const std::string& command, std::int64_t windowBehavior);

class TShellApi : public TModuleBase {
public:
    // `limits`: the command's time limit and the most output kept (the
    // defaults are the product's; tests give shorter ones). The host, the
    // queue and the launcher must outlive the module, which stops a running
    // command, with everything it started, when it goes.
    TShellApi(IBridgeHost& host, IMainThreadQueue& mainThread, IDesktopLauncher& launcher, TCaptureLimits limits = {});
    ~TShellApi() override;
    TShellApi(const TShellApi&) = delete;
    TShellApi& operator=(const TShellApi&) = delete;

    // Everything on the calling thread, a command included.
    void Handle(std::string_view type, const rapidjson::Value& request) override;
    // A command without a visible window runs on the module's thread.
    bool HandleAsync(std::string_view type, const rapidjson::Value& request, std::function<void()> answered) override;
    std::vector<const TPageFunction*> HandledFunctions() const override;

private:
    // A request as read on the UI thread: its reply (empty when it gets
    // none), or the command that will answer it.
    struct Prepared {
        std::string reply;
        std::function<std::string(const TRunCancel* cancel)> command;
    };

    using Handler = Prepared (TShellApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    Prepared Prepare(std::string_view type, const rapidjson::Value& request);
    Prepared Command(const TPageFunction& fn, const rapidjson::Value& request);
    Prepared Execute(const TPageFunction& fn, const rapidjson::Value& request);
    Prepared ShowInExplorer(const TPageFunction& fn, const rapidjson::Value& request);

    void StartOnThread(std::function<std::string(const TRunCancel* cancel)> command, std::function<void()> answered);
    void StopThread() noexcept;

    IMainThreadQueue& FMainThread;
    IDesktopLauncher& FLauncher;
    const TCaptureLimits FLimits;
    // Posted tasks find this expired once the module is gone.
    std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
    std::unique_ptr<TRunCancel> FCancel;
    std::thread FThread;
};

} // namespace tessaloom
