#include "shell/frmMain_unit.h"

#include "bridge/AppApi.h"
#include "bridge/BrowserApi.h"
#include "bridge/DialogsApi.h"
#include "bridge/DirectoryApi.h"
#include "bridge/Dispatcher.h"
#include "bridge/DownloadApi.h"
#include "bridge/FilesApi.h"
#include "bridge/MenusApi.h"
#include "bridge/RegistryApi.h"
#include "bridge/ShellApi.h"
#include "bridge/StylesApi.h"
#include "bridge/SystemApi.h"
#include "bridge/VariablesApi.h"
#include "bridge/WebAPIGenerator.h"
#include "bridge/WindowApi.h"
#include "browser/BrowserEvents.h"
#include "browser/BrowserHost.h"
#include "browser/BrowserPort.h"
#include "browser/WebView2InstallDlg.h"
#include "common/DebugOutput.h"
#include "common/DeveloperLog.h"
#include "common/Text.h"
#include "config/Localisation.h"
#include "config/PopOut.h"
#include "config/ProjectManager.h"
#include "config/ShadowConfig.h"
#include "config/UserSettings.h"
#include "config/WindowPlacement.h"
#include "content/LoopbackServer.h"
#include "content/MemoryFileStore.h"
#include "content/PictureFiles.h"
#include "platform/AutoStart.h"
#include "platform/DesktopNotifier.h"
#include "platform/PrivateFolder.h"
#include "platform/RegistryStore.h"
#include "platform/XdgDesktopLauncher.h"
#include "shell/ChromeMenus.h"
#include "shell/DebugPane.h"
#include "shell/Dialogs.h"
#include "shell/DragPanel.h"
#include "shell/LanguageDialog.h"
#include "shell/LanguageResources.h"
#include "shell/MainWindowPort.h"
#include "shell/PageMenus.h"
#include "shell/Pictures.h"
#include "shell/ShadowBox.h"
#include "shell/frmAbout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cmath>
#include <exception>
#include <filesystem>

namespace tessaloom {
namespace fs = std::filesystem;

namespace {

constexpr int kRetryInterval = 300;
constexpr qint64 kRetryLimit = 5000;
constexpr int kRevealDelay = 1000;
constexpr int kFadeInterval = 16;
constexpr qint64 kFadeDuration = 500;
constexpr qint64 kMarginPhase = 50;

int ParseInt(const std::string& text, int fallback) { return ParseInteger(text).value_or(fallback); }

QString Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return QString::fromStdString(text);
}

} // namespace

