// The host's key table, pop-up and context-menu choices, apart from the engine.

#include "browser/BrowserEvents.h"

#include <gtest/gtest.h>

namespace tessaloom {
namespace {

using Action = TKeyDecision::Action;
using Drag = TKeyDecision::DragPanel;

TEST(BrowserEventsTest, KeyTableInItsOrder) {
    // The plain rules keep their defaults. The all rules turn on urlInput, escExit and developer.
    TBrowserEventRules plain;
    TBrowserEventRules all;
    all.urlInput = all.escExit = all.developer = true;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    // The rules field is a reference, so every case points at plain or all rather than holding a
    // copy.
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const TBrowserEventRules& rules;
        Action action;
        bool swallow;
        Drag drag;
    };
    const Case cases[] = {
        {"F1 before anything", Qt::Key_F1, ctrl | alt, plain, Action::Help, true, Drag::Untouched},
        {"Alt+W swallowed without the prompt", Qt::Key_W, alt, plain, Action::None, true, Drag::Untouched},
        {"Alt+W asks with useUrlInput", Qt::Key_W, alt, all, Action::AskForUrl, true, Drag::Untouched},
        {"Ctrl+Alt+W is no prompt", Qt::Key_W, ctrl | alt, all, Action::None, false, Drag::Show},
        {"Alt pressed while Ctrl is held", Qt::Key_Alt, ctrl, plain, Action::None, false, Drag::Show},
        {"Ctrl pressed while Alt is held", Qt::Key_Control, alt, plain, Action::None, false, Drag::Show},
        {"an ordinary key hides the panel", Qt::Key_A, Qt::NoModifier, plain, Action::None, false, Drag::Hide},
        {"Esc exits, the page still sees it", Qt::Key_Escape, Qt::NoModifier, all, Action::Exit, false, Drag::Hide},
        {"Shift+Esc exits before the developer row", Qt::Key_Escape, shift, all, Action::Exit, false, Drag::Hide},
        {"Esc without escExit", Qt::Key_Escape, Qt::NoModifier, plain, Action::None, false, Drag::Hide},
        {"Shift+Esc is a developer key", Qt::Key_Escape, shift, plain, Action::None, true, Drag::Hide},
        {"Ctrl+Shift+Esc is not", Qt::Key_Escape, ctrl | shift, plain, Action::None, false, Drag::Hide},
        {"F12", Qt::Key_F12, Qt::NoModifier, plain, Action::None, true, Drag::Hide},
        {"F12 with developer opens tools", Qt::Key_F12, Qt::NoModifier, all, Action::OpenDevTools, false, Drag::Hide},
        {"Ctrl+Shift+I", Qt::Key_I, ctrl | shift, plain, Action::None, true, Drag::Hide},
        {"Ctrl+Shift+J with developer", Qt::Key_J, ctrl | shift, all, Action::OpenDevTools, false, Drag::Hide},
        {"Ctrl+Shift+P with developer only passes", Qt::Key_P, ctrl | shift, all, Action::None, false, Drag::Hide},
        {"Ctrl+I alone", Qt::Key_I, ctrl, plain, Action::None, false, Drag::Hide},
        {"Ctrl+U", Qt::Key_U, ctrl, plain, Action::None, true, Drag::Hide},
        {"Ctrl+Shift+U", Qt::Key_U, ctrl | shift, plain, Action::None, false, Drag::Hide},
        {"Alt+F4", Qt::Key_F4, alt, plain, Action::None, true, Drag::Hide},
        {"Ctrl+Alt+F4 shows the panel and is swallowed", Qt::Key_F4, ctrl | alt, plain, Action::None, true, Drag::Show},
        {"Ctrl+Shift+Delete", Qt::Key_Delete, ctrl | shift, plain, Action::None, true, Drag::Hide},
        {"Ctrl+Shift+N", Qt::Key_N, ctrl | shift, plain, Action::None, true, Drag::Hide},
    };
    for (const Case& c : cases) {
        // The action, the swallow flag and the drag panel are decided separately, so each is
        // checked on its own.
        const TKeyDecision decision = DecideKey(c.key, c.modifiers, c.rules);
        EXPECT_EQ(decision.action, c.action) << c.name;
        EXPECT_EQ(decision.swallow, c.swallow) << c.name;
        EXPECT_EQ(decision.dragPanel, c.drag) << c.name;
    }
}

TEST(BrowserEventsTest, PopupActionsAndContextMenusCompareExactly) {
    // Pop-up codes are compared as exact strings. Unknown, empty, padded (" 1") or zero-prefixed
    // ("01") values all give Shell.
    EXPECT_EQ(NewWindowActionFor("1"), NewWindowAction::Block);
    EXPECT_EQ(NewWindowActionFor("2"), NewWindowAction::NavigateMain);
    EXPECT_EQ(NewWindowActionFor("3"), NewWindowAction::DefaultBrowserWindow);
    EXPECT_EQ(NewWindowActionFor("5"), NewWindowAction::ChildWindow);
    for (const char* other : {"4", "", "6", " 1", "01"}) EXPECT_EQ(NewWindowActionFor(other), NewWindowAction::Shell);

    // When the first argument is true, "0" gives the engine menu without inspect. Otherwise "0"
    // gives no menu, "1" the browse menu, and any other text the engine menu.
    EXPECT_EQ(ContextMenuActionFor(true, "0"), ContextMenuAction::EngineMenuWithoutInspect);
    EXPECT_EQ(ContextMenuActionFor(false, "0"), ContextMenuAction::None);
    EXPECT_EQ(ContextMenuActionFor(false, "1"), ContextMenuAction::BrowseMenu);
    EXPECT_EQ(ContextMenuActionFor(false, ""), ContextMenuAction::EngineMenu);
    EXPECT_EQ(ContextMenuActionFor(false, "true"), ContextMenuAction::EngineMenu);
}

} // namespace
} // namespace tessaloom
