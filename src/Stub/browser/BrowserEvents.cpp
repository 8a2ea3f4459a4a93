/*
 * Turns the project's configuration into TBrowserEventRules and answers, from those rules alone,
 * what to do with a pop-up, a context menu or a key press. The ...For functions and DecideKey are
 * plain lookups that the browser host acts on.
 */
#include "browser/BrowserEvents.h"

#include "config/ProjectManager.h"
#include "config/StartUpValues.h"

namespace tessaloom {

// Texts are kept as given for exact comparison later; the four flags go through IsTrue so each
// becomes a plain bool.
TBrowserEventRules BrowserEventRulesFrom(const TProjectItem& project) {
    TBrowserEventRules rules;
    rules.popupAction = QString::fromStdString(project.FPopupAction);
    rules.contextMenu = QString::fromStdString(project.FContextMenu);
    rules.appTitle = QString::fromStdString(project.FAppTitle);
    rules.titleType = QString::fromStdString(project.FTitleType);
    rules.windowTitle = QString::fromStdString(project.FWinTitle);
    rules.urlInput = IsTrue(project.FUseUrlInput);
    rules.escExit = IsTrue(project.FEscExit);
    rules.developer = IsTrue(project.FDeveloper);
    rules.saveAsDownloader = IsTrue(project.FUseSaveAsDownloader);
    return rules;
}

// Only "1", "2", "3" and "5" choose something else; any other value, "4" or empty included, opens
// the address through the shell.
NewWindowAction NewWindowActionFor(const QString& popupAction) {
    if (popupAction == QLatin1String("1")) return NewWindowAction::Block;
    if (popupAction == QLatin1String("2")) return NewWindowAction::NavigateMain;
    if (popupAction == QLatin1String("3")) return NewWindowAction::DefaultBrowserWindow;
    if (popupAction == QLatin1String("5")) return NewWindowAction::ChildWindow;
    return NewWindowAction::Shell;
}

// An editable field wins over the setting, so even "0" still shows the engine's menu there;
// otherwise only "0" and "1" are matched and everything else falls to the engine menu.
ContextMenuAction ContextMenuActionFor(bool editable, const QString& contextMenu) {
    if (editable) return ContextMenuAction::EngineMenuWithoutInspect;
    if (contextMenu == QLatin1String("0")) return ContextMenuAction::None;
    if (contextMenu == QLatin1String("1")) return ContextMenuAction::BrowseMenu;
    return ContextMenuAction::EngineMenu;
}

namespace {

struct TDeveloperKey {
    int key;
    bool ctrl, shift, alt; // which of them must be down
    bool ctrlUp, shiftUp;  // which must be up
};

// In the order they are tried; none matches a key of an earlier row.
constexpr TDeveloperKey kDeveloperKeys[] = {
    {Qt::Key_F12, false, false, false, false, false},  {Qt::Key_C, true, true, false, false, false},
    {Qt::Key_J, true, true, false, false, false},      {Qt::Key_I, true, true, false, false, false},
    {Qt::Key_U, true, false, false, false, true},      {Qt::Key_Escape, false, true, false, true, false},
    {Qt::Key_Delete, true, true, false, false, false}, {Qt::Key_P, true, true, false, false, false},
    {Qt::Key_E, true, true, false, false, false},      {Qt::Key_O, true, true, false, false, false},
    {Qt::Key_F4, false, false, true, false, false},    {Qt::Key_N, true, true, false, false, false},
};

} // namespace

TKeyDecision DecideKey(int key, Qt::KeyboardModifiers modifiers, const TBrowserEventRules& rules) {
    // A modifier key counts as down while it is itself the key pressed, so pressing Ctrl alone
    // gives ctrl true.
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier) || key == Qt::Key_Control;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier) || key == Qt::Key_Shift;
    const bool alt = modifiers.testFlag(Qt::AltModifier) || key == Qt::Key_Alt;
    TKeyDecision decision;
    // F1 is decided before any modifier check: Ctrl+F1 or Shift+F1 also asks for help, is
    // swallowed and leaves the drag panel Untouched.
    if (key == Qt::Key_F1) {
        decision.action = TKeyDecision::Action::Help;
        decision.swallow = true;
        return decision;
    }
    if (key == Qt::Key_W && alt && !ctrl) {
        // Swallowed whether or not the prompt is allowed.
        if (rules.urlInput) decision.action = TKeyDecision::Action::AskForUrl;
        decision.swallow = true;
        return decision;
    }
    // Reached by every key but F1 and Alt+W, so any such key without both Ctrl and Alt hides the
    // panel.
    decision.dragPanel = ctrl && alt ? TKeyDecision::DragPanel::Show : TKeyDecision::DragPanel::Hide;
    // Esc exits without being swallowed and returns before the table, so with escExit on the
    // Shift+Esc row is never tried.
    if (key == Qt::Key_Escape && rules.escExit) {
        decision.action = TKeyDecision::Action::Exit;
        return decision;
    }
    for (const TDeveloperKey& row : kDeveloperKeys) {
        // Only the flags a row sets are checked; modifiers it does not mention are ignored, so
        // Ctrl+Shift+Alt+C still matches the C row.
        if (row.key != key || (row.ctrl && !ctrl) || (row.shift && !shift) || (row.alt && !alt) ||
            (row.ctrlUp && ctrl) || (row.shiftUp && shift))
            continue;
        decision.developerKey = true;
        decision.swallow = !rules.developer;
        const bool opensTools = key == Qt::Key_F12 || key == Qt::Key_I || key == Qt::Key_J || key == Qt::Key_C;
        if (rules.developer && opensTools) decision.action = TKeyDecision::Action::OpenDevTools;
        return decision;
    }
    return decision;
}

} // namespace tessaloom