TfrmMain::TfrmMain(std::unique_ptr<TProjectManager> projectManager, std::vector<std::string> arguments,
                   TLoopbackServer& server)
    : FProjectManager(std::move(projectManager)),
      FArguments(std::move(arguments)),
      FServer(server),
      FRestart(FArguments.front()) {
    // The margin is the client area's, around the web panel: a menu bar the
    // page builds stays at the top of the window, above it.
    auto* clientArea = new QWidget(this);
    auto* clientLayout = new QVBoxLayout(clientArea);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    WebPanel = new QWidget(clientArea);
    auto* layout = new QVBoxLayout(WebPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(WebPanel);
    setCentralWidget(clientArea);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->resize(200, 16);
    Timer1.setSingleShot(true);
    Timer1.setInterval(kRetryInterval);
    Timer2.setInterval(20);
    connect(&Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &TfrmMain::Timer2Timer);
    connect(&startTimer, &QTimer::timeout, this, &TfrmMain::startTimerTimer);
    FMouseTimer.setInterval(200);
    connect(&FMouseTimer, &QTimer::timeout, this, &TfrmMain::PopOutTick);
}

TfrmMain::~TfrmMain() {
    if (debugMessagesMem) DeveloperLog::SetSink(nullptr);
}

const TProjectItem& TfrmMain::Project() const { return FProjectManager->Current(); }

bool TfrmMain::FormCreate() {
    // The creation steps in their order. An error escaping one skips the rest:
    // its message is shown and the window still opens.
    using Step = void (TfrmMain::*)();
    static constexpr Step kSteps[] = {
        &TfrmMain::BuildPresetTrayMenu,
        &TfrmMain::StartTransparent,
        &TfrmMain::ComputeFolders,
        &TfrmMain::ChooseLanguage,
        &TfrmMain::ApplyTitle,
        &TfrmMain::ApplyDeveloperTools,
        &TfrmMain::HideAboutEntries,
        &TfrmMain::CreateDropShadow,
        &TfrmMain::CreateTempAppFolder,
        &TfrmMain::ApplyStyle,
        &TfrmMain::CreateAppDataFolder,
        &TfrmMain::CheckRuntime,
        &TfrmMain::StartLoader,
        &TfrmMain::WriteLoaderDebugLines,
        &TfrmMain::ChooseStartAddress,
        &TfrmMain::ResetFlags,
        &TfrmMain::ApplyWindowStyle,
        &TfrmMain::LoadUserSettings,
        &TfrmMain::RestoreWindowPlacement,
        &TfrmMain::StartBusyIndicator,
        &TfrmMain::ShowDeveloperLog,
        &TfrmMain::CreateMenuStores,
        &TfrmMain::AttachScriptTrayMenu,
        &TfrmMain::CreateMainMenu,
        &TfrmMain::AttachAcceleratorKeys,
        &TfrmMain::LocaliseCaptions,
    };
    for (const Step step : kSteps) {
        try {
            (this->*step)();
        } catch (const std::exception& e) {
            TDialogs::ShowMessage(QString::fromUtf8(e.what()), this);
            break;
        }
        if (FStartUpEnded) return false;
    }
    return true;
}

void TfrmMain::StartTransparent() { setWindowOpacity(0.0); }

void TfrmMain::ComputeFolders() {
    FValues = StartUpValues::Compute(FArguments.front(), Project());
    FStore = std::make_shared<TMemoryFileStore>(FValues.contentId, FValues.appFolder, [this](const std::string& m) {
        TDialogs::ShowMessage(QString::fromStdString(m), this);
    });
    // As soon as the store knows where it lives: the load then runs beside
    // the rest of start-up and the engine's own start.
    LoadPackagedFiles();
    CreateApiModules();
}

void TfrmMain::CreateApiModules() {
    // An unusable registry file is reported by the store; the host then runs
    // with the settings' defaults.
    FRegistry = std::make_unique<TRegistryStore>();
    FAutoStart = std::make_unique<TAutoStartEntry>(Project().FGUID, FArguments.front(), Project().FAppTitle);
    FUserSettings = std::make_unique<TUserSettingsStore>(
        *FRegistry, *FAutoStart, TSettingsConfig{Project().FGUID, Project().FStartupBehavior, Project().FUseTrayIcon});
    FDispatcher = std::make_unique<TMessageDispatcher>(*this);
    FUserDialogs = std::make_unique<TUserDialogs>(this);
    const auto userFolder = [](QStandardPaths::StandardLocation location) {
        return QStandardPaths::writableLocation(location).toStdString();
    };
    TDirectoryFolders folders{userFolder(QStandardPaths::DesktopLocation), FValues.appFolder, FValues.appDataFolder,
                              userFolder(QStandardPaths::DocumentsLocation), FValues.tempFolder};
    FAppApi = std::make_unique<TAppApi>(*this, FArguments);
    FFilesApi = std::make_unique<TFilesApi>(*this, FValues.appFolder, *FStore);
    FDirectoryApi = std::make_unique<TDirectoryApi>(*this, std::move(folders));
    FVariablesApi = std::make_unique<TVariablesApi>(*this, FValues.appFolder);
    FDownloadApi = std::make_unique<TDownloadApi>(*this, *this, *FUserDialogs, FValues.appFolder);

    FWindowPort = std::make_unique<TMainWindowPort>(*this);
    FBrowserPort = std::make_unique<TBrowserPort>(
        [this]() -> QWebEngineView* { return FBrowser ? FBrowser->View() : nullptr; }, [this] { return FDefaultURL; });
    FNotifier = std::make_unique<TDesktopNotifier>();
    FDesktopLauncher = std::make_unique<TXdgDesktopLauncher>();
    FShellApi = std::make_unique<TShellApi>(*this, *this, *FDesktopLauncher);
    FRegistryApi = std::make_unique<TRegistryApi>(*this, *FRegistry);
    FDialogsApi = std::make_unique<TDialogsApi>(*this, *FUserDialogs);
    FStyles =
        std::make_unique<TStylesPort>(*qApp, [this](const QStringList& arguments) { FRestart.Request(arguments); });
    FStylesApi = std::make_unique<TStylesApi>(*this, *FStyles, *FBrowserPort, FValues.appFolder);
    // The page's own menus: a menu bar, and the tray's menu when the host's is off.
    FPageMenus = std::make_unique<TPageMenus>([this] { return menuBar(); }, *this, *FStore,
                                              [this](QMenu& menu) {
                                                  FPageTrayMenu = &menu;
                                                  if (TrayIcon1 && !UseTrayIcon()) TrayIcon1->setContextMenu(&menu);
                                              });
    FMenusApi = std::make_unique<TMenusApi>(*this, *FPageMenus, UseTrayIcon());
    FWindowApi = std::make_unique<TWindowApi>(*this, *FWindowPort);
    FBrowserApi = std::make_unique<TBrowserApi>(*this, *FBrowserPort);
    FSystemApi = std::make_unique<TSystemApi>(*this, *FNotifier, Project().FAppTitle, [this] { BringTheWindowUp(); });

    FDispatcher->RegisterModule(ApiModule::App, *FAppApi);
    FDispatcher->RegisterModule(ApiModule::Files, *FFilesApi);
    FDispatcher->RegisterModule(ApiModule::Directory, *FDirectoryApi);
    FDispatcher->RegisterModule(ApiModule::Variables, *FVariablesApi);
    FDispatcher->RegisterModule(ApiModule::Downloads, *FDownloadApi);
    FDispatcher->RegisterModule(ApiModule::Window, *FWindowApi);
    FDispatcher->RegisterModule(ApiModule::Browser, *FBrowserApi);
    FDispatcher->RegisterModule(ApiModule::System, *FSystemApi);
    FDispatcher->RegisterModule(ApiModule::Shell, *FShellApi);
    FDispatcher->RegisterModule(ApiModule::Registry, *FRegistryApi);
    FDispatcher->RegisterModule(ApiModule::Dialogs, *FDialogsApi);
    FDispatcher->RegisterModule(ApiModule::Styles, *FStylesApi);
    FDispatcher->RegisterModule(ApiModule::Menus, *FMenusApi);
}

void TfrmMain::ApplyTitle() { setWindowTitle(QString::fromStdString(Project().FWinTitle)); }

void TfrmMain::CreateTempAppFolder() {
    // A folder of that name owned by someone else is neither used nor deleted.
    if (!FValues.tempAppFolder.empty() && !MakePrivateFolder(FValues.tempAppFolder)) {
        DebugOutput::Write("Temporary application folder refused: " + FValues.tempAppFolder);
        FValues.tempAppFolder.clear();
    }
}

void TfrmMain::ApplyStyle() {
    // The chosen style (command line or configuration); a missing style
    // leaves the current one.
    const StyleChoice choice = ChooseStyle(FArguments, Project());
    if (choice.name.empty()) return;
    if (choice.kind == StyleChoice::Kind::File)
        FStyles->ApplyStyleFile(choice.name);
    else
        FStyles->ApplyStyleResource(choice.name);
}

void TfrmMain::CreateAppDataFolder() {
    std::error_code ec;
    if (!FValues.appDataFolder.empty()) fs::create_directories(FValues.appDataFolder, ec);
}

void TfrmMain::CheckRuntime() {
    FStartUpEnded = !CheckWebEngineRuntime([this](const char* id) { return TextById(id); });
}

namespace {

// What the language choice needs from this window: the user's stored
// choice, the dialog (owned by `parent`) and the application's style.
TLanguageChoiceSeams LanguageSeams(TUserSettingsStore* settings, TLocalisation& localisation,
                                   std::function<void()> applyStyle, QWidget* parent) {
    return {.readUserLanguage = [settings] { return settings ? settings->UserLanguage() : std::string(); },
            .writeUserLanguage =
                [settings](const std::string& name) { return settings && settings->SetUserLanguage(name); },
            .askLanguage =
                [&localisation, parent](const std::string& preselected) {
                    return TLanguageDialog::Ask(localisation.LanguageNames(), preselected, parent);
                },
            .applyStyle = std::move(applyStyle)};
}

// "About | Help | ..." for the debug channel: what the user reads in a menu.
std::string CaptionList(const QMenu& menu) {
    std::string list;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        list += (list.empty() ? "" : " | ") + action->text().toStdString();
    }
    return list;
}

} // namespace

