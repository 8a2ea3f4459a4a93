#pragma once
// Every modal message and question of the host goes through here, so that
// automated runs can answer them without a person: when the environment
// variable TESSALOOM_TEST_DIALOGS is set, nothing is shown; each dialog writes
// a debug line "Dialog: <title>: <text>" and takes the next answer from that
// variable's comma-separated list ("ok", "cancel", or for a folder choice the
// folder itself; "ok" once it runs out).

#include "bridge/BridgeHost.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QWidget;

namespace tessaloom {

enum class DialogAnswer { Ok, Cancel };

class TDialogs {
public:
    static void ShowMessage(const QString& text, QWidget* parent = nullptr);
    static void ShowWarning(const QString& title, const QString& text, QWidget* parent = nullptr);

    // Opens an address with the desktop's default handler; in automated runs
    // only the debug line "OpenUrl: <address>" is written.
    static void OpenExternal(const QString& address);

    // For the host's own dialog forms: true when the answer comes from the
    // test list; `answer` is then set and the dialog is not shown.
    static bool Automated(const QString& title, const QString& text, DialogAnswer& answer);
    // The next answer as written ("ok", "cancel", or a text such as a folder).
    static std::optional<QString> AutomatedAnswer(const QString& title, const QString& text);
};

// A filter list of the page ("Images|*.png;*.jpg|All Files|*.*") as Qt's
// name filters ("Images (*.png *.jpg)", "All Files (*)"). "*.*" means every
// file, with or without a dot; a description without patterns is dropped.
QStringList NameFilters(const std::string& filter);

// The folder choice and the overwrite question of the page's downloads, and
// the page's own file dialogs.
class TUserDialogs : public IUserDialogs, public IFileDialogs {
public:
    explicit TUserDialogs(QWidget* parent) : FParent(parent) {}
    std::optional<std::string> SelectFolder() override;
    bool ConfirmOverwrite(const std::string& path) override;

    std::optional<std::string> ChooseFileToOpen(const std::string& title, const std::string& fileName,
                                                const std::string& filter) override;
    std::optional<std::string> ChooseFileToSave(const std::string& title, const std::string& fileName,
                                                const std::string& filter, bool overwritePrompt) override;
    std::optional<std::string> ChooseFolder(const std::string& title) override;

private:
    QWidget* FParent;
};

} // namespace tessaloom
