#pragma once
// A page-bridge host that keeps every script the handlers hand over, so that
// tests can compare the exact reply text.

#include "bridge/BridgeHost.h"

#include <string>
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

    std::vector<std::string> FScripts;
};

} // namespace tessaloom::test
