/*
 * Wraps message boxes, file pickers and external links so that tests can drive them. When
 * TESSALOOM_TEST_DIALOGS is set, no window opens: each dialog is logged and takes the next
 * comma-separated answer from that variable, or "ok" once they run out. TDialogs holds the shared
 * answer queue, and TUserDialogs builds its folder, open, save and overwrite prompts on it,
 * turning an empty pick into no path.
 */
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
    // Read once per process, so setting or clearing the variable later has no effect.
    static const bool automated = qEnvironmentVariableIsSet("TESSALOOM_TEST_DIALOGS");
    return automated;
}

bool Is(const QString& reply, const char* word) { return reply.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }

} // namespace

std::optional<QString> TDialogs::AutomatedAnswer(const QString& title, const QString& text) {
    if (!IsAutomated()) return std::nullopt;
    // The list is static, so the answers are used up in order across all dialogs of the run.
    // Example: "cancel,/tmp/a" cancels the first dialog, answers the second with /tmp/a, and
    // answers every later one with ok.
    static QStringList answers = qEnvironmentVariable("TESSALOOM_TEST_DIALOGS").split(',', Qt::SkipEmptyParts);
    DebugOutput::Write(("Dialog: " + title + ": " + text).toStdString());
    return answers.isEmpty() ? QStringLiteral("ok") : answers.takeFirst().trimmed();
}

bool TDialogs::Automated(const QString& title, const QString& text, DialogAnswer& answer) {
    const auto reply = AutomatedAnswer(title, text);
    if (!reply) return false;
    // Any reply other than cancel counts as Ok, a path included.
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

QStringList NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // The filter alternates descriptions and patterns, separated by '|', and a trailing odd part
    // is ignored. Example: "Text|*.txt;*.*" gives "Text (*.txt *)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        // Patterns that trimmed to nothing are dropped, and a description left with none gives no
        // filter.
        patterns.removeAll(QString());
        if (patterns.isEmpty()) continue;
        filters.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters;
}

namespace {

// A test answers with the path itself; "ok" or "cancel" choose none.
std::optional<std::optional<std::string>> AutomatedChoice(const QString& title) {
    const auto reply = TDialogs::AutomatedAnswer(title, QString());
    if (!reply) return std::nullopt;
    // The outer value is set and the inner one empty: the test chose, but chose no path.
    if (Is(*reply, "cancel") || Is(*reply, "ok")) return std::optional<std::string>();
    return std::optional<std::string>(reply->toStdString());
}

std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

} // namespace

std::optional<std::string> TUserDialogs::SelectFolder() { return ChooseFolder("Select Download Folder"); }

std::optional<std::string> TUserDialogs::ChooseFolder(const std::string& title) {
    const QString caption = QString::fromStdString(title);
    // A test reply returns before any window opens.
    if (const auto automated = AutomatedChoice(caption)) return *automated;
    return Chosen(QFileDialog::getExistingDirectory(FParent, caption));
}

std::optional<std::string> TUserDialogs::ChooseFileToOpen(const std::string& title, const std::string& fileName,
                                                          const std::string& filter) {
    const QString caption = QString::fromStdString(title);
    if (const auto automated = AutomatedChoice(caption)) return *automated;
    const QStringList filters = NameFilters(filter);
    // The first filter is preselected; when there is none, value(0) gives an empty string.
    QString selected = filters.value(0);
    return Chosen(QFileDialog::getOpenFileName(FParent, caption, QString::fromStdString(fileName),
                                               filters.join(QStringLiteral(";;")), &selected));
}

std::optional<std::string> TUserDialogs::ChooseFileToSave(const std::string& title, const std::string& fileName,
                                                          const std::string& filter, bool overwritePrompt) {
    const QString caption = QString::fromStdString(title);
    if (const auto automated = AutomatedChoice(caption)) return *automated;
    const QStringList filters = NameFilters(filter);
    QString selected = filters.value(0);
    // Without the prompt, the dialog accepts an existing file without asking.
    const QFileDialog::Options options = overwritePrompt ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    return Chosen(QFileDialog::getSaveFileName(FParent, caption, QString::fromStdString(fileName),
                                               filters.join(QStringLiteral(";;")), &selected, options));
}

bool TUserDialogs::ConfirmOverwrite(const std::string& path) {
    const QString text = QStringLiteral("File already exists. Overwrite?");
    DialogAnswer answer;
    // In tests the path is logged as the dialog title, so the log shows which file was asked
    // about.
    if (TDialogs::Automated(QString::fromStdString(path), text, answer)) return answer == DialogAnswer::Ok;
    return QMessageBox::question(FParent, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace tessaloom
