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
#include <string>
#include <string_view>
#include <utility>

class QApplication;

namespace tessaloom {

// The folder of the host's built-in style resources.
QString BuiltinStyleFolder();

// The text of a style sheet, or nothing when `bytes` is no style sheet: empty,
// not UTF-8, holding NUL characters, or with unbalanced braces. Qt applies
// a malformed sheet silently in part, so a broken file is refused here.
std::optional<QString> StyleSheetText(std::string_view bytes);

// The restart of the program. The new instance starts at once and waits
// for this one to end before it takes what the two would share (the browser
// profile, the data folder, the single-instance name: see
// WaitForReplacedInstance), so its own start-up runs beside this one's
// shutdown. This instance's event loop then ends; the windows are not asked
// to close, so no close rule (hiding to the tray) keeps it alive.
class TRestartOnExit {
public:
    explicit TRestartOnExit(std::string executable) : FExecutable(std::move(executable)) {}

    // What TStylesPort is given as its restart. When the new instance does
    // not start, this one goes on running and says so on the debug channel.
    void Request(const QStringList& arguments);
    bool Requested() const { return FRequested; }

private:
    std::string FExecutable;
    bool FRequested = false;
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
