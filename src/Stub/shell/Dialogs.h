#pragma once
// Every modal message and question of the host goes through here, so that
// automated runs can answer them without a person: when the environment
// variable TESSALOOM_TEST_DIALOGS is set, nothing is shown; each dialog writes
// a debug line "Dialog: <title>: <text>" and takes the next answer from that
// variable's comma-separated list ("ok" or "cancel"; "ok" once it runs out).

#include <QString>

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
};

} // namespace tessaloom