void TfrmMain::ChooseLanguage() {
    QElapsedTimer clock;
    clock.start();
    FLanguage = std::make_unique<TLocalisation>(BuiltinLanguageResource);
    FQtTranslations = std::make_unique<TQtTranslations>(*qApp);
    const auto applyStyle = [this] {
        const std::string style = ChooseStyle({}, Project()).name;
        if (!style.empty() && FStyles) FStyles->ApplyStyleResource(style);
    };
    const std::optional<std::string> language =
        ChooseStartLanguage(*FLanguage, {Project().FAllLanguages, Project().FTargetLanguage},
                            LanguageSeams(FUserSettings.get(), *FLanguage, applyStyle, nullptr));
    if (!language) {
        TDialogs::ShowMessage(QStringLiteral("Failed to Load Resource Language!"), this);
        return;
    }
    FQtTranslations->Apply(*language);
    if (DebugOutput::Enabled())
        DebugOutput::Write("Language chosen in " + std::to_string(clock.nsecsElapsed() / 1000) + " us");
}

void TfrmMain::LocaliseCaptions() {
    if (!FMenus || !FLanguage) return;
    QElapsedTimer clock;
    clock.start();
    FMenus->ApplyTexts([this](std::string_view id, const QString&) { return TextById(id); });
    if (!DebugOutput::Enabled()) return;
    DebugOutput::Write("Captions applied in " + std::to_string(clock.nsecsElapsed() / 1000) + " us");
    DebugOutput::Write("Browse menu captions: " + CaptionList(FMenus->BrowseMenu()));
    DebugOutput::Write("Tray menu captions: " + CaptionList(FMenus->TrayMenu()));
}

void TfrmMain::LanguageMenuClick() {
    if (!FLanguage) return;
    const std::optional<std::string> language =
        ChangeLanguage(*FLanguage, Project().FTargetLanguage, LanguageSeams(FUserSettings.get(), *FLanguage, {}, this));
    if (!language) return;
    if (FQtTranslations) FQtTranslations->Apply(*language);
    LocaliseCaptions();
}

QString TfrmMain::TextById(std::string_view id) const {
    return FLanguage ? QString::fromStdString(FLanguage->TextById(id)) : QString();
}

