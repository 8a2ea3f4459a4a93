#include "browser/BrowserHost.h"

#include "bridge/ScriptReply.h"
#include "browser/ChildForm.h"
#include "browser/UrlPrompt.h"
#include "browser/WebEngine.h"
#include "common/DebugOutput.h"
#include "common/DeveloperLog.h"
#include "common/HostError.h"
#include "shell/Dialogs.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <string>

// The host's resources live in a static library: make sure the linker keeps them.
static void InitHostResources() { Q_INIT_RESOURCE(host); }

namespace tessaloom {
namespace {

QString ResourceText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QWebEngineScript MainFrameScript(const QString& name, QWebEngineScript::InjectionPoint point, const QString& source,
                                 quint32 world = QWebEngineScript::MainWorld) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(point);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

// The origins as a script array literal.
QString OriginsLiteral(const TAppOrigins& origins) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(origins.Origins())).toJson(QJsonDocument::Compact));
}

void Write(const QString& line) { DebugOutput::Write(line.toStdString()); }

// The file a download is saved to: nothing when the user cancels. Automated
// runs answer with the path, "ok" for the proposed name, or "cancel".
std::optional<QString> AskDownloadPath(const QString& folder, const QString& proposed, QWidget* parent) {
    const QString title = QStringLiteral("Save File As");
    const QString proposedPath = QDir(folder).filePath(proposed);
    if (const auto answer = TDialogs::AutomatedAnswer(title, proposed)) {
        if (answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0) return std::nullopt;
        if (answer->compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) return proposedPath;
        return *answer;
    }
    const QString path = QFileDialog::getSaveFileName(parent, title, proposedPath);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString DownloadPath(const QWebEngineDownloadRequest& download) {
    return QDir(download.downloadDirectory()).filePath(download.downloadFileName());
}

// A renderer that ends again within this time is not restarted once more.
constexpr qint64 kRendererRestartWindow = 30000;

// Replies from this length on go to the page as data: the page then hands the
// texts to the callback as they are instead of compiling a script the size of
// a file. Shorter ones stay scripts, which cost the page nothing worth saving.
constexpr std::size_t kDataReplyLength = 64 * 1024;
// The longest text piece of one channel message, in UTF-8 bytes. Every
// message is copied a few times on each side of the channel, so pieces keep
// those copies small next to the text itself; much smaller pieces cost more
// in the page's process than they save (bench_replies).
constexpr std::size_t kReplyPartLength = 256 * 1024;

} // namespace

void TWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) {
    if (DebugOutput::Enabled()) DebugOutput::Write(("Console: " + message).toStdString());
}

TBrowserHost::TBrowserHost(BrowserSettings settings, QWidget* viewParent) : FSettings(std::move(settings)) {
    InitHostResources();
    // Without a browser data folder of its own (a refused application id)
    // the page keeps nothing on disk.
    if (FSettings.browserDataFolder.isEmpty()) {
        FProfile = std::make_unique<QWebEngineProfile>();
    } else {
        FProfile = std::make_unique<QWebEngineProfile>(QStringLiteral("Tessaloom"));
        FProfile->setPersistentStoragePath(FSettings.browserDataFolder);
        FProfile->setCachePath(FSettings.browserDataFolder + "/" + kBrowserCacheFolder);
    }
    FProfile->setUrlRequestInterceptor(
        new TUrlInterceptor(FSettings.appOrigins, FSettings.serverSecret, FProfile.get()));

    FPage = std::make_unique<TWebPage>(FProfile.get());
    // The engine has read its switches by now.
    RestoreInheritedEngineSwitches();
    FBridge = new TPageBridge([this](const QString& origin, const QString& message,
                                     bool inlineReplies) { return OnPageMessage(origin, message, inlineReplies); },
                              this);
    FChannel = new QWebChannel(this);
    FChannel->registerObject(QStringLiteral("tessaloomBridge"), FBridge);
    // The channel lives in a script world of its own: no page global can
    // break it, and the page sees only what the host gives it.
    FPage->setWebChannel(FChannel, QWebEngineScript::ApplicationWorld);
    InstallScripts();

    FView = std::make_unique<TWebView>([this](QContextMenuEvent& event) { OnContextMenu(event); }, viewParent);
    // The engine draws the page in a child widget of the view, made anew with
    // each renderer: the view's filter hands every such child the key filter.
    FView->installEventFilter(this);
    FView->setPage(FPage.get());
    for (QWidget* child : FView->findChildren<QWidget*>()) child->installEventFilter(this);
    FView->setZoomFactor(FSettings.zoomFactor);

    connect(FPage.get(), &QWebEnginePage::titleChanged, this, &TBrowserHost::documentTitleChanged);
    connect(FPage.get(), &QWebEnginePage::loadFinished, this, &TBrowserHost::OnLoadFinished);
    connect(FPage.get(), &QWebEnginePage::renderProcessTerminated, this, &TBrowserHost::OnRenderProcessTerminated);
    if (FSettings.statusBar) connect(FPage.get(), &QWebEnginePage::linkHovered, this, &TBrowserHost::statusTextChanged);
    connect(FPage.get(), &QWebEnginePage::newWindowRequested, this, &TBrowserHost::OnNewWindowRequested);
    connect(FProfile.get(), &QWebEngineProfile::downloadRequested, this, &TBrowserHost::OnDownloadRequested);
    if constexpr (DeveloperLog::kEnabled) LogPageLoading();
}

