/*
 * Applies Qt style sheets to the whole application, either from a folder of .qss files (the
 * built-in resource folder by default) or from a file on disk. Each sheet is first checked to look
 * like a sheet, and the applied name is recorded for ActiveStyle. Restart passes its arguments to
 * a restart function; the host's one is TRestartOnExit::Request, which starts the replacing
 * instance and ends the event loop.
 */
#include "shell/StylesPort.h"

#include "common/DebugOutput.h"
#include "common/HostError.h"
#include "platform/PreviousInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStyle>

#include <cerrno>
#include <string>
#include <vector>

// Q_INIT_RESOURCE must be used outside any namespace, hence this file-scope wrapper.
static void InitStyleResources() { Q_INIT_RESOURCE(styles); }

namespace tessaloom {

namespace {

// Far above any real sheet; a file this large is not one.
constexpr qint64 kMaxStyleSheetSize = 4 * 1024 * 1024;

// Braces inside comments and quoted strings do not count. An unterminated comment or quote fails,
// and so does a closing brace with no opening one. Example: "a{b}}" drops the depth to -1 and
// fails.
bool BracesBalanced(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) return false;
            // Points at the closing "/"; the loop's increment steps past it.
            i = end + 1;
        } else if (c == '"' || c == '\'') {
            const std::size_t end = text.find(c, i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0) return false;
        }
    }
    return depth == 0;
}

} // namespace

QString BuiltinStyleFolder() {
    // Registers the compiled-in styles before their path is used, so the folder resolves.
    InitStyleResources();
    return QStringLiteral(":/tessaloom/styles");
}

std::optional<QString> StyleSheetText(std::string_view bytes) {
    // NUL bytes and unbalanced braces are refused before any decoding is done.
    if (bytes.find('\0') != std::string_view::npos || !BracesBalanced(bytes)) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Invalid UTF-8, or text that is only whitespace, is refused.
    if (decoder.hasError() || text.trimmed().isEmpty()) return std::nullopt;
    return text;
}

void TRestartOnExit::Request(const QStringList& arguments) {
    std::vector<std::string> list;
    for (const QString& argument : arguments) list.push_back(argument.toStdString());
    if (!StartReplacingInstance(FExecutable, list)) {
        // errno is read right after the failed start, before anything else can change it.
        DebugOutput::Write("The new instance did not start: " + FExecutable + ": " + SystemErrorText(errno));
        return;
    }
    // Set only once the new instance has started; exit(0) then ends this one's event loop.
    FRequested = true;
    QCoreApplication::exit(0);
}

TStylesPort::TStylesPort(QApplication& app, RestartFunction restart, QString styleFolder)
    : FApp(app), FRestart(std::move(restart)), FStyleFolder(std::move(styleFolder)) {}

std::string TStylesPort::ActiveStyle() const {
    // With no sheet applied, the name of Qt's widget style is reported.
    return (FActive.isEmpty() ? FApp.style()->name() : FActive).toStdString();
}

std::vector<std::string> TStylesPort::StyleNames() const {
    std::vector<std::string> names;
    const QFileInfoList files =
        QDir(FStyleFolder).entryInfoList({QStringLiteral("*.qss")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) names.push_back(file.completeBaseName().toStdString());
    return names;
}

bool TStylesPort::ApplyStyleResource(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    if (wanted.isEmpty()) return false;
    // Matching ignores case, and the first file in name order wins. Readable is not filtered here,
    // so an unreadable match fails in ApplySheetFile.
    const QFileInfoList files = QDir(FStyleFolder).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        if (file.completeBaseName().compare(wanted, Qt::CaseInsensitive) == 0)
            return ApplySheetFile(file.filePath(), file.completeBaseName());
    return false;
}

bool TStylesPort::ApplyStyleFile(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    return ApplySheetFile(path, QFileInfo(path).completeBaseName());
}

bool TStylesPort::ApplySheetFile(const QString& file, const QString& name) {
    QFile sheet(file);
    if (!sheet.open(QIODevice::ReadOnly) || sheet.size() > kMaxStyleSheetSize) return false;
    // Reads at most one byte past the limit, so a file that outgrows its reported size is still
    // caught.
    const QByteArray bytes = sheet.read(kMaxStyleSheetSize + 1);
    if (bytes.size() > kMaxStyleSheetSize) return false;
    const std::optional<QString> text = StyleSheetText(std::string_view(bytes.constData(), bytes.size()));
    if (!text) return false;
    // FActive changes only on success; any failure leaves the previous sheet and name in place.
    FApp.setStyleSheet(*text);
    FActive = name;
    return true;
}

void TStylesPort::Restart(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) list.push_back(QString::fromStdString(argument));
    FRestart(list);
}

} // namespace tessaloom