void TfrmMain::StartLoader() {
    // The engine took its switches (and the browser data folder comes with
    // the profile) before the application object existed; see the entry point.
    FLoaderStarted = true;
}

void TfrmMain::WriteLoaderDebugLines() {
    DebugOutput::Write("webViewPath=" + FValues.tempAppFolder);
    DebugOutput::Write("param0=" + FValues.executable.string());
}

void TfrmMain::ChooseStartAddress() { FDefaultURL = QString::fromStdString(StartUrl(FArguments, Project())); }

void TfrmMain::LoadPackagedFiles() {
    // The archive, then the external files, load on a worker while the engine
    // starts; every read of the store waits for them. What the load has to
    // say is told here on the main thread, in its order: its lines, its
    // messages, and an error through the same dialog as a failed step.
    TMemoryFileStore::LoadHooks hooks;
    hooks.showError = [this](const std::string& m) { TDialogs::ShowMessage(QString::fromUtf8(m), this); };
    hooks.postToOwner = [this](std::function<void()> tell) {
        QMetaObject::invokeMethod(this, std::move(tell), Qt::QueuedConnection);
    };
    FStore->StartLoading(FValues.executable, FValues.appFolder, std::move(hooks));
}

void TfrmMain::ResetFlags() { FExitRequested = false; }

void TfrmMain::BuildPresetTrayMenu() {
    const TProjectItem& project = Project();
    TChromeActions actions;
    actions.bringUp = [this] { BringTheWindowUp(); };
    actions.setUsePopOut = [this](bool on) { SetUsePopOut(on); };
    actions.setEdge = [this](TEdgePosition edge) {
        FEdgePosition = edge;
        if (FUserSettings) FUserSettings->SetEdge(edge);
    };
    actions.setMinToTray = [this](bool on) {
        if (FUserSettings) FUserSettings->SetMinToTray(on);
    };
    actions.setAutoRun = [this](bool on) { return FUserSettings && FUserSettings->SetAutoRunAtStartup(on); };
    actions.setStartMin = [this](bool on) {
        if (FUserSettings) FUserSettings->SetStartMin(on);
    };
    actions.setStartMax = [this](bool on) {
        if (FUserSettings) FUserSettings->SetStartMax(on);
    };
    actions.about = [this] { ShowAbout(); };
    actions.language = [this] { LanguageMenuClick(); };
    actions.developerConsole = [this] {
        if (FBrowser) FBrowser->OpenDevToolsWindow();
    };
    actions.help = [this] { Help(); };
    actions.exit = [this] { CloseApplication(); };
    actions.edit = [this](TEditingCommand command) { EditCommand(command); };
    actions.home = [this] {
        if (FBrowserPort) FBrowserPort->Home();
    };
    actions.back = [this] {
        if (FBrowserPort && FBrowserPort->CanGoBack()) FBrowserPort->Back();
    };
    actions.forward = [this] {
        if (FBrowserPort && FBrowserPort->CanGoForward()) FBrowserPort->Forward();
    };
    actions.screenshot = [this] { TakeScreenshot(); };
    actions.minimizeToTray = [this] { MinimizeApplication(); };
    FMenus = new TChromeMenus({.aboutHidden = IsTrue(project.FDisableAboutFrm),
                               .allLanguages = IsTrue(project.FAllLanguages),
                               .developer = IsTrue(project.FDeveloper)},
                              std::move(actions), this);
    // The browse menu's two shortcuts that the page's editing keys do not
    // already cover work with the menu closed too, as the form's own keys.
    auto* screenshot = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
    connect(screenshot, &QShortcut::activated, this, [this] { TakeScreenshot(); });
    auto* print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(print, &QShortcut::activated, this, [this] { PrintPage(); });
}

QSystemTrayIcon& TfrmMain::Tray() {
    if (TrayIcon1) return *TrayIcon1;
    // Made on first use: making one asks the desktop for its tray, which
    // takes long enough to hold up the page's start.
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    // The hint. No balloon: nothing ever asks for one, and the window's
    // system menu belongs to the desktop here.
    TrayIcon1->setToolTip(QString::fromStdString(Project().FWinTitle));
    // The host's tray menu when the configuration shows the tray icon, else
    // the page's own, once it has built one.
    if (UseTrayIcon() && FMenus)
        TrayIcon1->setContextMenu(&FMenus->TrayMenu());
    else if (FPageTrayMenu)
        TrayIcon1->setContextMenu(FPageTrayMenu);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) BringTheWindowUp();
    });
    return *TrayIcon1;
}

void TfrmMain::CreateDropShadow() {
    // Behind the browser panel, in the margin around it; shown when the
    // configuration asks for it.
    FShadow = new TShadowBox(this);
    FShadow->SetTarget(WebPanel);
    ApplyShadowConfig(*FShadow, ShadowConfigOf(Project()));
    // Blurring the shadow's picture takes tens of milliseconds on the UI
    // thread, which the start of the page needs: the window is transparent
    // until it is revealed, so the shadow waits for that.
    FShadowWanted = FShadow->ShadowVisible();
    FShadow->SetShadowVisible(false);
}

