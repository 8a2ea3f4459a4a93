/*
 * Builds both menus once in the constructor and records each entry with its text id and English
 * caption, so ApplyTexts can rename them all later. Each entry's triggered signal goes to a lambda
 * that calls the matching TChromeActions function through Run, which skips empty functions and
 * logs what they throw. The tray entries that mirror settings are kept as members so ShowSettings
 * can tick them. Start Minimized and Start Maximized untick each other, and the run-at-start-up
 * tick is undone when its action reports failure.
 */
#include "shell/ChromeMenus.h"

#include "common/DebugOutput.h"
#include "common/HostError.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

#include <utility>

namespace tessaloom {

TChromeMenus::TChromeMenus(const TChromeMenuOptions& options, TChromeActions actions, QObject* parent)
    : QObject(parent),
      FActions(std::move(actions)),
      FTrayMenu(std::make_unique<QMenu>()),
      FBrowseMenu(std::make_unique<QMenu>()) {
    // Both builders must run before ShowSettings below, which dereferences the entry pointers they
    // set.
    BuildTrayMenu(options);
    BuildBrowseMenu(options);
    // The defaults until the settings are loaded: the entry is shown unticked.
    ShowSettings(TUserSettings{}, TRunAtStartupEntry{.visible = true, .ticked = false});
}

// The actions are children of the menus and go with them; nothing of ours
// runs after this, since the connections are bound to this object.
TChromeMenus::~TChromeMenus() = default;

template <typename Fn, typename... Args>
void TChromeMenus::Run(const Fn& fn, Args... args) {
    try {
        // An empty function is skipped, so an entry whose action was never set does nothing.
        if (fn) fn(args...);
    } catch (...) {
        DebugOutput::Write("Menu action failed: " + CurrentErrorText());
    }
}

QAction* TChromeMenus::AddEntry(QMenu& menu, std::string_view id, const QString& english) {
    QAction* action = menu.addAction(english);
    // Every entry is recorded here, hidden ones included, so ApplyTexts renames all of them.
    FCaptions.push_back({action, std::string(id), english});
    return action;
}

void TChromeMenus::BuildTrayMenu(const TChromeMenuOptions& options) {
    QMenu& menu = *FTrayMenu;
    // This local name shadows QObject::connect in this function; with `this` as receiver, the
    // connections end when the menus object goes.
    const auto connect = [this](QAction* action, auto handler) {
        QObject::connect(action, &QAction::triggered, this, handler);
    };

    connect(AddEntry(menu, "0477", "Show Window"), [this] { Run(FActions.bringUp); });
    menu.addSeparator();

    FUsePopOut = AddEntry(menu, "0478", "Use Popout");
    FUsePopOut->setCheckable(true);
    connect(FUsePopOut, [this](bool on) { Run(FActions.setUsePopOut, on); });

    // The submenu is a child of the tray menu and goes with it.
    QMenu* positions = menu.addMenu("Popout Position");
    // The submenu's own action is not made through AddEntry, so it is recorded by hand.
    FCaptions.push_back({positions->menuAction(), "0479", "Popout Position"});
    // The group is exclusive: ticking one edge unticks the others, so at most one edge is ticked.
    FEdges = new QActionGroup(positions);
    FEdges->setExclusive(true);
    const struct {
        const char* id;
        const char* english;
        TEdgePosition edge;
    } edges[] = {
        {"0480", "Left", TEdgePosition::epLeft},
        {"0481", "Top", TEdgePosition::epTop},
        {"0482", "Right", TEdgePosition::epRight},
        {"0483", "Bottom", TEdgePosition::epBottom},
    };
    for (const auto& e : edges) {
        QAction* action = AddEntry(*positions, e.id, e.english);
        action->setCheckable(true);
        // The edge is stored as an int so ShowSettings can find the action that matches
        // settings.edge.
        action->setData(static_cast<int>(e.edge));
        FEdges->addAction(action);
        // Copied out so the lambda captures the value and not a reference into the array, which
        // ends with this function.
        const TEdgePosition edge = e.edge;
        connect(action, [this, edge] { Run(FActions.setEdge, edge); });
    }
    menu.addSeparator();

    FMinToTray = AddEntry(menu, "0484", "Minimize to System Tray");
    FMinToTray->setCheckable(true);
    connect(FMinToTray, [this](bool on) { Run(FActions.setMinToTray, on); });

    // This entry does not go through Run, because OnAutoRun needs the action's result to correct
    // the tick.
    FAutoRun = AddEntry(menu, "0485", "Run at Windows Startup");
    FAutoRun->setCheckable(true);
    connect(FAutoRun, [this](bool on) { OnAutoRun(on); });

    FStartMin = AddEntry(menu, "0486", "Start Minimized");
    FStartMin->setCheckable(true);
    connect(FStartMin, [this](bool on) { OnStartMin(on); });

    FStartMax = AddEntry(menu, "0487", "Start Maximized");
    FStartMax->setCheckable(true);
    connect(FStartMax, [this](bool on) { OnStartMax(on); });
    menu.addSeparator();

    QAction* language = AddEntry(menu, "0807", "Language...");
    language->setVisible(options.allLanguages);
    connect(language, [this] { Run(FActions.language); });

    QAction* console = AddEntry(menu, "0488", "Developer Console");
    console->setVisible(options.developer);
    connect(console, [this] { Run(FActions.developerConsole); });
    menu.addSeparator();

    QAction* about = AddEntry(menu, "0001", "About");
    about->setVisible(!options.aboutHidden);
    connect(about, [this] { Run(FActions.about); });
    connect(AddEntry(menu, "0463", "Help"), [this] { Run(FActions.help); });
    connect(AddEntry(menu, "0475", "Exit"), [this] { Run(FActions.exit); });
}

void TChromeMenus::BuildBrowseMenu(const TChromeMenuOptions& options) {
    QMenu& menu = *FBrowseMenu;
    // Adds a browse entry with an optional shortcut; an empty key sequence leaves the entry
    // without one.
    const auto add = [this, &menu](std::string_view id, const QString& english, auto handler,
                                   const QKeySequence& shortcut = {}) {
        QAction* action = AddEntry(menu, id, english);
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // Some styles leave shortcuts out of context menus; this one shows them.
            action->setShortcutVisibleInContextMenu(true);
        }
        QObject::connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Makes one handler per editing command, each passing its own command to FActions.edit.
    const auto edit = [this](TEditingCommand command) { return [this, command] { Run(FActions.edit, command); }; };

    add("0001", "About", [this] { Run(FActions.about); })->setVisible(!options.aboutHidden);
    add("0807", "Language...", [this] { Run(FActions.language); })->setVisible(options.allLanguages);
    add("0463", "Help", [this] { Run(FActions.help); });
    menu.addSeparator();
    add("0464", "Cu&t", edit(TEditingCommand::Cut), QKeySequence(Qt::CTRL | Qt::Key_X));
    add("0465", "&Copy", edit(TEditingCommand::Copy), QKeySequence(Qt::CTRL | Qt::Key_C));
    add("0466", "&Paste", edit(TEditingCommand::Paste), QKeySequence(Qt::CTRL | Qt::Key_V));
    add("0467", "&Undo", edit(TEditingCommand::Undo), QKeySequence(Qt::CTRL | Qt::Key_Z));
    add("0468", "&Redo", edit(TEditingCommand::Redo), QKeySequence(Qt::CTRL | Qt::Key_Y));
    menu.addSeparator();
    add("0469", "&Home (Alt + Home)", [this] { Run(FActions.home); });
    add("0470", QString::fromUtf8("Back (Alt + \u2190)"), [this] { Run(FActions.back); });
    add("0471", QString::fromUtf8("&Forward (Alt + \u2192)"), [this] { Run(FActions.forward); });
    menu.addSeparator();
    add(
        "0472", "Take Screenshot", [this] { Run(FActions.screenshot); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    add("0473", "Print", edit(TEditingCommand::Print), QKeySequence(Qt::CTRL | Qt::Key_P));
    menu.addSeparator();
    add("0474", "Minimize to Tray", [this] { OnMinimizeToTray(); });
    add("0475", "Exit Application", [this] { Run(FActions.exit); });
}

void TChromeMenus::OnStartMin(bool on) {
    // Never both: switching one on switches the other off first.
    if (on && FStartMax->isChecked()) {
        FStartMax->setChecked(false);
        Run(FActions.setStartMax, false);
    }
    Run(FActions.setStartMin, on);
}

void TChromeMenus::OnStartMax(bool on) {
    if (on && FStartMin->isChecked()) {
        FStartMin->setChecked(false);
        Run(FActions.setStartMin, false);
    }
    Run(FActions.setStartMax, on);
}

void TChromeMenus::OnAutoRun(bool on) {
    // Stays true when setAutoRun is unset, so the tick the user just made stands.
    bool switched = true;
    try {
        if (FActions.setAutoRun) switched = FActions.setAutoRun(on);
    } catch (...) {
        DebugOutput::Write("Menu action failed: " + CurrentErrorText());
        switched = false;
    }
    // A tick that claims an entry which is not there would mislead the user.
    if (!switched) FAutoRun->setChecked(!on);
}

void TChromeMenus::OnMinimizeToTray() {
    // Ticking the tray entry this way fires no triggered handler, so setMinToTray is called
    // explicitly before the minimise.
    FMinToTray->setChecked(true);
    Run(FActions.setMinToTray, true);
    Run(FActions.minimizeToTray);
}

void TChromeMenus::ShowSettings(const TUserSettings& settings, const TRunAtStartupEntry& runEntry) {
    FUsePopOut->setChecked(settings.usePopOut);
    // Only the matching edge is ticked and the exclusive group unticks the rest; a value that
    // matches no action leaves the previous tick.
    for (QAction* action : FEdges->actions()) {
        if (action->data().toInt() == static_cast<int>(settings.edge)) action->setChecked(true);
    }
    FMinToTray->setChecked(settings.minToTray);
    FAutoRun->setVisible(runEntry.visible);
    FAutoRun->setChecked(runEntry.ticked);
    FStartMin->setChecked(settings.startMin);
    FStartMax->setChecked(settings.startMax);
}

void TChromeMenus::ApplyTexts(const TTextById& text) {
    // With no text source, the current captions stay.
    if (!text) return;
    for (const TCaption& caption : FCaptions) {
        // Each caption is guarded on its own, so a failing id keeps its prior caption while the
        // rest still change.
        try {
            caption.action->setText(text(caption.id, caption.english));
        } catch (...) {
            DebugOutput::Write("Menu caption " + caption.id + " failed: " + CurrentErrorText());
        }
    }
}

} // namespace tessaloom
