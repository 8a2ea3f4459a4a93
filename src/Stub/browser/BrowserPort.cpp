/*
 * Forwards the page's browser functions to the main window's view. The view is fetched through the
 * supplied lookup on every call, so a view that has been made again is picked up. Each call raises
 * THostError while there is no view. Addresses pass through ToEngineUrl going in and ToPageAddress
 * coming out.
 */
#include "browser/BrowserPort.h"

#include "browser/WebEngine.h"
#include "common/HostError.h"

#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace tessaloom {

TBrowserPort::TBrowserPort(std::function<QWebEngineView*()> view, std::function<QString()> startAddress)
    : FView(std::move(view)), FStartAddress(std::move(startAddress)) {}

QWebEngineView& TBrowserPort::View() const {
    QWebEngineView* view = FView ? FView() : nullptr;
    // A missing lookup function counts the same as a lookup that returns no view.
    if (view == nullptr) throw THostError("The browser is not ready");
    return *view;
}

void TBrowserPort::Navigate(const std::string& address) { View().load(ToEngineUrl(QString::fromStdString(address))); }

void TBrowserPort::Back() { View().back(); }

void TBrowserPort::Forward() { View().forward(); }

bool TBrowserPort::Home() {
    QWebEngineView& view = View();
    const QUrl url = ToEngineUrl(FStartAddress ? FStartAddress() : QString());
    // The engine takes any address and reports failures later; refused here
    // is what it could not even start on.
    if (url.isEmpty() || !url.isValid()) return false;
    // True means only that the load started; its outcome arrives later from the engine.
    view.load(url);
    return true;
}

void TBrowserPort::Reload() { View().reload(); }

// Triggers the page action that fetches resources again instead of taking them from the cache.
void TBrowserPort::ReloadBypassingCache() { View().page()->triggerAction(QWebEnginePage::ReloadAndBypassCache); }

void TBrowserPort::Stop() { View().stop(); }

std::string TBrowserPort::CurrentAddress() const { return ToPageAddress(View().url()).toStdString(); }

std::string TBrowserPort::PageTitle() const { return View().title().toStdString(); }

bool TBrowserPort::CanGoBack() const { return View().history()->canGoBack(); }

bool TBrowserPort::CanGoForward() const { return View().history()->canGoForward(); }

std::string TBrowserPort::UserAgent() const { return View().page()->profile()->httpUserAgent().toStdString(); }

void TBrowserPort::SetUserAgent(const std::string& userAgent) {
    // The user agent belongs to the page's profile, so the change reaches every page that shares
    // that profile.
    View().page()->profile()->setHttpUserAgent(QString::fromStdString(userAgent));
}

double TBrowserPort::ZoomFactor() const { return View().zoomFactor(); }

void TBrowserPort::SetZoomFactor(double factor) { View().setZoomFactor(factor); }

} // namespace tessaloom
