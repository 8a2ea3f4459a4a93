// The tray and browse menus as the user sees them: entries, captions,
// shortcuts and check marks, and what each entry asks the window shell to do.

#include "common/DebugOutput.h"
#include "common/HostError.h"
#include "shell/ChromeMenus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>

#include <string>
#include <vector>

namespace tessaloom {
namespace {

// Every entry with its caption, "-" for a separator, and a submenu's entries after it, indented.
std::vector<QString> Entries(const QMenu& menu, const QString& indent = {}) {
    // Recursion puts a submenu's entries straight after the entry that opens it, so the list reads
    // in on-screen order. Each level adds two more spaces: "Popout Position" is followed by "
    // Left" to "  Bottom".
    std::vector<QString> entries;
    for (const QAction* action : menu.actions()) {
        entries.push_back(indent + (action->isSeparator() ? QString("-") : action->text()));
        if (action->menu()) {
            for (const QString& entry : Entries(*action->menu(), indent + "  ")) entries.push_back(entry);
        }
    }
    return entries;
}

// Depth-first search on the exact caption, '&' mnemonic included. It returns the first match in
// menu order, or nullptr when no entry has that caption. Visibility is not checked, so hidden
// entries are still found, and the options test relies on that.
QAction* Find(const QMenu& menu, const QString& caption) {
    for (QAction* action : menu.actions()) {
        if (action->text() == caption) return action;
        if (action->menu()) {
            if (QAction* found = Find(*action->menu(), caption)) return found;
        }
    }
    return nullptr;
}

// FMenus is built from recording callbacks, so each test checks what a click asked for by
// comparing FCalls with the expected names, in order.
class ChromeMenusTest : public testing::Test {
protected:
    // record makes a callback that appends a fixed name, and recordFlag appends the name plus "
    // on" or " off". Every callback captures this, so the recorded calls land in the fixture that
    // owns FMenus.
    TChromeActions RecordingActions() {
        // The inner lambda copies name, so each callback keeps its own name after record returns.
        const auto record = [this](std::string name) { return [this, name] { FCalls.push_back(name); }; };
        const auto recordFlag = [this](std::string name) {
            return [this, name](bool on) { FCalls.push_back(name + (on ? " on" : " off")); };
        };
        return {
            .bringUp = record("bringUp"),
            .setUsePopOut = recordFlag("usePopOut"),
            .setEdge = [this](TEdgePosition edge) { FCalls.push_back(std::string(EdgeName(edge))); },
            .setMinToTray = recordFlag("minToTray"),
            .setAutoRun =
                [this](bool on) {
                    // setAutoRun alone reports back. RunAtStartupShowsWhatIsReallyThere expects
                    // the entry's tick to follow this return value.
                    FCalls.push_back(std::string("autoRun") + (on ? " on" : " off"));
                    return FAutoRunWorks;
                },
            .setStartMin = recordFlag("startMin"),
            .setStartMax = recordFlag("startMax"),
            .language = record("language"),
            .developerConsole = record("developerConsole"),
            .about = record("about"),
            .help = record("help"),
            .exit = record("exit"),
            .edit = [this](TEditingCommand command) { FCalls.push_back("edit " + std::to_string(int(command))); },
            .home = record("home"),
            .back = record("back"),
            .forward = record("forward"),
            .screenshot = record("screenshot"),
            .minimizeToTray = record("minimizeToTray"),
        };
    }

    // EXPECT rather than ASSERT keeps the test running and names the missing caption. FMissing is
    // returned instead, so triggering or reading a missing entry touches no real menu.
    QAction& Tray(const QString& caption) {
        QAction* action = Find(FMenus.TrayMenu(), caption);
        EXPECT_NE(action, nullptr) << caption.toStdString();
        return action ? *action : FMissing;
    }
    // The same lookup as Tray, but in the browse menu.
    QAction& Browse(const QString& caption) {
        QAction* action = Find(FMenus.BrowseMenu(), caption);
        EXPECT_NE(action, nullptr) << caption.toStdString();
        return action ? *action : FMissing;
    }

