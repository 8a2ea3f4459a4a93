#include "browser/WebEngine.h"

#include "content/MemoryFileStore.h"
#include "content/ResourceServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>

namespace tessaloom {
namespace {

const QByteArray kFileScheme = "tessaloom-file";
const QByteArray kServerScheme = "tessaloom-server";
const QString kFileHost = QStringLiteral("app");
const QString kServerHost = QStringLiteral("web.server");

// A response body read straight from the store's shared buffer.
class BytesDevice : public QIODevice {
public:
    BytesDevice(Bytes bytes, QObject* parent) : QIODevice(parent), FBytes(std::move(bytes)) { open(ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(FBytes.size()); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 left = size() - pos();
        const qint64 n = std::min(left, maxSize);
        if (n <= 0) return left == 0 ? -1 : 0;
        std::memcpy(data, FBytes.data() + pos(), static_cast<std::size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    Bytes FBytes;
};

// A response body streamed from a file on disk.
class StreamDevice : public QIODevice {
public:
    StreamDevice(std::unique_ptr<std::istream> stream, QObject* parent) : QIODevice(parent), FStream(std::move(stream)) {
        open(ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return FStream->peek() == std::char_traits<char>::eof() && QIODevice::atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        FStream->read(data, maxSize);
        const qint64 n = FStream->gcount();
        return n == 0 && FStream->eof() ? -1 : n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<std::istream> FStream;
};

QByteArray MimeType(const std::string& header) {
    constexpr std::string_view kPrefix = "Content-Type: ";
    return QByteArray::fromStdString(header.substr(std::min(header.size(), kPrefix.size())));
}

void RegisterScheme(const QByteArray& name) {
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// The page's address of an engine URL: path and query, without the leading "/".
QString PathAndQuery(const QUrl& url) {
    QString rest = url.path(QUrl::FullyEncoded).mid(1);
    if (url.hasQuery()) rest += "?" + url.query(QUrl::FullyEncoded);
    return rest;
}

} // namespace

void PrepareWebEngine(const std::string& browserArguments) {
    RegisterScheme(kFileScheme);
    RegisterScheme(kServerScheme);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!browserArguments.empty()) flags += (flags.isEmpty() ? "" : " ") + QByteArray::fromStdString(browserArguments);
    if (!flags.isEmpty()) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1") {
        // Chromium refuses to run its sandbox as root; say so rather than fail.
        std::fputs("tessaloom: running as root, the browser sandbox is switched off\n", stderr);
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

bool WebEngineRuntimePresent() {
    QString process = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (process.isEmpty()) process = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    QString resources = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (resources.isEmpty()) resources = QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources";
    return QFileInfo(process).isExecutable() && QFileInfo::exists(resources + "/qtwebengine_resources.pak");
}

QUrl ToEngineUrl(const QString& address) {
    if (address.startsWith("file:///")) return QUrl(kFileScheme + "://" + kFileHost + "/" + address.mid(8));
    const QUrl url(address);
    if (url.scheme() == "https" && url.host() == kServerHost) {
        QUrl mapped = url;
        mapped.setScheme(kServerScheme);
        return mapped;
    }
    return url;
}

QString ToPageAddress(const QUrl& url) {
    if (url.scheme() == kFileScheme) return "file:///" + PathAndQuery(url);
    if (url.scheme() == kServerScheme) {
        QUrl mapped = url;
        mapped.setScheme("https");
        return mapped.toString(QUrl::FullyEncoded);
    }
    return url.toString(QUrl::FullyEncoded);
}

TFileSchemeHandler::TFileSchemeHandler(const TMemoryFileStore& store, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), FStore(store) {}

void TFileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    try {
        const std::string uri = ToPageAddress(job->requestUrl()).toStdString();
        ResourceResponse response = TResourceServer(FStore).WebResourceRequested(uri);
        if (!response.Answered()) return job->fail(QWebEngineUrlRequestJob::RequestFailed);
        if (response.status == 404) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        if (response.status != 200) return job->fail(QWebEngineUrlRequestJob::RequestFailed);
        QIODevice* body = response.bodyStream ? static_cast<QIODevice*>(new StreamDevice(std::move(response.bodyStream), job))
                                              : new BytesDevice(std::move(response.body), job);
        job->reply(MimeType(response.header), body);
    } catch (const std::exception&) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }
}

TServerSchemeHandler::TServerSchemeHandler(QString appFolder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), FAppFolder(std::move(appFolder)) {}

void TServerSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QString relative = QDir::cleanPath(job->requestUrl().path());
    auto* file = new QFile(FAppFolder + relative.mid(1), job);
    // cleanPath keeps a rooted path inside the folder: ".." cannot climb above "/".
    if (!relative.startsWith('/') || !QFileInfo(file->fileName()).isFile() || !file->open(QIODevice::ReadOnly))
        return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    const std::string header = TResourceServer::GetContentType(relative.toStdString());
    job->reply(MimeType(header), file);
}

void TUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (url.scheme() == "file" || (url.scheme() == "https" && url.host() == kServerHost))
        info.redirect(ToEngineUrl(url.scheme() == "file" ? "file:///" + PathAndQuery(url) : url.toString(QUrl::FullyEncoded)));
}

} // namespace tessaloom