TBrowserHost::~TBrowserHost() {
    // Their pages live on this profile: they must not outlive it.
    for (const QPointer<TChildForm>& child : FChildren) delete child.data();
}

void TBrowserHost::OpenChildWindow(QWebEngineNewWindowRequest& request, const QString& caption, QWidget& owner) {
    std::erase_if(FChildren, [](const QPointer<TChildForm>& child) { return child.isNull(); });
    if (TChildForm* child = TChildForm::Open(request, caption, *FProfile, owner, FSettings.eventRules))
        FChildren.emplace_back(child);
}

void TBrowserHost::InstallScripts() {
    const QString origins = OriginsLiteral(FSettings.appOrigins);
    const QString bridge = ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + "\n" +
                           ResourceText(QStringLiteral(":/tessaloom/bridge_world.js")) + "\nTessaloomBridge();\n";
    // Each document checks its own origin as it is created, before any of its scripts ran.
    const QString pageApi = "if (" + origins + ".indexOf(window.location.origin) >= 0) {\n" +
                            ResourceText(QStringLiteral(":/tessaloom/webview_shim.js")) + "\n" +
                            FSettings.pageApiScript + "}\n";
    FPage->scripts().insert(MainFrameScript(QStringLiteral("bridge"), QWebEngineScript::DocumentCreation, bridge,
                                            QWebEngineScript::ApplicationWorld));
    FPage->scripts().insert(MainFrameScript(QStringLiteral("web-api"), QWebEngineScript::DocumentCreation, pageApi));
    FPage->scripts().insert(MainFrameScript(QStringLiteral("javascript"), QWebEngineScript::DocumentCreation,
                                            FSettings.documentCreationScript));
    FPage->scripts().insert(
        MainFrameScript(QStringLiteral("dom-loaded"), QWebEngineScript::DocumentReady, FSettings.domLoadedScript));
}

bool TBrowserHost::ShowsAppDocument(const char* refused) const {
    if (FSettings.appOrigins.Contains(FPage->url())) return true;
    DebugOutput::Write(std::string("Refused ") + refused + " for " + TAppOrigins::OriginOf(FPage->url()).toStdString());
    return false;
}

