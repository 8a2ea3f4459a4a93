// The baseline of the start-up benchmark: a plain Qt WebEngine view with none
// of the host around it.
//
//   bench_bare_view dcl FOLDER     shows FOLDER/index.html from the disk; the
//                                  page logs "BENCH dcl" at DOMContentLoaded,
//                                  and the program ends when the page has loaded.
//   bench_bare_view dcl http://... the same with the page at that address.
//   bench_bare_view bridge PAGE    shows the page file PAGE with qwebchannel.js
//                                  and the object "bench" on a web channel; the
//                                  page logs "BENCH quit" to end the program.
//   bench_bare_view serve PAGE FILE  shows PAGE as bench://app/index.html and
//                                  serves FILE, held in memory, as
//                                  bench://app/big.bin (a custom scheme
//                                  handler, the cheapest way to serve bytes
//                                  from memory); "BENCH quit" ends it.
//
// Console lines of the page go to standard error as "Console: <text>", the
// way the host writes them to its debug output.

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>

namespace {

class ConsolePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
        std::fprintf(stderr, "Console: %s\n", message.toUtf8().constData());
        if (message == QLatin1String("BENCH quit"))
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

// What the page reaches over the web channel.
class BenchObject : public QObject {
    Q_OBJECT
public:
    explicit BenchObject(QWebEnginePage* page) : QObject(page), FPage(page) {}

public slots:
    // The channel's own answer: the return value travels back with the call.
    QString echo(const QString& text) { return text; }

    // The host's way back: a JSON message {callbackId, text} is answered by a
    // script that calls window.<callbackId>(text) in the page.
    void post(const QString& message) {
        const QJsonObject request = QJsonDocument::fromJson(message.toUtf8()).object();
        const QString callbackId = request.value(QLatin1String("callbackId")).toString();
        if (callbackId.isEmpty()) return;
        const QByteArray array =
            QJsonDocument(QJsonArray{request.value(QLatin1String("text"))}).toJson(QJsonDocument::Compact);
        const QString literal = QString::fromUtf8(array.mid(1, array.size() - 2)); // the string inside [...]
        FPage->runJavaScript(QStringLiteral("window.") + callbackId + QLatin1Char('(') + literal +
                             QStringLiteral(");"));
    }

private:
    QWebEnginePage* FPage;
};

// Answers bench://app/ from two files held in memory; each reply shares the
// bytes (QByteArray is copied on write only).
class MemorySchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    MemorySchemeHandler(QByteArray page, QByteArray file, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), FPage(std::move(page)), FFile(std::move(file)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        const bool page = path == QLatin1String("/index.html");
        if (!page && path != QLatin1String("/big.bin")) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        auto* body = new QBuffer(job);
        body->setData(page ? FPage : FFile);
        body->open(QIODevice::ReadOnly);
        job->reply(page ? QByteArrayLiteral("text/html") : QByteArrayLiteral("application/octet-stream"), body);
    }

private:
    QByteArray FPage;
    QByteArray FFile;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QWebEngineScript MainWorldScript(const QString& name, QWebEngineScript::InjectionPoint point, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

} // namespace

int main(int argc, char** argv) {
    QWebEngineUrlScheme scheme("bench");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString mode = arguments.value(1);
    const bool serve = mode == QLatin1String("serve") && arguments.size() == 4;
    if (!serve && (arguments.size() != 3 || (mode != QLatin1String("dcl") && mode != QLatin1String("bridge")))) {
        std::fputs(
            "usage: bench_bare_view dcl FOLDER|ADDRESS | bench_bare_view bridge PAGE | bench_bare_view serve PAGE "
            "FILE\n",
            stderr);
        return 2;
    }

    QWebEngineView view;
    auto* page = new ConsolePage(&view);
    view.setPage(page);

    QUrl url;
    if (serve) {
        view.page()->profile()->installUrlSchemeHandler(
            "bench", new MemorySchemeHandler(ReadAll(arguments[2]), ReadAll(arguments[3]), &view));
        url = QUrl(QStringLiteral("bench://app/index.html"));
    } else if (mode == QLatin1String("dcl")) {
        page->scripts().insert(MainWorldScript(QStringLiteral("bench-dcl"), QWebEngineScript::DocumentReady,
                                               QStringLiteral("console.log(\"BENCH dcl\");")));
        QObject::connect(page, &QWebEnginePage::loadFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        // A folder on disk, or the address of its index.html over HTTP.
        url = arguments[2].startsWith(QLatin1String("http://"))
                  ? QUrl(arguments[2])
                  : QUrl::fromLocalFile(arguments[2] + QStringLiteral("/index.html"));
    } else {
        QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!channelScript.open(QIODevice::ReadOnly)) {
            std::fputs("bench_bare_view: qwebchannel.js is not among the resources\n", stderr);
            return 1;
        }
        page->scripts().insert(MainWorldScript(QStringLiteral("webchannel"), QWebEngineScript::DocumentCreation,
                                               QString::fromUtf8(channelScript.readAll())));
        auto* channel = new QWebChannel(page);
        channel->registerObject(QStringLiteral("bench"), new BenchObject(page));
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        url = QUrl::fromLocalFile(arguments[2]);
    }

    view.resize(960, 600);
    view.show();
    view.load(url);
    return QApplication::exec();
}

#include "BareView.moc"