    // FCalls is declared before FMenus. It therefore exists before any callback can run, and it is
    // destroyed only after the menus that hold those callbacks.
    std::vector<std::string> FCalls;
    // The result the recording setAutoRun returns. Tests set it false to make writing the
    // autostart entry fail.
    bool FAutoRunWorks = true;
    QAction FMissing;
    // All three options are set so that every optional entry is visible: About is not hidden,
    // Language... is shown and Developer Console is present.
    TChromeMenus FMenus{{.aboutHidden = false, .allLanguages = true, .developer = true}, RecordingActions()};
};

TEST_F(ChromeMenusTest, EntriesInOrderWithTheirBuiltInCaptionsAndShortcuts) {
    // "-" marks a separator, and the two-space indent marks the Popout Position submenu, matching
    // what Entries produces.
    const std::vector<QString> tray = {"Show Window",
                                       "-",
                                       "Use Popout",
                                       "Popout Position",
                                       "  Left",
                                       "  Top",
                                       "  Right",
                                       "  Bottom",
                                       "-",
                                       "Minimize to System Tray",
                                       "Run at Windows Startup",
                                       "Start Minimized",
                                       "Start Maximized",
                                       "-",
                                       "Language...",
                                       "Developer Console",
                                       "-",
                                       "About",
                                       "Help",
                                       "Exit"};
    EXPECT_EQ(Entries(FMenus.TrayMenu()), tray);

    // Separators are skipped, and each entry becomes its caption paired with the portable text of
    // its shortcut, for example "Ctrl+X". The text is empty when the entry has no shortcut.
    std::vector<std::pair<QString, QString>> browse;
    for (const QAction* action : FMenus.BrowseMenu().actions()) {
        if (action->isSeparator()) continue;
        browse.emplace_back(action->text(), action->shortcut().toString());
        // Any entry with a shortcut must ask for it to be shown beside its caption when the menu
        // opens as a context menu.
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
        }
    }
    // Captions keep their '&' mnemonics. The arrow captions are built from UTF-8 so that they
    // compare equal to the menu's QString text.
    const std::vector<std::pair<QString, QString>> expected = {
        {"About", ""},
        {"Language...", ""},
        {"Help", ""},
        {"Cu&t", "Ctrl+X"},
        {"&Copy", "Ctrl+C"},
        {"&Paste", "Ctrl+V"},
        {"&Undo", "Ctrl+Z"},
        {"&Redo", "Ctrl+Y"},
        {"&Home (Alt + Home)", ""},
        {QString::fromUtf8("Back (Alt + \u2190)"), ""},
        {QString::fromUtf8("&Forward (Alt + \u2192)"), ""},
        {"Take Screenshot", "Ctrl+Shift+S"},
        {"Print", "Ctrl+P"},
        {"Minimize to Tray", ""},
        {"Exit Application", ""},
    };
    EXPECT_EQ(browse, expected);
}

// Each case builds menus without any actions, which is enough because nothing is triggered. For
// example, aboutHidden = true hides About in both menus, and allLanguages alone decides whether
// Language... shows.
TEST(ChromeMenusOptionsTest, OptionalEntriesFollowTheConfiguration) {
    const struct {
        TChromeMenuOptions options;
        bool about, language, console;
    } cases[] = {
        {{.aboutHidden = false, .allLanguages = false, .developer = false}, true, false, false},
        {{.aboutHidden = true, .allLanguages = true, .developer = false}, false, true, false},
        {{.aboutHidden = true, .allLanguages = false, .developer = true}, false, false, true},
    };
    for (const auto& c : cases) {
        // An empty action set is allowed here because only visibility is read.
        const TChromeMenus menus(c.options, {});
        for (const QMenu* menu : {&menus.TrayMenu(), &menus.BrowseMenu()}) {
            EXPECT_EQ(Find(*menu, "About")->isVisible(), c.about);
            EXPECT_EQ(Find(*menu, "Language...")->isVisible(), c.language);
        }
        EXPECT_EQ(Find(menus.TrayMenu(), "Developer Console")->isVisible(), c.console);
        // Developer Console exists only in the tray menu, whatever the options say.
        EXPECT_EQ(Find(menus.BrowseMenu(), "Developer Console"), nullptr);
        // The rest is always there.
        EXPECT_TRUE(Find(menus.TrayMenu(), "Help")->isVisible());
        EXPECT_TRUE(Find(menus.BrowseMenu(), "Exit Application")->isVisible());
    }
}

// Case trace: with max ticked, clicking Start Minimized first turns max off, then min on, so
// "startMax off" is recorded before "startMin on". With both ticked, the click only clears the
// clicked entry and leaves the other ticked.
TEST_F(ChromeMenusTest, StartMinimizedAndStartMaximizedAreNeverBothOnAfterAClick) {
    const struct {
        bool min, max; // before
        const char* clicked;
        bool minAfter, maxAfter;
        std::vector<std::string> calls;
    } cases[] = {
        {false, false, "Start Minimized", true, false, {"startMin on"}},
        {false, true, "Start Minimized", true, false, {"startMax off", "startMin on"}},
        {true, false, "Start Minimized", false, false, {"startMin off"}},
        {false, true, "Start Maximized", false, false, {"startMax off"}},
        {true, false, "Start Maximized", false, true, {"startMin off", "startMax on"}},
        // Both on from a damaged store: a click leaves at most one.
        {true, true, "Start Minimized", false, true, {"startMin off"}},
        {true, true, "Start Maximized", true, false, {"startMax off"}},
    };
    for (const auto& c : cases) {
        // Loads the case's stored ticks. Any calls this makes are dropped by the clear that
        // follows, so only the click's calls are compared.
        FMenus.ShowSettings({.startMin = c.min, .startMax = c.max}, {.visible = true});
        FCalls.clear();
        Tray(c.clicked).trigger();
        // A label such as "Start Minimized from 01", meaning min was off and max was on before the
        // click.
        const std::string label = std::string(c.clicked) + " from " + std::to_string(c.min) + std::to_string(c.max);
        EXPECT_EQ(Tray("Start Minimized").isChecked(), c.minAfter) << label;
        EXPECT_EQ(Tray("Start Maximized").isChecked(), c.maxAfter) << label;
        EXPECT_EQ(FCalls, c.calls) << label;
    }
}

TEST_F(ChromeMenusTest, PopoutPositionIsOneRadioGroupTickedFromTheSettings) {
    const QStringList edges = {"Left", "Top", "Right", "Bottom"};
    // Collects every ticked edge, so two ticks at once would show up as a two-item list rather
    // than passing unnoticed.
    const auto ticked = [&] {
        QStringList on;
        for (const QString& edge : edges) {
            if (Tray(edge).isChecked()) on << edge;
        }
        return on;
    };
    EXPECT_EQ(ticked(), QStringList{"Top"}); // the default until the settings are loaded

    // Loading settings ticks Right, Use Popout and Minimize to System Tray without any click.
    FMenus.ShowSettings({.usePopOut = true, .edge = TEdgePosition::epRight, .minToTray = true}, {.visible = true});
    EXPECT_EQ(ticked(), QStringList{"Right"});
    EXPECT_TRUE(Tray("Use Popout").isChecked());
    EXPECT_TRUE(Tray("Minimize to System Tray").isChecked());

    // Clicking the already-ticked Bottom keeps it ticked and still calls setEdge again, which is
    // why epBottom appears twice in FCalls.
    Tray("Bottom").trigger();
    Tray("Bottom").trigger(); // a second click keeps it ticked
    Tray("Left").trigger();
    EXPECT_EQ(ticked(), QStringList{"Left"});
    // EdgeName gives each edge's enumerator name, and that name is what the fixture records.
    EXPECT_EQ(FCalls, (std::vector<std::string>{"epBottom", "epBottom", "epLeft"}));
}

// No settings are loaded, so each toggle starts unticked and its first click records " on".
// FAutoRunWorks is true, so Run at Windows Startup records "autoRun on".
TEST_F(ChromeMenusTest, EveryEntryReachesItsAction) {
    const struct {
        bool tray;
        const char* caption;
        std::vector<std::string> calls;
    } cases[] = {
        {true, "Show Window", {"bringUp"}},
        {true, "Use Popout", {"usePopOut on"}},
        {true, "Minimize to System Tray", {"minToTray on"}},
        {true, "Run at Windows Startup", {"autoRun on"}},
        {true, "Language...", {"language"}},
        {true, "Developer Console", {"developerConsole"}},
        {true, "About", {"about"}},
        {true, "Help", {"help"}},
        {true, "Exit", {"exit"}},
        {false, "About", {"about"}},
        {false, "Language...", {"language"}},
        {false, "Help", {"help"}},
        {false, "Cu&t", {"edit 0"}},
        {false, "&Copy", {"edit 1"}},
        {false, "&Paste", {"edit 2"}},
        {false, "&Undo", {"edit 3"}},
        {false, "&Redo", {"edit 4"}},
        {false, "Print", {"edit 5"}},
        {false, "&Home (Alt + Home)", {"home"}},
        {false, "Back (Alt + \u2190)", {"back"}},
        {false, "&Forward (Alt + \u2192)", {"forward"}},
        {false, "Take Screenshot", {"screenshot"}},
        {false, "Minimize to Tray", {"minToTray on", "minimizeToTray"}},
        {false, "Exit Application", {"exit"}},
    };
    for (const auto& c : cases) {
        FCalls.clear();
        (c.tray ? Tray(QString::fromUtf8(c.caption)) : Browse(QString::fromUtf8(c.caption))).trigger();
        // The browse menu's Minimize to Tray is expected to record two calls: it first switches
        // the setting on, then minimizes.
        EXPECT_EQ(FCalls, c.calls) << (c.tray ? "tray " : "browse ") << c.caption;
    }
    // The browse menu's Minimize to Tray switched the setting on; the tray shows it.
    EXPECT_TRUE(Tray("Minimize to System Tray").isChecked());
    // The toggles switch back off.
    FCalls.clear();
    // After the loop both toggles are ticked, so the second click on each records " off".
    Tray("Use Popout").trigger();
    Tray("Minimize to System Tray").trigger();
    EXPECT_EQ(FCalls, (std::vector<std::string>{"usePopOut off", "minToTray off"}));
}

TEST_F(ChromeMenusTest, RunAtStartupShowsWhatIsReallyThere) {
    // The second argument controls the autostart entry's own visibility and tick, separately from
    // the stored settings.
    FMenus.ShowSettings({}, {.visible = false, .ticked = true});
    EXPECT_FALSE(Tray("Run at Windows Startup").isVisible());
    FMenus.ShowSettings({}, {.visible = true, .ticked = false});
    EXPECT_TRUE(Tray("Run at Windows Startup").isVisible());

    // The entry could not be written: no tick claims it was.
    FAutoRunWorks = false;
    Tray("Run at Windows Startup").trigger();
    EXPECT_FALSE(Tray("Run at Windows Startup").isChecked());
    FAutoRunWorks = true;
    Tray("Run at Windows Startup").trigger();
    EXPECT_TRUE(Tray("Run at Windows Startup").isChecked());
    EXPECT_EQ(FCalls, (std::vector<std::string>{"autoRun on", "autoRun on"}));
}

// ScopedDebugSink collects debug lines so the failure message can be checked.
TEST(ChromeMenusFailureTest, AFailingActionEndsInADebugLineAndTheMenuGoesOn) {
    ScopedDebugSink sink;
    int calls = 0;
    TChromeActions actions;
    actions.bringUp = [&] {
        ++calls;
        throw THostError("no window");
    };
    actions.setAutoRun = [](bool) -> bool { throw THostError("no autostart folder"); };
    TChromeMenus menus({}, std::move(actions));
    QAction* show = Find(menus.TrayMenu(), "Show Window");
    // Two clicks and calls == 2 show that a thrown error leaves the entry working for the next
    // click.
    show->trigger();
    show->trigger();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(sink.Contains("Menu action failed: no window"));
    QAction* autoRun = Find(menus.TrayMenu(), "Run at Windows Startup");
    // setAutoRun throws, and the entry must end up unticked as if writing had failed.
    autoRun->trigger();
    EXPECT_FALSE(autoRun->isChecked());
    // Entries without an action do nothing.
    Find(menus.BrowseMenu(), "Cu&t")->trigger();
}

// The callback receives each entry's text id and its English caption. It returns "id:english",
// except that id "0475" gets "Beenden", so the expected lists show which id each entry uses.
TEST_F(ChromeMenusTest, CaptionsComeFromTheTextIds) {
    FMenus.ApplyTexts([](std::string_view id, const QString& english) {
        return id == "0475" ? QString("Beenden") : QString::fromStdString(std::string(id)) + ":" + english;
    });
    const std::vector<QString> tray = {"0477:Show Window",
                                       "-",
                                       "0478:Use Popout",
                                       "0479:Popout Position",
                                       "  0480:Left",
                                       "  0481:Top",
                                       "  0482:Right",
                                       "  0483:Bottom",
                                       "-",
                                       "0484:Minimize to System Tray",
                                       "0485:Run at Windows Startup",
                                       "0486:Start Minimized",
                                       "0487:Start Maximized",
                                       "-",
                                       "0807:Language...",
                                       "0488:Developer Console",
                                       "-",
                                       "0001:About",
                                       "0463:Help",
                                       "Beenden"};
    EXPECT_EQ(Entries(FMenus.TrayMenu()), tray);
    const std::vector<QString> browse = Entries(FMenus.BrowseMenu());
    EXPECT_EQ(browse.front(), "0001:About");
    EXPECT_EQ(browse.back(), "Beenden");
    // A count of exactly 1 shows that the Home entry carries id 0469 once in the browse menu.
    EXPECT_EQ(std::count(browse.begin(), browse.end(), "0469:&Home (Alt + Home)"), 1);
    // A new language replaces the captions again, from the built-in ones.
    FMenus.ApplyTexts([](std::string_view, const QString& english) { return english; });
    EXPECT_EQ(Entries(FMenus.TrayMenu()).back(), "Exit");
}

} // namespace
} // namespace tessaloom