QVariantList TBrowserHost::OnPageMessage(const QString& origin, const QString& message, bool inlineReplies) {
    if (!FSettings.appOrigins.ContainsOrigin(origin)) {
        DebugOutput::Write("Refused page message from " + origin.toStdString());
        return {};
    }
    if (!ShowsAppDocument("page message")) return {};
    if (!inlineReplies) {
        emit webMessageReceived(message);
        return {};
    }
    // Handlers answer while they run: their scripts are collected and go back
    // with the call, the quickest way back to the page.
    FInlineReplies.emplace_back();
    const struct Pop {
        std::vector<std::vector<std::string>>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{FInlineReplies};
    emit webMessageReceived(message);
    QVariantList replies;
    for (std::string& script : FInlineReplies.back()) replies.append(ReplyToSend(std::move(script)));
    return replies;
}

QVariant TBrowserHost::ReplyToSend(std::string script) {
    if (script.size() < kDataReplyLength) return QString::fromStdString(script);
    const std::optional<TReplyCall> call = ReadReplyCall(script);
    if (!call) return QString::fromStdString(script);
    // Texts are decoded where they stand in the script, which is this
    // reply's alone by now, and reach UTF-16 one piece at a time: nothing of
    // the reply's size is copied.
    char* bytes = script.data();
    const auto piece = [bytes](std::size_t begin, std::size_t length) {
        return QString::fromUtf8(bytes + begin, static_cast<qsizetype>(length));
    };
    QVariantList record{piece(call->callbackBegin, call->callbackEnd - call->callbackBegin)};
    for (const TReplyArgument& argument : call->arguments) {
        const std::size_t length = argument.end - argument.begin;
        if (!argument.text) {
            record.append(QVariant(QVariantList{QStringLiteral("j"), piece(argument.begin, length)}));
            continue;
        }
        const std::size_t decoded =
            DecodeStringLiteral(std::string_view(bytes + argument.begin, length), bytes + argument.begin);
        if (decoded <= kReplyPartLength) {
            record.append(QVariant(QVariantList{QStringLiteral("t"), piece(argument.begin, decoded)}));
            continue;
        }
        int parts = 0;
        for (std::size_t at = 0; at < decoded; ++parts) {
            std::size_t size = std::min(kReplyPartLength, decoded - at);
            // Pieces end on a character's boundary: alone, neither half of one survives the channel.
            while (at + size < decoded &&
                   (static_cast<unsigned char>(bytes[argument.begin + at + size]) & 0xC0) == 0x80)
                --size;
            emit FBridge->replyPart(piece(argument.begin + at, size));
            at += size;
        }
        record.append(QVariant(QVariantList{QStringLiteral("p"), parts}));
    }
    return record;
}

void TBrowserHost::Navigate(const QString& address) { FView->load(ToEngineUrl(address)); }

void TBrowserHost::ExecuteScript(std::string script) {
    if (!ShowsAppDocument("reply script")) return;
    if (!FInlineReplies.empty())
        FInlineReplies.back().push_back(std::move(script));
    else
        FPage->runJavaScript(QString::fromStdString(script));
}

void TBrowserHost::OnLoadFinished(bool ok) {
    if (FFirstCompletion) {
        FFirstCompletion = false;
        if (!FSettings.userAgent.isEmpty()) FProfile->setHttpUserAgent(FSettings.userAgent);
    }
    // The configured scripts are the author's own and run in every page.
    if (!FSettings.completedScript.trimmed().isEmpty()) FPage->runJavaScript(FSettings.completedScript);
    emit navigationCompleted(ok);
}

QString TBrowserHost::Text(const char* id, const char* english) const {
    const auto& textById = FSettings.eventHandlers.textById;
    const QString text = textById ? textById(QString::fromLatin1(id)) : QString();
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

void TBrowserHost::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
    const QString address = ToPageAddress(request.requestedUrl());
    const TBrowserEventHandlers& handlers = FSettings.eventHandlers;
    switch (NewWindowActionFor(FSettings.eventRules.popupAction)) {
        case NewWindowAction::Block:
            Write("New window blocked: " + address);
            return;
        case NewWindowAction::NavigateMain:
            Write("New window shown in the main browser: " + address);
            FView->load(request.requestedUrl());
            return;
        case NewWindowAction::DefaultBrowserWindow:
            Write("New window opened in the default browser: " + address);
            handlers.openInDefaultBrowser ? handlers.openInDefaultBrowser(address) : TDialogs::OpenExternal(address);
            return;
        case NewWindowAction::Shell:
            Write("New window opened through the shell: " + address);
            handlers.openThroughShell ? handlers.openThroughShell(address) : TDialogs::OpenExternal(address);
            return;
        case NewWindowAction::ChildWindow:
            if (!handlers.openChildWindow) {
                // Not completed, the request opens nothing.
                Write("New window blocked, no child window available: " + address);
                return;
            }
            Write("New window opened in a child window: " + address);
            handlers.openChildWindow(request, FSettings.eventRules.appTitle);
            FPage->triggerAction(QWebEnginePage::Stop);
            return;
    }
}

void TBrowserHost::OnContextMenu(QContextMenuEvent& event) {
    const QWebEngineContextMenuRequest* request = FView->lastContextMenuRequest();
    const bool editable = request && request->isContentEditable();
    switch (ContextMenuActionFor(editable, FSettings.eventRules.contextMenu)) {
        case ContextMenuAction::None:
            Write(QStringLiteral("Context menu: none"));
            return;
        case ContextMenuAction::BrowseMenu:
            Write(QStringLiteral("Context menu: browse menu at %1,%2")
                      .arg(event.globalPos().x())
                      .arg(event.globalPos().y()));
            if (FSettings.eventHandlers.showBrowseMenu) {
                // A menu that cannot be shown leaves the page as it is.
                try {
                    FSettings.eventHandlers.showBrowseMenu(event.globalPos());
                } catch (...) {
                    Write("Browse menu failed: " + QString::fromStdString(CurrentErrorText()));
                }
            }
            return;
        case ContextMenuAction::EngineMenuWithoutInspect:
        case ContextMenuAction::EngineMenu: {
            QMenu* menu = FView->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose, true);
            int removed = 0;
            if (editable) {
                const QList<QAction*> actions = menu->actions();
                for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
                    const QString name = (*it)->text().remove(QLatin1Char('&'));
                    if (*it != FPage->action(QWebEnginePage::InspectElement) &&
                        !name.contains(QLatin1String("Inspect")) && !name.contains(QLatin1String("inspect")))
                        continue;
                    menu->removeAction(*it);
                    ++removed;
                }
            }
            Write(QStringLiteral("Context menu: %1 with %2 entries (%3 inspect entries removed)")
                      .arg(editable ? QStringLiteral("editable field") : QStringLiteral("page"))
                      .arg(menu->actions().size())
                      .arg(removed));
            menu->popup(event.globalPos());
            return;
        }
    }
}

