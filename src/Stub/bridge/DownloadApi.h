#pragma once
// The transfer functions of "web.files": save Base64 data from the page as a
// file, download a URL to a file, fetch a URL as Base64 text, and download a
// list of URLs with progress reports. The request is read, and any dialog
// shown, on the UI thread; the network transfers then run one at a time on a
// thread of their own, so that the window stays responsive. A failed transfer
// leaves no file behind.

#include "bridge/BridgeHost.h"
#include "bridge/HttpGet.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace tessaloom {

class TRequestReader;

// The scripts of one request, in the order they are to run, the reply last.
using ScriptSink = std::function<void(std::string script)>;
// The part of a request that waits on the network. It owns copies of what
// it needs, so it may run on any thread; `cancel` ends its transfer early.
using TransferJob = std::function<void(const ScriptSink& emit, THttpCancel& cancel)>;

// Runs one job at a time on a thread of its own and hands its scripts to
// the UI thread, in order. Used on the UI thread only.
class TTransferRunner {
public:
    TTransferRunner(IBridgeHost& host, IMainThreadQueue& mainThread);
    // Cancels a running job and waits for its thread; its scripts still
    // waiting in the queue are dropped.
    ~TTransferRunner();
    TTransferRunner(const TTransferRunner&) = delete;
    TTransferRunner& operator=(const TTransferRunner&) = delete;

    // `answered` runs on the UI thread after the job's last script.
    void Start(const TransferJob& job, std::function<void()> answered);

private:
    IBridgeHost& FHost;
    IMainThreadQueue& FMainThread;
    // Posted tasks find this expired once the runner is gone.
    std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
    std::unique_ptr<THttpCancel> FCancel;
    std::thread FThread;
};

class TDownloadApi : public TModuleBase {
public:
    // `appFolder`: the folder of the program, native, with its trailing "/".
    // A target given as a bare file name is placed there. The host, the
    // queue and the dialogs must outlive the module, which cancels its
    // running transfer when it goes.
    TDownloadApi(IBridgeHost& host, IMainThreadQueue& mainThread, IUserDialogs& dialogs, std::string appFolder);

    // Everything on the calling thread, the transfer included.
    void Handle(std::string_view type, const rapidjson::Value& request) override;
    // Transfers run on the module's thread; see IApiNamespace.
    bool HandleAsync(std::string_view type, const rapidjson::Value& request, std::function<void()> answered) override;
    std::vector<const TPageFunction*> HandledFunctions() const override;

    // The largest body fetchToBase64 returns: its Base64 text must still fit
    // in one string of the page's script engine.
    static constexpr std::uint64_t kMaxFetchBytes = 256ull * 1024 * 1024;

private:
    // A request as read on the UI thread: either its reply (empty when it
    // gets none) or the job that will answer it.
    struct Prepared {
        std::string reply;
        TransferJob job;
    };

    using Handler = Prepared (TDownloadApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    Prepared Prepare(std::string_view type, const rapidjson::Value& request);
    Prepared HandleDownloadOperation(const TPageFunction& fn, const rapidjson::Value& request);
    Prepared DownloadFromUrl(const TPageFunction& fn, const rapidjson::Value& request);
    Prepared FetchToBase64(const TPageFunction& fn, const rapidjson::Value& request);
    Prepared DownloadBatch(const TPageFunction& fn, const rapidjson::Value& request);

    std::string SaveData(const TRequestReader& reader, const std::string& callbackId);
    TransferJob BatchJob(const TRequestReader& reader, const std::string& callbackId) const;

    IUserDialogs& FDialogs;
    const std::string FAppFolder;
    TTransferRunner FRunner; // last: it goes first, while the rest still exists
};

} // namespace tessaloom
