#pragma once
// How the page's addresses reach the engine. The engine lets no embedder
// answer file: requests, so file:///X is served under a secure scheme of the
// host's own and https://web.server/X under a second one; every address the
// host reports or compares is mapped back to the form the page expects.

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <string>

namespace tessaloom {

class TMemoryFileStore;

// Must run before the application object exists: registers the schemes and
// hands the browser switches to the engine.
void PrepareWebEngine(const std::string& browserArguments);

// True when the engine's helper process and resource files are installed.
bool WebEngineRuntimePresent();

// file:///X and https://web.server/X to the engine's form, other addresses unchanged.
QUrl ToEngineUrl(const QString& address);
// The inverse: what the page and the API see.
QString ToPageAddress(const QUrl& url);

// Answers file:/// requests from the in-memory store (disk fallback included).
class TFileSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    TFileSchemeHandler(const TMemoryFileStore& store, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const TMemoryFileStore& FStore;
};

// Answers https://web.server/X from the application folder on disk.
class TServerSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    TServerSchemeHandler(QString appFolder, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString FAppFolder;
};

// Sends file:/// and https://web.server requests, navigations and
// sub-resources alike, to the host's schemes.
class TUrlInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

} // namespace tessaloom