bool TBrowserHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FView.get()) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        }
        return false;
    }
    // Only the page's own widget: the view's menus take their keys themselves.
    if (event->type() != QEvent::KeyPress || watched != FView->focusProxy()) return false;
    return OnKeyPress(*static_cast<QKeyEvent*>(event));
}

bool TBrowserHost::OnKeyPress(const QKeyEvent& event) {
    const TKeyDecision decision = DecideKey(event.key(), event.modifiers(), FSettings.eventRules);
    const TBrowserEventHandlers& handlers = FSettings.eventHandlers;
    if (decision.dragPanel == TKeyDecision::DragPanel::Show) {
        Write(QStringLiteral("Drag panel requested"));
        if (handlers.showDragPanel) handlers.showDragPanel();
    } else if (decision.dragPanel == TKeyDecision::DragPanel::Hide && handlers.hideDragPanel) {
        handlers.hideDragPanel();
    }
    if (decision.developerKey)
        Write((decision.swallow ? "Developer key swallowed: " : "Developer key passed on: ") +
              QKeySequence(event.keyCombination()).toString());
    // What opens a window or closes this one runs after the key's own
    // handling, outside the engine's input event.
    switch (decision.action) {
        case TKeyDecision::Action::None:
            break;
        case TKeyDecision::Action::Help:
            Write(QStringLiteral("Help requested"));
            if (handlers.showHelp) QTimer::singleShot(0, this, [this] { FSettings.eventHandlers.showHelp(); });
            break;
        case TKeyDecision::Action::AskForUrl:
            QTimer::singleShot(0, this, [this] { AskForUrl(); });
            break;
        case TKeyDecision::Action::OpenDevTools:
            QTimer::singleShot(0, this, [this] { OpenDevToolsWindow(); });
            break;
        case TKeyDecision::Action::Exit:
            Write(QStringLiteral("Esc: exit requested"));
            QTimer::singleShot(0, this, [this] {
                if (FSettings.eventHandlers.exitRequested)
                    FSettings.eventHandlers.exitRequested();
                else if (QWidget* window = FView->window())
                    window->close();
            });
            break;
    }
    return decision.swallow;
}

