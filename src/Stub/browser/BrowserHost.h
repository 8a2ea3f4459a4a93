#pragma once
// The embedded browser of the main window: one profile with the browser data
// folder, one page with the host's policies, the view that shows it, and the
// channel that carries page messages to the host.

#include "browser/BrowserEvents.h"
#include "browser/WebEngine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QContextMenuEvent;
class QKeyEvent;
class QWebChannel;
class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWidget;

namespace tessaloom {

class TChildForm;

// The engine's HTTP cache, inside the browser data folder.
inline constexpr const char* kBrowserCacheFolder = "Cache";

// What the window around the browser does for the browser's events. Each
// event writes a debug line; a handler left empty does nothing more, except
// that without `exitRequested` the view's window is closed, and without the
// two openers the desktop's default handler opens the address.
struct TBrowserEventHandlers {
    std::function<void(QPoint screenPosition)> showBrowseMenu;
    std::function<void()> showHelp;
    // Sets the exit-requested flag and closes the main window.
    std::function<void()> exitRequested;
    // Shows and focuses the drag panel, or hides it, when the window has one.
    std::function<void()> showDragPanel;
    std::function<void()> hideDragPanel;
    std::function<void(const QString& address)> openInDefaultBrowser; // a new window of it
    std::function<void(const QString& address)> openThroughShell;
    // Shows the request in a child window captioned `caption`, which completes
    // it; without one no window opens.
    std::function<void(QWebEngineNewWindowRequest& request, const QString& caption)> openChildWindow;
    // The host's text by its id; empty for the built-in English one.
    std::function<QString(const QString& id)> textById;
};

struct BrowserSettings {
    QString browserDataFolder;
    double zoomFactor = 1.0;
    bool statusBar = false;
    QString userAgent; // set after the first completed navigation, when not empty
    TAppOrigins appOrigins;
    QByteArray serverSecret; // the loopback server's, for the application's requests
    // The page API, created in documents of the application's origins only,
    // before the page's own scripts.
    QString pageApiScript;
    // Scripts of every main-frame document: at its creation (before the
    // page's own scripts), when its DOM is loaded, and when it has loaded.
    QString documentCreationScript;
    QString domLoadedScript;
    QString completedScript;
    TBrowserEventRules eventRules;
    TBrowserEventHandlers eventHandlers;
};

// Receives page messages on the host's side: the text the page posted and
// the origin of the document that posted it, as the host's own script world
// saw it (the page cannot change either). When `inlineReplies` is set, the
// replies of the message travel back as the call's answer instead of being
// run separately: each one a script, or a large one as the call it makes, a
// list of the callback's name and one [kind, value] pair per argument - "t"
// a text, "j" the text of a JSON value, "p" the number of replyPart pieces,
// sent ahead of the answer, that joined make the text.
class TPageBridge : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QVariantList(const QString& origin, const QString& message, bool inlineReplies)>;
    TPageBridge(Handler handler, QObject* parent) : QObject(parent), FHandler(std::move(handler)) {}
public slots:
    QVariantList postMessage(const QString& origin, const QString& message, bool inlineReplies) {
        return FHandler(origin, message, inlineReplies);
    }
signals:
    // One piece of a long reply text, in order: no channel message has to
    // hold the whole text at once.
    void replyPart(const QString& part);

private:
    Handler FHandler;
};

// The page: writes the page's console lines to the debug channel.
class TWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
};

// The view: its context menu follows the host's rules.
class TWebView : public QWebEngineView {
    Q_OBJECT
public:
    using ContextMenuHandler = std::function<void(QContextMenuEvent& event)>;
    TWebView(ContextMenuHandler handler, QWidget* parent) : QWebEngineView(parent), FHandler(std::move(handler)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override { FHandler(*event); }

private:
    ContextMenuHandler FHandler;
};

class TBrowserHost : public QObject {
    Q_OBJECT
public:
    TBrowserHost(BrowserSettings settings, QWidget* viewParent);
    ~TBrowserHost() override;

    QWebEngineView* View() const { return FView.get(); }
    QWebEngineProfile* Profile() const { return FProfile.get(); }

    // Opens a page address (file:///, https://web.server/ or any other).
    void Navigate(const QString& address);
    // Shows a new-window request in a child window of `owner` on this
    // browser's profile, captioned `caption`. The children go before the
    // profile does.
    void OpenChildWindow(QWebEngineNewWindowRequest& request, const QString& caption, QWidget& owner);
    // The engine's developer tools for the page, in a window of their own; in
    // developer mode only (elsewhere nothing happens).
    void OpenDevToolsWindow();
    // Runs script text (UTF-8; a reply or an event) in the page's main world
    // when the page is the application's own; nothing waits for it.
    void ExecuteScript(std::string script);

signals:
    void webMessageReceived(const QString& message);
    void documentTitleChanged(const QString& title);
    void navigationCompleted(bool ok);
    void statusTextChanged(const QString& text);
    // The page's renderer ended twice within a short time: it is not reloaded again.
    void rendererFailed();

protected:
    // The keys of the page's view, before the page sees them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InstallScripts();
    QVariantList OnPageMessage(const QString& origin, const QString& message, bool inlineReplies);
    // A reply as it goes back with its message: the script, or when large
    // its call as data, its long texts sent ahead in parts.
    QVariant ReplyToSend(std::string script);
    void OnLoadFinished(bool ok);
    void OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // True when the main frame shows a document of the application; writes
    // a debug line naming what was refused otherwise.
    bool ShowsAppDocument(const char* refused) const;
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
    void OnContextMenu(QContextMenuEvent& event);
    // True when the key is swallowed.
    bool OnKeyPress(const QKeyEvent& event);
    void AskForUrl();
    void OnDownloadRequested(QWebEngineDownloadRequest* download);
    QString Text(const char* id, const char* english) const;
    // The page's loading steps as lines of the developer log.
    void LogPageLoading();

    BrowserSettings FSettings;
    // Members go in reverse order: the view, then the page, then its
    // profile, which a page must never outlive. The channel and the bridge
    // are Qt children of this object and go after all three.
    std::unique_ptr<QWebEngineProfile> FProfile;
    std::unique_ptr<TWebPage> FPage;
    std::unique_ptr<TWebView> FView;
    // Goes before the page it inspects.
    std::unique_ptr<QWebEngineView> FDevTools;
    QWebChannel* FChannel = nullptr;
    TPageBridge* FBridge = nullptr;
    // The reply scripts of the page messages being handled, innermost last
    // (a modal dialog handles further messages inside the first).
    std::vector<std::vector<std::string>> FInlineReplies;
    // The child windows this browser opened; each one owns those its page opened.
    std::vector<QPointer<TChildForm>> FChildren;
    bool FFirstCompletion = true;
    QElapsedTimer FLastRendererEnd;
};

} // namespace tessaloom
