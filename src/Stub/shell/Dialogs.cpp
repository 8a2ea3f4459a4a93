#include "shell/Dialogs.h"

#include "common/DebugOutput.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QMessageBox>
#include <QStringList>

namespace tessaloom {
namespace {

bool AutomatedAnswer(DialogAnswer& answer) {
    static const bool automated = qEnvironmentVariableIsSet("TESSALOOM_TEST_DIALOGS");
    if (!automated) return false;
    static QStringList answers = qEnvironmentVariable("TESSALOOM_TEST_DIALOGS").split(',', Qt::SkipEmptyParts);
    const QString next = answers.isEmpty() ? QStringLiteral("ok") : answers.takeFirst().trimmed().toLower();
    answer = next == "cancel" ? DialogAnswer::Cancel : DialogAnswer::Ok;
    return true;
}

} // namespace

void TDialogs::OpenExternal(const QString& address) {
    if (qEnvironmentVariableIsSet("TESSALOOM_TEST_DIALOGS")) {
        DebugOutput::Write(("OpenUrl: " + address).toStdString());
        return;
    }
    QDesktopServices::openUrl(QUrl(address));
}

bool TDialogs::Automated(const QString& title, const QString& text, DialogAnswer& answer) {
    if (!AutomatedAnswer(answer)) return false;
    DebugOutput::Write(("Dialog: " + title + ": " + text).toStdString());
    return true;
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

} // namespace tessaloom
