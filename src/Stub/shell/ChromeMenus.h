#pragma once
// The main window's two popup menus: the tray menu (`PresetTrayPopupMenu`)
// with the user's window choices, and the browse menu (`BrowsePopupMenu`)
// the page gets as its context menu. Both are built once and kept; the
// window shell reacts to the entries through TChromeActions, so the menus
// know nothing of the window, the browser or the settings store.

#include "config/UserSettings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace tessaloom {

// The browser's editing commands behind the browse menu's entries.
enum class TEditingCommand { Cut, Copy, Paste, Undo, Redo, Print };

// What each entry asks the window shell to do. An empty function makes its
// entry do nothing. The check marks are already switched when a setter is
// called.
struct TChromeActions {
    // Tray menu.
    std::function<void()> bringUp;
    std::function<void(bool)> setUsePopOut;
    std::function<void(TEdgePosition)> setEdge;
    std::function<void(bool)> setMinToTray;
    // Switches the run-at-start-up entry at once; false when that failed,
    // and the check mark then goes back to what is really there.
    std::function<bool(bool)> setAutoRun;
    std::function<void(bool)> setStartMin;
    std::function<void(bool)> setStartMax;
    // Both menus.
    std::function<void()> language;
    std::function<void()> developerConsole;
    std::function<void()> about;
    std::function<void()> help;
    std::function<void()> exit; // set the exit-requested flag and close
    // Browse menu.
    std::function<void(TEditingCommand)> edit; // focus the browser first
    std::function<void()> home;
    std::function<void()> back;
    std::function<void()> forward;
    std::function<void()> screenshot;
    // Called after setMinToTray(true): minimise the application.
    std::function<void()> minimizeToTray;
};

// Which optional entries exist, from the configuration.
struct TChromeMenuOptions {
    bool aboutHidden = false;  // disableAboutFrm is "True"
    bool allLanguages = false; // the Language entries
    bool developer = false;    // the Developer Console entry
};

// The caption for a text id; `english` is the built-in caption, for when the
// language tables have nothing better.
using TTextById = std::function<QString(std::string_view id, const QString& english)>;

class TChromeMenus : public QObject {
public:
    TChromeMenus(const TChromeMenuOptions& options, TChromeActions actions, QObject* parent = nullptr);
    ~TChromeMenus() override;
    TChromeMenus(const TChromeMenus&) = delete;
    TChromeMenus& operator=(const TChromeMenus&) = delete;

    QMenu& TrayMenu() const { return *FTrayMenu; }
    QMenu& BrowseMenu() const { return *FBrowseMenu; }

    // Ticks the tray entries from the loaded settings and shows the
    // run-at-start-up entry as the start-up behaviour decides it. Until
    // then the entries show the defaults of TUserSettings.
    void ShowSettings(const TUserSettings& settings, const TRunAtStartupEntry& runEntry);

    // Sets every caption from its text id; before this the built-in English
    // captions stand.
    void ApplyTexts(const TTextById& text);

private:
    QAction* AddEntry(QMenu& menu, std::string_view id, const QString& english);
    void BuildTrayMenu(const TChromeMenuOptions& options);
    void BuildBrowseMenu(const TChromeMenuOptions& options);
    void OnStartMin(bool on);
    void OnStartMax(bool on);
    void OnAutoRun(bool on);
    void OnMinimizeToTray();

    // Runs an action of the window shell; what it throws ends here.
    template <typename Fn, typename... Args>
    void Run(const Fn& fn, Args... args);

    struct TCaption {
        QAction* action; // owned by its menu
        std::string id;
        QString english;
    };

    TChromeActions FActions;
    std::unique_ptr<QMenu> FTrayMenu;
    std::unique_ptr<QMenu> FBrowseMenu;
    std::vector<TCaption> FCaptions;
    QAction* FUsePopOut = nullptr;
    QActionGroup* FEdges = nullptr;
    QAction* FMinToTray = nullptr;
    QAction* FAutoRun = nullptr;
    QAction* FStartMin = nullptr;
    QAction* FStartMax = nullptr;
};

} // namespace tessaloom
