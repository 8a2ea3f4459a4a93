#include "browser/BrowserHost.h"

#include "browser/WebEngine.h"
#include "common/DebugOutput.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <string>

// The host's resources live in a static library: make sure the linker keeps them.
static void InitHostResources() { Q_INIT_RESOURCE(host); }

namespace tessaloom {
namespace {

QString ResourceText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QWebEngineScript MainFrameScript(const QString& name, QWebEngineScript::InjectionPoint point, const QString& source,
                                 quint32 world = QWebEngineScript::MainWorld) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(point);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

// The origins as a script array literal.
QString OriginsLiteral(const TAppOrigins& origins) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(origins.Origins())).toJson(QJsonDocument::Compact));
}

// A renderer that ends again within this time is not restarted once more.
constexpr qint64 kRendererRestartWindow = 30000;

} // namespace

void TWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) {
    if (DebugOutput::Enabled()) DebugOutput::Write(("Console: " + message).toStdString());
}

TBrowserHost::TBrowserHost(BrowserSettings settings, QWidget* viewParent) : FSettings(std::move(settings)) {
    InitHostResources();
    // Without a browser data folder of its own (a refused application id)
    // the page keeps nothing on disk.
    if (FSettings.browserDataFolder.isEmpty()) {
        FProfile = std::make_unique<QWebEngineProfile>();
    } else {
        FProfile = std::make_unique<QWebEngineProfile>(QStringLiteral("Tessaloom"));
        FProfile->setPersistentStoragePath(FSettings.browserDataFolder);
        FProfile->setCachePath(FSettings.browserDataFolder + "/" + kBrowserCacheFolder);
    }
    FProfile->setUrlRequestInterceptor(
        new TUrlInterceptor(FSettings.appOrigins, FSettings.serverSecret, FProfile.get()));

    FPage = std::make_unique<TWebPage>(FProfile.get());
    FBridge = new TPageBridge([this](const QString& origin, const QString& message,
                                     bool inlineReplies) { return OnPageMessage(origin, message, inlineReplies); },
                              this);
    FChannel = new QWebChannel(this);
    FChannel->registerObject(QStringLiteral("tessaloomBridge"), FBridge);
    // The channel lives in a script world of its own: no page global can
    // break it, and the page sees only what the host gives it.
    FPage->setWebChannel(FChannel, QWebEngineScript::ApplicationWorld);
    InstallScripts();

    FView = std::make_unique<QWebEngineView>(viewParent);
    FView->setPage(FPage.get());
    FView->setZoomFactor(FSettings.zoomFactor);

    connect(FPage.get(), &QWebEnginePage::titleChanged, this, &TBrowserHost::documentTitleChanged);
    connect(FPage.get(), &QWebEnginePage::loadFinished, this, &TBrowserHost::OnLoadFinished);
    connect(FPage.get(), &QWebEnginePage::renderProcessTerminated, this, &TBrowserHost::OnRenderProcessTerminated);
    if (FSettings.statusBar) connect(FPage.get(), &QWebEnginePage::linkHovered, this, &TBrowserHost::statusTextChanged);
}

TBrowserHost::~TBrowserHost() = default;

void TBrowserHost::InstallScripts() {
    const QString origins = OriginsLiteral(FSettings.appOrigins);
    const QString bridge = ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + "\n" +
                           ResourceText(QStringLiteral(":/tessaloom/bridge_world.js")) + "\nTessaloomBridge();\n";
    // Each document checks its own origin as it is created, before any of its scripts ran.
    const QString pageApi = "if (" + origins + ".indexOf(window.location.origin) >= 0) {\n" +
                            ResourceText(QStringLiteral(":/tessaloom/webview_shim.js")) + "\n" +
                            FSettings.pageApiScript + "}\n";
    FPage->scripts().insert(MainFrameScript(QStringLiteral("bridge"), QWebEngineScript::DocumentCreation, bridge,
                                            QWebEngineScript::ApplicationWorld));
    FPage->scripts().insert(MainFrameScript(QStringLiteral("web-api"), QWebEngineScript::DocumentCreation, pageApi));
    FPage->scripts().insert(MainFrameScript(QStringLiteral("javascript"), QWebEngineScript::DocumentCreation,
                                            FSettings.documentCreationScript));
    FPage->scripts().insert(
        MainFrameScript(QStringLiteral("dom-loaded"), QWebEngineScript::DocumentReady, FSettings.domLoadedScript));
}

bool TBrowserHost::ShowsAppDocument(const char* refused) const {
    if (FSettings.appOrigins.Contains(FPage->url())) return true;
    DebugOutput::Write(std::string("Refused ") + refused + " for " + TAppOrigins::OriginOf(FPage->url()).toStdString());
    return false;
}

QStringList TBrowserHost::OnPageMessage(const QString& origin, const QString& message, bool inlineReplies) {
    if (!FSettings.appOrigins.ContainsOrigin(origin)) {
        DebugOutput::Write("Refused page message from " + origin.toStdString());
        return {};
    }
    if (!ShowsAppDocument("page message")) return {};
    if (!inlineReplies) {
        emit webMessageReceived(message);
        return {};
    }
    // Handlers answer while they run: their scripts are collected and go back
    // with the call, the quickest way back to the page.
    FInlineReplies.emplace_back();
    const struct Pop {
        std::vector<QStringList>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{FInlineReplies};
    emit webMessageReceived(message);
    return std::move(FInlineReplies.back()); // taken before `pop` goes
}

void TBrowserHost::Navigate(const QString& address) { FView->load(ToEngineUrl(address)); }

void TBrowserHost::ExecuteScript(const QString& script) {
    if (!ShowsAppDocument("reply script")) return;
    if (!FInlineReplies.empty())
        FInlineReplies.back().append(script);
    else
        FPage->runJavaScript(script);
}

void TBrowserHost::OnLoadFinished(bool ok) {
    if (FFirstCompletion) {
        FFirstCompletion = false;
        if (!FSettings.userAgent.isEmpty()) FProfile->setHttpUserAgent(FSettings.userAgent);
    }
    // The configured scripts are the author's own and run in every page.
    if (!FSettings.completedScript.trimmed().isEmpty()) FPage->runJavaScript(FSettings.completedScript);
    emit navigationCompleted(ok);
}

void TBrowserHost::OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    DebugOutput::Write("Renderer process ended (status " + std::to_string(static_cast<int>(status)) + ", exit code " +
                       std::to_string(exitCode) + ")");
    // Without a renderer the window stays blank: load the page again, once.
    if (FLastRendererEnd.isValid() && FLastRendererEnd.elapsed() < kRendererRestartWindow) {
        emit rendererFailed();
        return;
    }
    FLastRendererEnd.start();
    FPage->triggerAction(QWebEnginePage::Reload);
}

} // namespace tessaloom
