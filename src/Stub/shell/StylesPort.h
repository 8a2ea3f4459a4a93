#pragma once
// The host's visual styles on Qt: a style is a Qt style sheet applied to the
// whole application. The host carries its styles as resources (one style
// sheet per style, named by its file's base name); a style file is a style
// sheet on disk.

#include "bridge/StylesPort.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

class QApplication;

namespace tessaloom {

// The folder of the host's built-in style resources.
QString BuiltinStyleFolder();

// The text of a style sheet, or nothing when `bytes` is no style sheet: empty,
// not UTF-8, holding NUL characters, or with unbalanced braces. Qt applies
// a malformed sheet silently in part, so a broken file is refused here.
std::optional<QString> StyleSheetText(std::string_view bytes);

// The restart of the program in two steps. While the event loop runs, the
// request is recorded and the loop ended; the windows are not asked to
// close, so no close rule (hiding to the tray) keeps this instance alive.
// Once the application object is gone, and with it the browser profile and
// the single-instance socket, the entry point starts the new instance: one
// started earlier would find this instance still holding both, and with the
// single-instance rule on would hand its start over to it and end.
class TRestartOnExit {
public:
    // What TStylesPort is given as its restart.
    void Request(const QStringList& arguments);
    bool Requested() const { return FArguments.has_value(); }
    // Starts `executable` with the recorded arguments, not waiting for it.
    // False when nothing was requested or it did not start.
    bool StartNewInstance(const QString& executable) const;

private:
    std::optional<QStringList> FArguments;
};

class TStylesPort : public IStylesPort {
public:
    using RestartFunction = std::function<void(const QStringList& arguments)>;

    // `restart` is what Restart does (TRestartOnExit::Request in the host).
    TStylesPort(QApplication& app, RestartFunction restart, QString styleFolder = BuiltinStyleFolder());

    std::string ActiveStyle() const override;
    std::vector<std::string> StyleNames() const override;
    bool ApplyStyleResource(const std::string& name) override;
    bool ApplyStyleFile(const std::filesystem::path& file) override;
    void Restart(const std::vector<std::string>& arguments) override;

private:
    // Applies the sheet in `file` under `name`; false when it is no style sheet.
    bool ApplySheetFile(const QString& file, const QString& name);

    QApplication& FApp;
    RestartFunction FRestart;
    QString FStyleFolder;
    QString FActive; // the applied sheet's name; empty: Qt's widget style alone
};

} // namespace tessaloom