void TfrmMain::RevealShadow() {
    if (FShadow && FShadowWanted) FShadow->SetShadowVisible(true);
}

void TfrmMain::ApplyWindowStyle() {
    const TProjectItem& project = Project();
    Qt::WindowFlags flags = windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    if (IsTrue(project.FWinStayOnTop)) flags |= Qt::WindowStaysOnTopHint;
    if (IsFalse(project.FWinShowMinBtn)) flags &= ~Qt::WindowMinimizeButtonHint;
    if (IsFalse(project.FWinShowMaxBtn)) flags &= ~Qt::WindowMaximizeButtonHint;
    if (IsTrue(project.FWinFrameless)) {
        // No caption and no caption buttons; without a sizing frame, no
        // frame at all. The drag panel moves such a window.
        flags &= ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        if (IsFalse(project.FWinResizable)) flags |= Qt::FramelessWindowHint;
        DragPanel = new TDragPanel(*this);
    }
    setWindowFlags(flags);
    if (IsTrue(project.FWinFullScreen)) setWindowState(windowState() | Qt::WindowMaximized);
}

bool TfrmMain::UseTrayIcon() const { return IsTrue(Project().FUseTrayIcon); }

void TfrmMain::LoadUserSettings() {
    FUserSettings->Load();
    FSettingsLoaded = true;
    const TUserSettings& settings = FUserSettings->Settings();
    FMenus->ShowSettings(settings, FUserSettings->RunAtStartupEntry());
    FEdgePosition = settings.edge;
    if (settings.usePopOut) FMouseTimer.start();
    // The pop-out edge, the tray options and the run entry's menu state are
    // applied by the tray menu, which reads them from the store.
    if (FUserSettings->Settings().startMax) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::RestoreWindowPlacement() {
    // The size for now; the position once the window is mapped (PlaceWindow).
    const int margin = ParseInt(Project().FAppMargin, 30);
    resize(ParseInt(Project().FWinWidth, 900) + 2 * margin, ParseInt(Project().FWinHeight, 500) + 2 * margin);
}

void TfrmMain::PlaceWindow() {
    const TProjectItem& project = Project();
    TPlacementInput input;
    input.config = {project.FWinFullScreen, project.FWinResizable, project.FSaveUserWinPos, project.FCenterWin,
                    project.FWinWidth,      project.FWinHeight,    project.FAppMargin};
    input.stored = FUserSettings->StoredBounds();
    // Sizes are the client area's and positions the frame's, as Qt's resize
    // and move take them: the desktop's frame, which is known only some time
    // after the window is mapped, never enters the stored values, so a
    // window cannot grow by its frame from one run to the next.
    input.current = {pos().x(), pos().y(), width(), height()};
    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        input.screens.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    const TPlacement placement = tessaloom::PlaceWindow(input);
    const TRect& b = placement.bounds;
    resize(b.width, b.height);
    if (placement.mode != TPlacementMode::WindowManager) move(b.left, b.top);
    // A window that is not resizable keeps the size it was given.
    if (IsFalse(project.FWinResizable)) setFixedSize(size());
}

void TfrmMain::SaveUserSettings() {
    // Settings never loaded (creation ended early) are not written over the
    // user's stored ones.
    if (!FUserSettings || !FSettingsLoaded) return;
    std::optional<TFormPosition> bounds;
    if (!isMaximized()) bounds = TFormPosition{pos().x(), pos().y(), width(), height()};
    if (!FUserSettings->Save(bounds)) DebugOutput::Write("User settings could not be saved");
}

void TfrmMain::StartBusyIndicator() {
    CenterProgressBar();
    ProgressBar1->show();
    Timer2.start();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Placed at the first show only: a restore from the taskbar or the tray
    // keeps the window where the user left it.
    if (!FPlaced && FUserSettings) {
        FPlaced = true;
        if (!isMaximized()) PlaceWindow();
    }
    if (!FBrowser && !Timer1.isActive()) {
        if (FLoaderStarted) {
            CreateBrowser();
        } else {
            FStartTick.start();
            Timer1.start();
        }
    }
    // The window is revealed once: shown again from the tray it is opaque.
    if (!FRevealStarted) {
        FRevealStarted = true;
        startTimer.start(kRevealDelay);
    }
}

void TfrmMain::CreateBrowser() {
    BrowserSettings settings;
    settings.browserDataFolder = QString::fromStdString(FValues.browserDataFolder);
    settings.zoomFactor = ZoomFactor(Project().FZoomFactor);
    settings.statusBar = IsTrue(Project().FUseStatusBar);
    settings.userAgent = QString::fromStdString(Project().FUserAgent);
    settings.appOrigins = TAppOrigins({QString::fromStdString(Project().FHomePage), FDefaultURL});
    settings.serverSecret = QByteArray::fromStdString(FServer.Secret());
    // The browser's event rules, and what this window does for them.
    settings.eventRules = BrowserEventRulesFrom(Project());
    TBrowserEventHandlers& events = settings.eventHandlers;
    events.showBrowseMenu = [this](QPoint at) {
        if (FMenus) FMenus->BrowseMenu().popup(at);
    };
    events.showHelp = [this] { Help(); };
    events.textById = [this](const QString& id) { return TextById(id.toStdString()); };
    events.exitRequested = [this] { CloseApplication(); };
    events.showDragPanel = [this] {
        if (DragPanel) DragPanel->Activate();
    };
    events.hideDragPanel = [this] {
        if (DragPanel && DragPanel->isVisible()) DragPanel->Deactivate();
    };
    events.openInDefaultBrowser = [this](const QString& address) { OpenUrlNewWindow(address.toStdString()); };
    events.openThroughShell = [this](const QString& address) { OpenWithDefaultBrowser(address.toStdString()); };
    events.openChildWindow = [this](QWebEngineNewWindowRequest& request, const QString& caption) {
        FBrowser->OpenChildWindow(request, caption, *this);
    };
    settings.pageApiScript = QString::fromStdString(TWebAPIGenerator::GenerateWebAPIJavaScript());
    if (!Project().FJavaScript.empty())
        settings.documentCreationScript = QString::fromStdString(Project().FJavaScript + "\r\n");
    const std::string showAbout =
        "function showAbout() { window.chrome.webview.postMessage(\"UserMain.DisplayAbout\");}";
    settings.domLoadedScript =
        Project().FJavaScript2.empty() ? Lines({showAbout}) : Lines({Project().FJavaScript2, showAbout});
    const std::string bodyEnd = "// Code injected before virtual </body> tag";
    settings.completedScript =
        Project().FJavaScript3.empty() ? Lines({bodyEnd}) : Lines({Project().FJavaScript3, bodyEnd});

    std::vector<std::string> origins;
    for (const QString& origin : settings.appOrigins.Origins()) origins.push_back(origin.toStdString());
    FServer.Serve({FStore, FValues.appFolder, std::move(origins)});
    FBrowser = std::make_unique<TBrowserHost>(std::move(settings), WebPanel);
    WebPanel->layout()->addWidget(FBrowser->View());
    ProgressBar1->raise();
    connect(FBrowser.get(), &TBrowserHost::webMessageReceived, this, &TfrmMain::OnWebMessage);
    connect(FBrowser->View(), &QWebEngineView::printRequested, this, &TfrmMain::PrintPage);
    connect(FBrowser->View(), &QWebEngineView::printFinished, this, [this](bool success) {
        DebugOutput::Write(success ? "Page printed" : "Page not printed");
        FPrinter.reset();
    });
    connect(FBrowser.get(), &TBrowserHost::documentTitleChanged, this, &TfrmMain::OnTitleChanged);
    connect(FBrowser.get(), &TBrowserHost::navigationCompleted, this, &TfrmMain::OnNavigationCompleted);
    connect(FBrowser.get(), &TBrowserHost::rendererFailed, this, [this] {
        TDialogs::ShowMessage(QStringLiteral("The page stopped working twice and was not loaded again."), this);
    });
    if (IsTrue(Project().FUseStatusBar))
        connect(FBrowser.get(), &TBrowserHost::statusTextChanged, this,
                [this](const QString& text) { statusBar()->showMessage(text); });
    FBrowser->Navigate(FDefaultURL);
}

void TfrmMain::Timer1Timer() {
    if (FLoaderStarted) return CreateBrowser();
    if (FStartTick.elapsed() <= kRetryLimit) return Timer1.start();
    ProgressBar1->hide();
    Timer2.stop();
    TDialogs::ShowMessage(QStringLiteral("WebView2 failed to start. The browser engine could not be initialized."),
                          this);
}

void TfrmMain::Timer2Timer() { ProgressBar1->setValue(ProgressBar1->value() >= 100 ? 0 : ProgressBar1->value() + 1); }

void TfrmMain::startTimerTimer() {
    if (!FFadeClock.isValid()) {
        // The delay after the first show is over: the background picture,
        // which makes the window opaque at once, or the fade-in.
        startTimer.stop();
        RevealShadow();
        // The tray icon the configuration shows comes with the window.
        if (UseTrayIcon()) Tray().show();
        if (ShowBackgroundImage()) {
            SetOpacity(1.0);
            ApplyMargins();
            DebugOutput::Write("Window shown with its background");
            return;
        }
        // The margins go on at the start of the fade even when the first
        // step comes late on a loaded machine.
        ApplyMargins();
        FFadeClock.start();
        startTimer.start(kFadeInterval);
    }
    const qint64 elapsed = FFadeClock.elapsed();
    if (elapsed < kMarginPhase) ApplyMargins();
    if (elapsed < kFadeDuration) {
        const double t = static_cast<double>(elapsed) / kFadeDuration;
        SetOpacity(std::floor(t * t * t * 255) / 255);
        return;
    }
    SetOpacity(1.0);
    startTimer.stop();
    DebugOutput::Write("Window faded in");
}

bool TfrmMain::ShowBackgroundImage() {
    const std::string& configured = Project().FBackgroundImg;
    if (configured.empty() || !FStore) return false;
    try {
        const std::string name = StoredPictureName("appback-", configured);
        const std::optional<Bytes> stream = FStore->GetMemoryFileStream(name);
        if (!stream) return false;
        BackgroundImage = CreateBackgroundImage(stream, *this, WebPanel, fs::path(name).extension().string());
        if (!BackgroundImage) return false;
        // At the very back: the shadow lies between it and the browser panel.
        BackgroundImage->lower();
        return true;
    } catch (const std::exception& e) {
        DebugOutput::Write(std::string("Background image not shown: ") + e.what());
        return false;
    }
}

void TfrmMain::SetOpacity(double opacity) {
    setWindowOpacity(opacity);
    // The new opacity reaches the window system with the next paint of the
    // window itself; the browser covering it paints apart.
    update();
}

void TfrmMain::ApplyMargins() {
    const int margin = ParseInt(Project().FAppMargin, 30);
    centralWidget()->layout()->setContentsMargins(margin, margin, margin, margin);
}

void TfrmMain::OnWebMessage(const QString& message) {
    FDispatcher->WVBrowser1WebMessageReceived(message.toStdString());
}

void TfrmMain::OnTitleChanged(const QString& title) {
    if (Project().FTitleType == "1")
        setWindowTitle(title);
    else if (Project().FTitleType == "2")
        setWindowTitle(QString::fromStdString(Project().FWinTitle) + " : " + title);
}

void TfrmMain::OnNavigationCompleted() { ProgressBar1->hide(); }

void TfrmMain::CenterProgressBar() {
    const QRect area = rect();
    ProgressBar1->move(area.center() - QPoint(ProgressBar1->width() / 2, ProgressBar1->height() / 2));
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    CenterProgressBar();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The window's close button closes for good only when the configuration
    // says so; otherwise a close without the exit request hides the window
    // in the tray.
    if (event->spontaneous() && IsFalse(Project().FMinToTrayOnClose)) FExitRequested = true;
    if (!FExitRequested) {
        event->ignore();
        hide();
        Tray().show();
        DebugOutput::Write("Window closed to the tray");
        return;
    }
    Timer1.stop();
    Timer2.stop();
    startTimer.stop();
    SaveUserSettings();
    RemoveOwnFolder(FValues.tempAppFolder);
    // The engine writes into its folders until it has shut down, which is
    // after the application object is gone: the entry point deletes them then.
    FFolderToRemoveAtExit = BrowserFolderToRemoveAtExit(FValues, Project(), kBrowserCacheFolder);
    event->accept();
    // The program ends with this window, also when it was hidden in the tray
    // or never shown (started minimised): Qt quits only when the last
    // visible window closes.
    QCoreApplication::quit();
}

void TfrmMain::ExecuteScript(std::string script) {
    if (FBrowser) FBrowser->ExecuteScript(std::move(script));
}

void TfrmMain::ShowAbout() {
    // A text the language tables lack shows in English rather than not at all.
    const TTextById text = [this](std::string_view id, const QString& english) {
        const QString localised = TextById(id);
        return localised.isEmpty() ? english : localised;
    };
    TfrmAbout about(Project(), FStore.get(), text, ExecutableBuildTime(FValues.executable), this);
    about.ShowModal();
}

void TfrmMain::CloseApplication() {
    FExitRequested = true;
    close();
}

void TfrmMain::OpenWithDefaultBrowser(const std::string& url) { TDialogs::OpenExternal(QString::fromStdString(url)); }

void TfrmMain::OpenUrlNewWindow(const std::string& url) { TDialogs::OpenExternal(QString::fromStdString(url)); }

void TfrmMain::ShowTrayIcon() {
    // The tray icon arrives with the window chrome.
}

void TfrmMain::BringTheWindowUp() {
    if (!isVisible()) {
        // The tray icon stays when the configuration shows it anyway: its
        // menu is the way to the user's choices.
        if (TrayIcon1 && !UseTrayIcon()) TrayIcon1->hide();
        show();
        if (FUserSettings && FUserSettings->Settings().usePopOut) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                const TPoint at = PopOutPosition(FEdgePosition, {area.x(), area.y(), area.width(), area.height()},
                                                 frameGeometry().width(), frameGeometry().height());
                move(at.x, at.y);
            }
        }
        setWindowState(FLastMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
    }
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void TfrmMain::ShowAtStart() {
    if (FSettingsLoaded && FUserSettings->Settings().startMin && FUserSettings->TrayOptionsRead()) {
        DebugOutput::Write("Started minimised to the tray");
        Tray().show();
        return;
    }
    show();
}

void TfrmMain::MinimizeApplication() {
    // The window's own minimise; the change of state hides it to the tray
    // when the rules say so.
    showMinimized();
}

void TfrmMain::MinimizeToTrayStep() {
    if (!UseTrayIcon() || !FUserSettings || !FUserSettings->Settings().minToTray) return;
    setWindowState(windowState() | Qt::WindowMinimized);
    Tray().show();
    hide();
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (isMinimized()) {
        // After the state change has been handled: hiding inside it confuses
        // some window managers.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) MinimizeToTrayStep();
        });
    } else {
        FLastMaximized = isMaximized();
    }
}

