#include "browser/BrowserHost.h"

#include "browser/WebEngine.h"
#include "common/DebugOutput.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

// The host's resources live in a static library: make sure the linker keeps them.
static void InitHostResources() { Q_INIT_RESOURCE(host); }

namespace tessaloom {
namespace {

QString ResourceText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QWebEngineScript MainFrameScript(const QString& name, QWebEngineScript::InjectionPoint point, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

} // namespace

void TWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) {
    if (DebugOutput::Enabled()) DebugOutput::Write(("Console: " + message).toStdString());
}

TBrowserHost::TBrowserHost(const TMemoryFileStore& store, BrowserSettings settings, QWidget* viewParent)
    : QObject(viewParent), FSettings(std::move(settings)) {
    InitHostResources();
    FProfile = new QWebEngineProfile(QStringLiteral("Tessaloom"), this);
    FProfile->setPersistentStoragePath(FSettings.browserDataFolder);
    FProfile->setCachePath(FSettings.browserDataFolder + "/" + kBrowserCacheFolder);
    FProfile->setUrlRequestInterceptor(new TUrlInterceptor(FProfile));
    FProfile->installUrlSchemeHandler("tessaloom-file", new TFileSchemeHandler(store, FProfile));
    FProfile->installUrlSchemeHandler("tessaloom-server", new TServerSchemeHandler(FSettings.appFolder, FProfile));

    FPage = new TWebPage(FProfile, this);
    FPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    FBridge = new TPageBridge(this);
    FChannel = new QWebChannel(this);
    FChannel->registerObject(QStringLiteral("tessaloomBridge"), FBridge);
    FPage->setWebChannel(FChannel, QWebEngineScript::MainWorld);
    InstallScripts();

    FView = new QWebEngineView(viewParent);
    FView->setPage(FPage);
    FView->setZoomFactor(FSettings.zoomFactor);

    connect(FBridge, &TPageBridge::messageReceived, this, &TBrowserHost::webMessageReceived);
    connect(FPage, &QWebEnginePage::titleChanged, this, &TBrowserHost::documentTitleChanged);
    connect(FPage, &QWebEnginePage::loadFinished, this, &TBrowserHost::OnLoadFinished);
    if (FSettings.statusBar) connect(FPage, &QWebEnginePage::linkHovered, this, &TBrowserHost::statusTextChanged);
}

TBrowserHost::~TBrowserHost() {
    // The page must go before its profile.
    delete FView;
    delete FPage;
}

void TBrowserHost::InstallScripts() {
    const QString shim = ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + "\n" +
                         ResourceText(QStringLiteral(":/tessaloom/webview_shim.js"));
    FPage->scripts().insert(MainFrameScript(QStringLiteral("webview"), QWebEngineScript::DocumentCreation, shim));
    FPage->scripts().insert(
        MainFrameScript(QStringLiteral("web-api"), QWebEngineScript::DocumentCreation, FSettings.documentCreationScript));
    FPage->scripts().insert(
        MainFrameScript(QStringLiteral("dom-loaded"), QWebEngineScript::DocumentReady, FSettings.domLoadedScript));
}

void TBrowserHost::Navigate(const QString& address) { FView->load(ToEngineUrl(address)); }

void TBrowserHost::ExecuteScript(const QString& script) { FPage->runJavaScript(script); }

void TBrowserHost::OnLoadFinished(bool ok) {
    if (FFirstCompletion) {
        FFirstCompletion = false;
        if (!FSettings.userAgent.isEmpty()) FProfile->setHttpUserAgent(FSettings.userAgent);
    }
    if (!FSettings.completedScript.trimmed().isEmpty()) ExecuteScript(FSettings.completedScript);
    emit navigationCompleted(ok);
}

} // namespace tessaloom
