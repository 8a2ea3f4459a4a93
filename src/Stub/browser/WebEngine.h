#pragma once
// How the page's addresses reach the engine. The engine lets no embedder
// answer file: requests, and gives fetch(), statuses and workers only to
// http(s): file:///X is sent to the loopback server as http://app.localhost/X
// and https://web.server/X as http://web.server.localhost/X. Every address
// the host reports or compares is mapped back to the form the page expects.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <string>
#include <vector>

namespace tessaloom {

// Must run before the application object exists: hands the browser switches
// to the engine, maps the served host names to the server's port and, when
// the switches keep the engine's GPU off, has the views compose in software.
// Returns the command line for the application object (the program first).
std::vector<std::string> PrepareWebEngine(const std::string& program, const std::string& browserArguments,
                                          int serverPort);

// Once the engine has started (it reads QTWEBENGINE_CHROMIUM_FLAGS only as it
// starts, and PrepareWebEngine took the variable away for that): gives the
// variable back the value this process inherited, so that the programs the
// host starts, the instance a style change starts among them, run with the
// user's engine switches. Nothing after the first call.
void RestoreInheritedEngineSwitches();

// True when the engine's helper process and resource files are installed.
bool WebEngineRuntimePresent();

// file:///X and https://web.server/X to the engine's form, other addresses unchanged.
QUrl ToEngineUrl(const QString& address);
// The inverse: the address of an engine URL as the page knows it (file:///X
// for the application's own content), other URLs written out unchanged.
QString ToPageAddress(const QUrl& url);

// The origins whose documents are the application's own: the store, the
// application folder, and the origins of the start addresses given as web
// addresses. Only they get the page API and the application's content.
class TAppOrigins {
public:
    // startAddresses: page addresses (file:///, https://web.server/ or web addresses).
    explicit TAppOrigins(const QStringList& startAddresses = {});

    bool Contains(const QUrl& url) const { return ContainsOrigin(OriginOf(url)); }
    bool ContainsOrigin(const QString& origin) const { return FOrigins.contains(origin); }
    const QStringList& Origins() const { return FOrigins; }
    // "scheme://host[:port]" as a document's location.origin spells it.
    static QString OriginOf(const QUrl& url);

private:
    QStringList FOrigins;
};

// Sends file:/// and https://web.server requests, navigations and
// sub-resources alike, to the loopback server, with the server's secret; a
// request for the application's content that a document of another origin
// made is refused.
class TUrlInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    TUrlInterceptor(TAppOrigins origins, QByteArray secret, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    TAppOrigins FOrigins;
    QByteArray FSecret;
};

} // namespace tessaloom
