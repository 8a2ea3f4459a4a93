#pragma once
// The main window's browser behind the page's browser functions. The view
// comes into being after the window (and is made again when its renderer
// cannot be brought back), so it is looked up on every call.

#include "bridge/BrowserPort.h"

#include <QString>

#include <functional>
#include <string>

class QWebEngineView;

namespace tessaloom {

class TBrowserPort : public IBrowserPort {
public:
    // `view`: the browser's view, or nullptr while there is none.
    // `startAddress`: the page address Home opens (the start address in use).
    TBrowserPort(std::function<QWebEngineView*()> view, std::function<QString()> startAddress);

    void Navigate(const std::string& address) override;
    void Back() override;
    void Forward() override;
    bool Home() override;
    void Reload() override;
    void ReloadBypassingCache() override;
    void Stop() override;

    std::string CurrentAddress() const override;
    std::string PageTitle() const override;
    bool CanGoBack() const override;
    bool CanGoForward() const override;

    std::string UserAgent() const override;
    void SetUserAgent(const std::string& userAgent) override;

    double ZoomFactor() const override;
    void SetZoomFactor(double factor) override;

private:
    // The view; raises THostError while there is none.
    QWebEngineView& View() const;

    std::function<QWebEngineView*()> FView;
    std::function<QString()> FStartAddress;
};

} // namespace tessaloom
