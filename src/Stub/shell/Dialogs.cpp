#include "shell/Dialogs.h"

#include "common/DebugOutput.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace tessaloom {
namespace {

bool IsAutomated() {
    static const bool automated = qEnvironmentVariableIsSet("TESSALOOM_TEST_DIALOGS");
    return automated;
}

bool Is(const QString& reply, const char* word) { return reply.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }

} // namespace

std::optional<QString> TDialogs::AutomatedAnswer(const QString& title, const QString& text) {
    if (!IsAutomated()) return std::nullopt;
    static QStringList answers = qEnvironmentVariable("TESSALOOM_TEST_DIALOGS").split(',', Qt::SkipEmptyParts);
    DebugOutput::Write(("Dialog: " + title + ": " + text).toStdString());
    return answers.isEmpty() ? QStringLiteral("ok") : answers.takeFirst().trimmed();
}

bool TDialogs::Automated(const QString& title, const QString& text, DialogAnswer& answer) {
    const auto reply = AutomatedAnswer(title, text);
    if (!reply) return false;
    answer = Is(*reply, "cancel") ? DialogAnswer::Cancel : DialogAnswer::Ok;
    return true;
}

void TDialogs::OpenExternal(const QString& address) {
    if (IsAutomated()) {
        DebugOutput::Write(("OpenUrl: " + address).toStdString());
        return;
    }
    QDesktopServices::openUrl(QUrl(address));
}

void TDialogs::ShowMessage(const QString& text, QWidget* parent) {
    DialogAnswer answer;
    if (Automated(QApplication::applicationName(), text, answer)) return;
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

void TDialogs::ShowWarning(const QString& title, const QString& text, QWidget* parent) {
    DialogAnswer answer;
    if (Automated(title, text, answer)) return;
    QMessageBox::warning(parent, title, text);
}

std::optional<std::string> TUserDialogs::SelectFolder() {
    const QString title = QStringLiteral("Select Download Folder");
    if (const auto reply = TDialogs::AutomatedAnswer(title, QString())) {
        // A test answers with the folder itself; "ok" or "cancel" choose none.
        if (Is(*reply, "cancel") || Is(*reply, "ok")) return std::nullopt;
        return reply->toStdString();
    }
    const QString folder = QFileDialog::getExistingDirectory(FParent, title);
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

bool TUserDialogs::ConfirmOverwrite(const std::string& path) {
    const QString text = QStringLiteral("File already exists. Overwrite?");
    DialogAnswer answer;
    if (TDialogs::Automated(QString::fromStdString(path), text, answer)) return answer == DialogAnswer::Ok;
    return QMessageBox::question(FParent, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace tessaloom
