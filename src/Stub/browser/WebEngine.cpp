#include "browser/WebEngine.h"

#include "common/DebugOutput.h"
#include "content/LoopbackServer.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tessaloom {
namespace {

const QString kAppHostName = QString::fromLatin1(kAppHost.data(), static_cast<qsizetype>(kAppHost.size()));
const QString kServerHostName = QString::fromLatin1(kServerHost.data(), static_cast<qsizetype>(kServerHost.size()));
const QString kWebServerHost = QStringLiteral("web.server");

// The page's address of an engine URL: path and query, without the leading "/".
QString PathAndQuery(const QUrl& url) {
    QString rest = url.path(QUrl::FullyEncoded).mid(1);
    if (url.hasQuery()) rest += "?" + url.query(QUrl::FullyEncoded);
    return rest;
}

bool IsServed(const QUrl& url) {
    return url.scheme() == "http" && (url.host() == kAppHostName || url.host() == kServerHostName);
}

bool IsWebServer(const QUrl& url) { return url.scheme() == "https" && url.host() == kWebServerHost; }

constexpr const char* kEngineSwitchesVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
// The variable's inherited value while the engine must not see it.
std::optional<QByteArray>& TakenEngineSwitches() {
    static std::optional<QByteArray> taken;
    return taken;
}

// True when the engine's switches keep its GPU off: it then draws pages in
// software and hands the view finished pictures.
bool EngineDrawsInSoftware(const std::vector<std::string>& commandLine) {
    return std::any_of(commandLine.begin(), commandLine.end(), [](const std::string& argument) {
        return argument == "--disable-gpu" || argument == "--disable-gpu-compositing";
    });
}

} // namespace

std::vector<std::string> PrepareWebEngine(const std::string& program, const std::string& browserArguments,
                                          int serverPort) {
    if (geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1") {
        // Chromium refuses to run its sandbox as root; say so rather than fail.
        std::fputs("tessaloom: running as root, the browser sandbox is switched off\n", stderr);
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The engine takes its switches from the environment variable or, when
    // that is not set, from the application object's command line after
    // "--webEngineArgs". The host-name rule holds blanks, which the variable
    // would split, so everything goes on the command line.
    std::vector<std::string> commandLine{program, "--webEngineArgs"};
    if (qEnvironmentVariableIsSet(kEngineSwitchesVariable)) TakenEngineSwitches() = qgetenv(kEngineSwitchesVariable);
    qunsetenv(kEngineSwitchesVariable);
    const std::string inherited = TakenEngineSwitches().value_or(QByteArray()).toStdString();
    for (const std::string& flags : {inherited, browserArguments}) {
        for (const QString& flag : QString::fromStdString(flags).split(' ', Qt::SkipEmptyParts))
            commandLine.push_back(flag.toStdString());
    }
    const std::string target = "127.0.0.1:" + std::to_string(serverPort);
    commandLine.push_back("--host-resolver-rules=MAP " + std::string(kAppHost) + " " + target + ",MAP " +
                          std::string(kServerHost) + " " + target);
    // The view composes the engine's pictures through OpenGL by default. With
    // the engine's GPU off that only adds work: setting up OpenGL (on a
    // machine without a GPU driver, a software OpenGL compiling its shaders)
    // keeps the window's thread from starting the first page for tens of
    // milliseconds, and every frame is uploaded once more. A backend the user
    // chose through Qt's own variables stands.
    const bool userChoice = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
                            qEnvironmentVariableIsSet("QMLSCENE_DEVICE") ||
                            qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    if (!userChoice && EngineDrawsInSoftware(commandLine)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        DebugOutput::Write("Scene graph: software, as the engine's GPU is off");
    }
    return commandLine;
}

void RestoreInheritedEngineSwitches() {
    std::optional<QByteArray>& taken = TakenEngineSwitches();
    if (!taken) return;
    qputenv(kEngineSwitchesVariable, *taken);
    taken.reset();
}

bool WebEngineRuntimePresent() {
    QString process = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (process.isEmpty()) process = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    QString resources = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (resources.isEmpty()) resources = QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources";
    return QFileInfo(process).isExecutable() && QFileInfo::exists(resources + "/qtwebengine_resources.pak");
}

QUrl ToEngineUrl(const QString& address) {
    if (address.startsWith("file:///")) return QUrl("http://" + kAppHostName + "/" + address.mid(8));
    QUrl url(address);
    if (IsWebServer(url)) {
        url.setScheme(QStringLiteral("http"));
        url.setHost(kServerHostName);
    }
    return url;
}

QString ToPageAddress(const QUrl& url) {
    // Only the server's own names on the default port: anything else is a
    // different origin, whatever its host name.
    if (url.scheme() == "http" && url.port(80) == 80 && url.userInfo().isEmpty()) {
        QString rest = PathAndQuery(url);
        if (url.hasFragment()) rest += "#" + url.fragment(QUrl::FullyEncoded);
        if (url.host() == kAppHostName) return "file:///" + rest;
        if (url.host() == kServerHostName) return "https://" + kWebServerHost + "/" + rest;
    }
    return url.toString(QUrl::FullyEncoded);
}

TAppOrigins::TAppOrigins(const QStringList& startAddresses)
    : FOrigins{"http://" + kAppHostName, "http://" + kServerHostName} {
    for (const QString& address : startAddresses) {
        const QString origin = OriginOf(ToEngineUrl(address));
        if (origin != "null" && !FOrigins.contains(origin)) FOrigins.append(origin);
    }
}

QString TAppOrigins::OriginOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty() || (scheme != "http" && scheme != "https")) return QStringLiteral("null");
    const int defaultPort = scheme == "https" ? 443 : 80;
    const int port = url.port(defaultPort);
    return scheme + "://" + url.host(QUrl::FullyEncoded) +
           (port == defaultPort ? QString() : ":" + QString::number(port));
}

TUrlInterceptor::TUrlInterceptor(TAppOrigins origins, QByteArray secret, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), FOrigins(std::move(origins)), FSecret(std::move(secret)) {}

void TUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    const bool file = url.scheme() == "file";
    if (!file && !IsWebServer(url) && !IsServed(url)) return;
    // The host's own navigations have no initiator; everything else must
    // come from a document of the application.
    const QUrl initiator = info.initiator();
    if (!initiator.isEmpty() && !FOrigins.Contains(initiator)) {
        DebugOutput::Write("Refused request for " + url.toString().toStdString() + " from " +
                           initiator.toString().toStdString());
        info.block(true);
        return;
    }
    if (file)
        info.redirect(ToEngineUrl("file:///" + PathAndQuery(url)));
    else if (IsWebServer(url))
        info.redirect(ToEngineUrl(url.toString(QUrl::FullyEncoded)));
    else
        info.setHttpHeader(QByteArray(kSecretHeader.data(), static_cast<qsizetype>(kSecretHeader.size())), FSecret);
}

} // namespace tessaloom
