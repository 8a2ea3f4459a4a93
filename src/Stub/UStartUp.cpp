// Process entry of the host: configuration, single-instance rule, then the
// main window and its message loop.

#include "browser/WebEngine.h"
#include "config/ProjectManager.h"
#include "config/StartUpValues.h"
#include "content/ExeResources.h"
#include "content/LoopbackServer.h"
#include "platform/PreviousInstance.h"
#include "platform/PrivateFolder.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "shell/Dialogs.h"
#include "shell/Pictures.h"
#include "shell/StylesPort.h"
#include "shell/frmMain_unit.h"

#include <QApplication>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaloom;

namespace {

// The browser's colour scheme, by the configuration's exact value.
std::string ColorSchemeArgument(const std::string& scheme) {
    if (scheme == "Dark") return "--blink-settings=preferredColorScheme=0";
    if (scheme == "Light") return "--blink-settings=preferredColorScheme=1";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    std::vector<std::string> arguments{executable.string()};
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    // A damaged executable (broken headers, a broken resource table) ends
    // like a missing configuration, not with an escaped error.
    std::optional<ExecutableResources> resources;
    std::unique_ptr<TProjectManager> projectManager;
    try {
        resources.emplace(executable);
        projectManager = std::make_unique<TProjectManager>(*resources);
        if (!projectManager->LoadProjectFromResource("Settings")) projectManager.reset();
    } catch (const std::exception&) {
        projectManager.reset();
    }
    if (!projectManager) {
        QApplication app(argc, argv);
        TDialogs::ShowMessage(QStringLiteral("Failed to Load Resource Settings!"));
        return 1;
    }
    const TProjectItem& project = projectManager->Current();

    std::string engineArguments = BrowserArguments(project);
    if (const std::string scheme = ColorSchemeArgument(project.FBrowserColorScheme); !scheme.empty())
        engineArguments += (engineArguments.empty() ? "" : " ") + scheme;
    // The server outlives the engine, whose port it must know before it starts.
    std::unique_ptr<TLoopbackServer> server;
    try {
        server = std::make_unique<TLoopbackServer>();
    } catch (const std::exception& e) {
        QApplication app(argc, argv);
        TDialogs::ShowMessage(QString::fromUtf8(e.what()));
        return 1;
    }
    // The application object's command line is the engine's; the program's
    // own arguments are kept in `arguments`.
    std::vector<std::string> engineCommandLine = PrepareWebEngine(argv[0], engineArguments, server->Port());
    std::vector<char*> engineArgv;
    for (std::string& argument : engineCommandLine) engineArgv.push_back(argument.data());
    engineArgv.push_back(nullptr);
    int engineArgc = static_cast<int>(engineCommandLine.size());

    int exitCode = 0;
    std::string removeAtExit;
    {
        QApplication app(engineArgc, engineArgv.data());
        // From here on the instance an instance replaces would share the
        // single-instance name, the profile and the data folder.
        WaitForReplacedInstance();
        const QString className = QString::fromStdString(InstanceClassName(executable));
        const bool singleInstance = project.FOneInstance == "True";
        if (singleInstance && !InstanceCheckSaysRun(className, arguments)) return 0;
        if (arguments.size() > 1 && arguments[1] == "/CLOSE") return 0;

        QApplication::setApplicationName(QStringLiteral("Marrowgate"));
        // The packaged application's icon, or the host's: the window's and the tray's picture.
        QApplication::setWindowIcon(ApplicationIcon(*resources));
        TfrmMain form(std::move(projectManager), arguments, *server);
        std::unique_ptr<TInstanceServer> instanceServer;
        if (singleInstance)
            instanceServer = std::make_unique<TInstanceServer>(
                className, [&form] { form.BringTheWindowUp(); }, nullptr);
        if (!form.FormCreate()) return 0;
        const TTerminationSignals termination;
        QObject::connect(&termination, &TTerminationSignals::terminationRequested, &form, &TfrmMain::CloseApplication);
        form.ShowAtStart();
        exitCode = QApplication::exec();
        if (form.IsBeingReplaced()) YieldToReplacingInstance();
        removeAtExit = form.FolderToRemoveAtExit();
    }
    // The browser engine has shut down with the application object.
    if (!removeAtExit.empty()) RemoveOwnFolder(removeAtExit);
    return exitCode;
}
