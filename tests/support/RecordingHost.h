#pragma once
// A page-bridge host that keeps every script the handlers hand over, so that
// tests can compare the exact reply text. It is also the UI thread's task
// queue: work posted from other threads waits until the test runs it.

#include "bridge/BridgeHost.h"
#include "bridge/RequestReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::test {

class RecordingHost : public IBridgeHost, public IMainThreadQueue {
public:
    void ExecuteScript(std::string script) override { FScripts.push_back(std::move(script)); }
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}

    void PostToMainThread(std::function<void()> task) override {
        const std::lock_guard lock(FMutex);
        FPosted.push_back(std::move(task));
        FPostedChanged.notify_all();
    }

    // Runs posted tasks on the calling thread, in order, as the UI thread
    // would, until `done` holds. False when nothing more was posted for a
    // minute (a hang, not a slow machine).
    bool RunPostedUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(FMutex);
                if (!FPostedChanged.wait_for(lock, std::chrono::minutes(1), [this] { return !FPosted.empty(); }))
                    return false;
                task = std::move(FPosted.front());
                FPosted.pop_front();
            }
            task();
        }
        return true;
    }

    // Runs the tasks posted so far, without waiting for more.
    void RunPosted() {
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard lock(FMutex);
                if (FPosted.empty()) return;
                task = std::move(FPosted.front());
                FPosted.pop_front();
            }
            task();
        }
    }

    // Parses the request, hands it to the module and returns the scripts it
    // ran, waiting for a request that answers later; without a type, the
    // request's own `type` member is used.
    std::vector<std::string> Send(IApiNamespace& module, std::string_view json) { return Send(module, {}, json); }
    std::vector<std::string> Send(IApiNamespace& module, std::string_view type, std::string_view json) {
        rapidjson::Document request;
        EXPECT_TRUE(ParseRequest(json, request)) << json;
        FScripts.clear();
        const auto answered = std::make_shared<bool>(false);
        const std::string requestType = type.empty() ? TRequestReader(request).Text("type") : std::string(type);
        if (module.HandleAsync(requestType, request, [answered] { *answered = true; })) {
            EXPECT_TRUE(RunPostedUntil([&answered] { return *answered; })) << json;
        }
        return FScripts;
    }

    std::vector<std::string> FScripts;

private:
    std::mutex FMutex;
    std::condition_variable FPostedChanged;
    std::deque<std::function<void()>> FPosted;
};

} // namespace tessaloom::test
