#pragma once
// What the application's configuration decides about the browser's events:
// pop-up windows, context menus, the keys the host looks at before the page,
// and downloads. The decisions are plain functions, apart from the engine.

#include <QString>
#include <Qt>

namespace tessaloom {

struct TProjectItem;

struct TBrowserEventRules {
    QString popupAction; // compared exactly
    QString contextMenu; // compared exactly
    QString appTitle;    // the caption of a child window
    QString titleType;   // how a child window's caption follows its page's title
    QString windowTitle; // the window title that titleType "2" puts before the page's title
    bool urlInput = false;
    bool escExit = false;
    bool developer = false;
    bool saveAsDownloader = false;
};

TBrowserEventRules BrowserEventRulesFrom(const TProjectItem& project);

enum class NewWindowAction { Block, NavigateMain, DefaultBrowserWindow, Shell, ChildWindow };
NewWindowAction NewWindowActionFor(const QString& popupAction);

enum class ContextMenuAction {
    EngineMenuWithoutInspect, // an editable field: its editing entries stay
    None,
    BrowseMenu,
    EngineMenu,
};
ContextMenuAction ContextMenuActionFor(bool editable, const QString& contextMenu);

// A key the page's view got, before the page sees it. The first matching row
// of the host's key table decides; the drag panel follows Ctrl+Alt on every
// key that gets that far.
struct TKeyDecision {
    // OpenDevTools: the keys with which a browser opens its developer tools
    // (F12, Ctrl+Shift+I, J and C), in developer mode only.
    enum class Action { None, Help, AskForUrl, Exit, OpenDevTools };
    enum class DragPanel { Untouched, Show, Hide };
    Action action = Action::None;
    DragPanel dragPanel = DragPanel::Untouched;
    bool swallow = false; // the page never sees the key
    bool developerKey = false;
};

// `key` as Qt names it; `modifiers` the Ctrl, Shift and Alt state, which
// counts a modifier key as down while it is being pressed.
TKeyDecision DecideKey(int key, Qt::KeyboardModifiers modifiers, const TBrowserEventRules& rules);

} // namespace tessaloom
