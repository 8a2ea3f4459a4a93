#pragma once
// The main window: it brings the host up in a fixed order, holds the file
// store, the browser and the page bridge, and hands each page request to the
// module of its API namespace.

#include "bridge/BridgeHost.h"
#include "config/StartUpValues.h"
#include "config/UserSettings.h"
#include "shell/StylesPort.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QPrinter;
class QProgressBar;
class QSystemTrayIcon;

namespace tessaloom {

class TAppApi;
class TAutoStartEntry;
class TBrowserApi;
class TBrowserHost;
class TBrowserPort;
class TChromeMenus;
class TDebugPane;
class TDesktopNotifier;
class TDialogsApi;
class TDragPanel;
enum class TEditingCommand;
class TDirectoryApi;
class TDownloadApi;
class TFilesApi;
class TLocalisation;
class TMainWindowPort;
class TMenusApi;
class TPageMenus;
class TQtTranslations;
class TRegistryApi;
class TRegistryStore;
class TShadowBox;
class TShellApi;
class TStylesApi;
class TStylesPort;
class TSystemApi;
class TUserDialogs;
class TUserSettingsStore;
class TVariablesApi;
class TWindowApi;
class TXdgDesktopLauncher;
class TLoopbackServer;
class TMemoryFileStore;
class TMessageDispatcher;
class TProjectManager;
struct TProjectItem;

class TfrmMain : public QMainWindow, public IBridgeHost, public IMainThreadQueue {
    Q_OBJECT
public:
    // `arguments`: the command line, the program's full path first.
    // `server`: serves the application to the browser once it is loaded.
    TfrmMain(std::unique_ptr<TProjectManager> projectManager, std::vector<std::string> arguments,
             TLoopbackServer& server);
    ~TfrmMain() override;

    // The creation sequence. False when start-up ended early (the runtime is
    // missing); the window is then not shown.
    bool FormCreate();

    // The page bridge's side of the window.
    void ExecuteScript(std::string script) override;
    void ShowAbout() override;
    void CloseApplication() override;
    void OpenWithDefaultBrowser(const std::string& url) override;
    void OpenUrlNewWindow(const std::string& url) override;
    void ShowTrayIcon() override;
    // Any thread: runs the task in this window's event loop.
    void PostToMainThread(std::function<void()> task) override;

    // Shows, restores, raises and activates the window (a second start, a
    // click on a notification, the tray, the pop-out edge); a window hidden
    // in the tray comes back in its last state, against its pop-out edge
    // when that is on.
    void BringTheWindowUp();
    // The application-level minimise: to the tray when the rules say so.
    void MinimizeApplication();
    // A restart the page asked for (a new style), made by the entry point
    // once the application object is gone.

    // Shows the window once creation is done; a user who chose to start
    // minimised gets only the tray icon, and the window (with its browser)
    // on the first BringTheWindowUp.
    void ShowAtStart();

    // The browser data folder, or its cache folder, when the configuration
    // asks to delete it at close; empty otherwise.
    const std::string& FolderToRemoveAtExit() const { return FFolderToRemoveAtExit; }
    // True when a new instance was started to replace this one (a style switch).
    bool IsBeingReplaced() const { return FRestart.Requested(); }