void TBrowserHost::AskForUrl() {
    const auto url =
        TUrlPrompt::Ask(Text("0543", "Enter Website Address"), Text("0544", "Please enter a URL:"), FView->window());
    if (!url) return;
    Write("URL prompt: " + *url);
    Navigate(*url);
}

void TBrowserHost::OnDownloadRequested(QWebEngineDownloadRequest* download) {
    if (FSettings.eventRules.saveAsDownloader) {
        QString proposed = download->downloadFileName();
        if (proposed.isEmpty()) proposed = QStringLiteral("download");
        const auto path = AskDownloadPath(download->downloadDirectory(), proposed, FView->window());
        if (!path) {
            Write("Download cancelled: " + proposed);
            download->cancel();
            return;
        }
        const QFileInfo target(*path);
        download->setDownloadDirectory(target.absolutePath());
        download->setDownloadFileName(target.fileName());
    }
    Write("Download started: " + DownloadPath(*download));
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [download] {
        if (download->state() == QWebEngineDownloadRequest::DownloadCompleted)
            Write("Download completed: " + DownloadPath(*download));
        else
            Write("Download ended: " + DownloadPath(*download) + " (" + download->interruptReasonString() + ")");
    });
    download->accept();
}

void TBrowserHost::OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    DebugOutput::Write("Renderer process ended (status " + std::to_string(static_cast<int>(status)) + ", exit code " +
                       std::to_string(exitCode) + ")");
    // Without a renderer the window stays blank: load the page again, once.
    if (FLastRendererEnd.isValid() && FLastRendererEnd.elapsed() < kRendererRestartWindow) {
        emit rendererFailed();
        return;
    }
    FLastRendererEnd.start();
    FPage->triggerAction(QWebEnginePage::Reload);
}

void TBrowserHost::OpenDevToolsWindow() {
    if (!FSettings.eventRules.developer) return;
    if (!FDevTools) {
        // A page of the engine's default profile, which keeps nothing on
        // disk: the tools' own settings are not the application's data.
        FDevTools = std::make_unique<QWebEngineView>();
        FDevTools->setWindowTitle(QStringLiteral("Developer Tools - ") + FPage->title());
        FDevTools->resize(1000, 700);
        FPage->setDevToolsPage(FDevTools->page());
    }
    FDevTools->show();
    FDevTools->raise();
    FDevTools->activateWindow();
    Write(QStringLiteral("Developer tools opened"));
}

void TBrowserHost::LogPageLoading() {
    const auto log = [](const QString& line) { DeveloperLog::Append(line.toStdString()); };
    const auto time = [] { return QLocale().toString(QTime::currentTime(), QLocale::LongFormat); };
    const auto dateTime = [] { return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat); };
    connect(FPage.get(), &QWebEnginePage::loadStarted, this, [=, this] {
        log("\U0001F680 PAGE LOAD STARTED: " + time());
        log(QString(40, QLatin1Char('-')));
        log("--- NAV STARTING --- " + dateTime());
        log("--- URL --- " + FPage->requestedUrl().toString());
    });
    connect(FPage.get(), &QWebEnginePage::loadFinished, this, [=] { log("--- NAV COMPLETE --- " + dateTime()); });
    connect(FPage.get(), &QWebEnginePage::titleChanged, this, [=] {
        log("\u2705 PAGE LOAD COMPLETED: " + time());
        log(QString(40, QLatin1Char('=')));
        log(QString());
    });
}

} // namespace tessaloom
