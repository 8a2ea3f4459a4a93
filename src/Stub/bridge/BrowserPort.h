#pragma once
// The main window's browser as the page's browser functions see it. Every
// address here is in the page's form (file:///... for the application's own
// content), whatever the engine uses underneath.

#include <string>

namespace tessaloom {

class IBrowserPort {
public:
    virtual ~IBrowserPort() = default;

    // Starts loading the address; does not wait for the page. UTF-8.
    virtual void Navigate(const std::string& address) = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    // Starts loading the start address; false when the browser refused it.
    virtual bool Home() = 0;
    virtual void Reload() = 0;
    virtual void ReloadBypassingCache() = 0;
    virtual void Stop() = 0;

    virtual std::string CurrentAddress() const = 0;
    virtual std::string PageTitle() const = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;

    virtual std::string UserAgent() const = 0;
    virtual void SetUserAgent(const std::string& userAgent) = 0;

    virtual double ZoomFactor() const = 0;
    virtual void SetZoomFactor(double factor) = 0;
};

} // namespace tessaloom