    // The start address (file:/// form).
    const QString& DefaultURL() const { return FDefaultURL; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const TProjectItem& Project() const;

    // Creation steps owned by this window; those of later work are empty places.
    void BuildPresetTrayMenu();
    void StartTransparent();
    void ComputeFolders();
    // The interface language, chosen once the settings store and the styles
    // exist, since a first start may ask the user in the application's style.
    void ChooseLanguage();
    void ApplyTitle();
    void ApplyDeveloperTools() {}
    void HideAboutEntries() {}
    void CreateDropShadow();
    void RevealShadow();
    void CreateTempAppFolder();
    void ApplyStyle();
    void CreateAppDataFolder();
    void CheckRuntime();
    void StartLoader();
    void WriteLoaderDebugLines();
    void ChooseStartAddress();
    void LoadPackagedFiles();
    void ResetFlags();
    void ApplyWindowStyle();
    void LoadUserSettings();
    void RestoreWindowPlacement();
    // Where the window goes on the screen; once it is mapped, when the
    // desktop's frame around it is known.
    void PlaceWindow();
    void SaveUserSettings();
    void StartBusyIndicator();
    void ShowDeveloperLog();
    void CreateMenuStores() {}
    void AttachScriptTrayMenu() {}
    void CreateMainMenu() {}
    void AttachAcceleratorKeys() {}
    void LocaliseCaptions();

    void CreateBrowser();
    void Timer1Timer();
    void Timer2Timer();
    void startTimerTimer();
    void SetOpacity(double opacity);
    // The configured background picture from the store ("appback-" + its
    // name); false when there is none.
    bool ShowBackgroundImage();
    // The margin around the browser, where the background shows.
    void ApplyMargins();
    void OnWebMessage(const QString& message);
    void OnTitleChanged(const QString& title);
    void OnNavigationCompleted();
    void CenterProgressBar();

    // The chrome's actions.
    bool UseTrayIcon() const;
    // The tray icon, made on first use.
    QSystemTrayIcon& Tray();
    // Hides a minimised window to the tray when the tray and the user's
    // minimise-to-tray choice say so.
    void MinimizeToTrayStep();
    void PopOutTick();
    void Help();
    void TakeScreenshot();
    void EditCommand(TEditingCommand command);
    // The page through the system's print dialog; one print at a time.
    void PrintPage();
    void SetUsePopOut(bool on);
    void CreateApiModules();
    // The Language entries of the menus.
    void LanguageMenuClick();
    // The host's text for a four-digit id in the current language; empty
    // when the language tables have none.
    QString TextById(std::string_view id) const;

    std::unique_ptr<TProjectManager> FProjectManager;
    std::vector<std::string> FArguments;
    StartUpValues FValues;
    QString FDefaultURL;
    bool FLoaderStarted = false; // the engine can make the browser once creation got this far
    TLoopbackServer& FServer;
    std::shared_ptr<TMemoryFileStore> FStore; // shared with the server's threads
    // The user's registry, shared by the settings and the page's registry
    // functions; they go before it.
    std::unique_ptr<TRegistryStore> FRegistry;
    std::unique_ptr<TAutoStartEntry> FAutoStart;
    std::unique_ptr<TUserSettingsStore> FUserSettings;
    std::unique_ptr<TMessageDispatcher> FDispatcher;
    std::unique_ptr<TUserDialogs> FUserDialogs;
    // One handler module per API area; the variables live as long as the window.
    std::unique_ptr<TAppApi> FAppApi;
    std::unique_ptr<TFilesApi> FFilesApi;
    std::unique_ptr<TDirectoryApi> FDirectoryApi;
    std::unique_ptr<TVariablesApi> FVariablesApi;
    // The ports outlive the modules that use them.
    std::unique_ptr<TMainWindowPort> FWindowPort;
    std::unique_ptr<TBrowserPort> FBrowserPort;
    std::unique_ptr<TDesktopNotifier> FNotifier;
    std::unique_ptr<TWindowApi> FWindowApi;
    std::unique_ptr<TBrowserApi> FBrowserApi;
    std::unique_ptr<TSystemApi> FSystemApi;
    std::unique_ptr<TRegistryApi> FRegistryApi;
    std::unique_ptr<TDialogsApi> FDialogsApi;
    TRestartOnExit FRestart;
    std::unique_ptr<TStylesPort> FStyles;
    std::unique_ptr<TStylesApi> FStylesApi;
    std::unique_ptr<TPageMenus> FPageMenus;
    std::unique_ptr<TMenusApi> FMenusApi;
    std::unique_ptr<TLocalisation> FLanguage;
    std::unique_ptr<TQtTranslations> FQtTranslations;
    // Members go in reverse order. The browser goes before the store, the
    // dispatcher and the modules it serves; before it go the modules whose
    // threads post to this window, each cancelling and waiting for its work
    // while everything that work reports to still exists.
    std::unique_ptr<TXdgDesktopLauncher> FDesktopLauncher;
    std::unique_ptr<TBrowserHost> FBrowser;
    std::unique_ptr<TDownloadApi> FDownloadApi;
    std::unique_ptr<TShellApi> FShellApi;
    QWidget* WebPanel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TDebugPane* debugMessagesMem = nullptr; // only in hosts built with the developer log
    QTimer Timer1;
    QTimer Timer2;
    QTimer startTimer;
    // The chrome: tray icon and menus (Qt children of the window), the drag
    // panel of frameless windows, the pop-out edge.
    QSystemTrayIcon* TrayIcon1 = nullptr; // made by Tray()
    QMenu* FPageTrayMenu = nullptr;       // the page's tray menu, once built
    TChromeMenus* FMenus = nullptr;
    TDragPanel* DragPanel = nullptr;
    QWidget* BackgroundImage = nullptr;
    TShadowBox* FShadow = nullptr;
    std::unique_ptr<QPrinter> FPrinter; // while the engine prints
    bool FShadowWanted = false;
    QTimer FMouseTimer;
    TEdgePosition FEdgePosition = TEdgePosition::epTop;
    bool FMouseInForm = false;
    bool FLastMaximized = false;
    QElapsedTimer FStartTick;
    QElapsedTimer FFadeClock; // started with the fade-in
    bool FRevealStarted = false;
    bool FExitRequested = false;
    bool FStartUpEnded = false; // the runtime check ended the start: no window
    bool FPlaced = false;
    bool FSettingsLoaded = false;
    std::string FFolderToRemoveAtExit;
};

} // namespace tessaloom