void TfrmMain::SetUsePopOut(bool on) {
    if (FUserSettings) FUserSettings->SetUsePopOut(on);
    if (on) {
        FMouseTimer.start();
    } else {
        FMouseTimer.stop();
    }
}

void TfrmMain::PopOutTick() {
    FMouseTimer.stop();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        const QPoint pointer = QCursor::pos();
        const TPopOutResult result = CheckPopOut({{pointer.x(), pointer.y()},
                                                  {area.x(), area.y(), area.width(), area.height()},
                                                  static_cast<int>(QGuiApplication::screens().size()),
                                                  FEdgePosition,
                                                  {frame.x(), frame.y(), frame.width(), frame.height()},
                                                  FMouseInForm});
        if (!result.debugLine.empty()) DebugOutput::Write(std::string(result.debugLine));
        FMouseInForm = result.mouseInForm;
        if (result.action == TPopOutAction::BringUp) BringTheWindowUp();
        if (result.action == TPopOutAction::MinimizeToTray) MinimizeToTrayStep();
    }
    if (FUserSettings && FUserSettings->Settings().usePopOut) FMouseTimer.start();
}

void TfrmMain::Help() {
    const std::string& website = Project().FWebsite;
    if (website.empty()) return;
    switch (ParseInt(Project().FPopupAction, 4)) {
        case 1:
            return;
        case 2:
            BringTheWindowUp();
            if (FBrowser) {
                FBrowser->View()->setFocus();
                FBrowser->Navigate(QString::fromStdString(website));
            }
            return;
        case 3:
            OpenUrlNewWindow(website);
            return;
        default:
            OpenWithDefaultBrowser(website);
    }
}

