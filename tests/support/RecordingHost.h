#pragma once
// A page-bridge host that keeps every script the handlers hand over, so that
// tests can compare the exact reply text.

#include "bridge/BridgeHost.h"
#include "bridge/RequestReader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::test {

class RecordingHost : public IBridgeHost {
public:
    void ExecuteScript(const std::string& script) override { FScripts.push_back(script); }
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}

    // Parses the request, hands it to the module and returns the scripts it
    // ran; without a type, the request's own `type` member is used.
    std::vector<std::string> Send(IApiNamespace& module, std::string_view json) { return Send(module, {}, json); }
    std::vector<std::string> Send(IApiNamespace& module, std::string_view type, std::string_view json) {
        rapidjson::Document request;
        EXPECT_TRUE(ParseRequest(json, request)) << json;
        FScripts.clear();
        module.Handle(type.empty() ? TRequestReader(request).Text("type") : std::string(type), request);
        return FScripts;
    }

    std::vector<std::string> FScripts;
};

} // namespace tessaloom::test
