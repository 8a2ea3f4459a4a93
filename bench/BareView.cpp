// The baseline of the start-up benchmark: a plain Qt WebEngine view with none
// of the host around it.
//
//   bench_bare_view dcl FOLDER     shows FOLDER/index.html from the disk; the
//                                  page logs "BENCH dcl" at DOMContentLoaded,
//                                  and the program ends when the page has loaded.
//   bench_bare_view bridge PAGE    shows the page file PAGE with qwebchannel.js
//                                  and the object "bench" on a web channel; the
//                                  page logs "BENCH quit" to end the program.
//
// Console lines of the page go to standard error as "Console: <text>", the
// way the host writes them to its debug output.

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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
        const QByteArray array = QJsonDocument(QJsonArray{request.value(QLatin1String("text"))}).toJson(QJsonDocument::Compact);
        const QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));  // the string inside [...]
        FPage->runJavaScript(QStringLiteral("window.") + callbackId + QLatin1Char('(') + literal + QStringLiteral(");"));
    }

private:
    QWebEnginePage* FPage;
};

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
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString mode = arguments.value(1);
    if (arguments.size() != 3 || (mode != QLatin1String("dcl") && mode != QLatin1String("bridge"))) {
        std::fputs("usage: bench_bare_view dcl FOLDER | bench_bare_view bridge PAGE\n", stderr);
        return 2;
    }

    QWebEngineView view;
    auto* page = new ConsolePage(&view);
    view.setPage(page);

    QUrl url;
    if (mode == QLatin1String("dcl")) {
        page->scripts().insert(MainWorldScript(QStringLiteral("bench-dcl"), QWebEngineScript::DocumentReady,
                                               QStringLiteral("console.log(\"BENCH dcl\");")));
        QObject::connect(page, &QWebEnginePage::loadFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        url = QUrl::fromLocalFile(arguments[2] + QStringLiteral("/index.html"));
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