void TfrmMain::TakeScreenshot() {
    if (!FBrowser || !FUserDialogs) return;
    std::optional<std::string> chosen =
        FUserDialogs->ChooseFileToSave("Save Screenshot", "", "PNG files (*.png)|*.png", true);
    if (!chosen || chosen->empty()) return;
    if (fs::path(*chosen).extension().empty()) *chosen += ".png";
    // The visible page, as the window shows it.
    if (!FBrowser->View()->grab().save(QString::fromStdString(*chosen), "PNG"))
        DebugOutput::Write("Screenshot not written: " + *chosen);
    else
        DebugOutput::Write("Screenshot written: " + *chosen);
}

void TfrmMain::PrintPage() {
    if (!FBrowser || FPrinter) return; // one print at a time
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QString title = QStringLiteral("Print");
    if (const auto answer = TDialogs::AutomatedAnswer(title, QString())) {
        // Automated runs print to the PDF file they name.
        if (answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0 ||
            answer->compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0)
            return;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(*answer);
    } else {
        QPrintDialog dialog(printer.get(), this);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    // The printer must live until the engine has finished with it.
    FPrinter = std::move(printer);
    FBrowser->View()->print(FPrinter.get());
}

void TfrmMain::EditCommand(TEditingCommand command) {
    if (!FBrowser) return;
    QWebEngineView* view = FBrowser->View();
    view->setFocus();
    switch (command) {
        case TEditingCommand::Cut:
            return view->page()->triggerAction(QWebEnginePage::Cut);
        case TEditingCommand::Copy:
            return view->page()->triggerAction(QWebEnginePage::Copy);
        case TEditingCommand::Paste:
            return view->page()->triggerAction(QWebEnginePage::Paste);
        case TEditingCommand::Undo:
            return view->page()->triggerAction(QWebEnginePage::Undo);
        case TEditingCommand::Redo:
            return view->page()->triggerAction(QWebEnginePage::Redo);
        case TEditingCommand::Print:
            return PrintPage();
    }
}

void TfrmMain::ShowDeveloperLog() {
    if constexpr (!DeveloperLog::kEnabled) return;
    debugMessagesMem = new TDebugPane(this);
    auto* dock = new QDockWidget(this);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(debugMessagesMem);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    debugMessagesMem->show();
    // Lines come from any thread; the pane takes them in its own.
    DeveloperLog::SetSink([this, pane = QPointer<TDebugPane>(debugMessagesMem)](const std::string& line) {
        PostToMainThread([pane, text = QString::fromStdString(line)] {
            if (pane) pane->AppendLine(text);
        });
    });
    DeveloperLog::Append("[SETUP] Created ImageCollection and TVirtualImageList at runtime");
    const auto& binaries = FStore->BinaryFiles().Entries();
    DeveloperLog::Append("=== VFS Binary Files (" + std::to_string(binaries.size()) + " files) ===");
    for (std::size_t i = 0; i < binaries.size(); ++i)
        DeveloperLog::Append("[" + std::to_string(i) + "] " + binaries[i].name);
    DeveloperLog::Append("=== Menu Setup ===");
    DeveloperLog::Append("FImageCollection ready: 0 images");
}

void TfrmMain::PostToMainThread(std::function<void()> task) {
    // Queued to this window, a task still waiting when it is destroyed is dropped.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

} // namespace tessaloom
