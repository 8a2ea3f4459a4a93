#pragma once
// The choices the end user makes in the window's menus, remembered between
// runs in the user's registry under the application's settings key
// ("Software\Brindlecove\Tessaloom\<guid>"), so that two packaged
// applications keep theirs apart. The main window loads them while it is
// created, changes them from the tray menu, and saves them when it closes;
// only the run-at-start-up entry is switched at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaloom {

class IRegistry;
class IRunAtStartup;

// The edge the window pops out from, numbered as stored.
enum class TEdgePosition { epLeft = 0, epTop = 1, epRight = 2, epBottom = 3 };

// "epLeft" ... "epBottom".
std::string_view EdgeName(TEdgePosition edge);
// Read ignoring case; any other text is the left edge.
TEdgePosition EdgeFromName(std::string_view name);

struct TUserSettings {
    bool usePopOut = false;
    TEdgePosition edge = TEdgePosition::epTop;
    bool autoRunAtStartup = false;
    bool minToTray = false;
    bool startMin = false;
    bool startMax = false;
};

// The tray entry "Run at Windows Startup", as the configuration's
// startupBehavior decides it.
struct TRunAtStartupEntry {
    bool visible = false;
    bool ticked = false;
};

// The outer window bounds stored at the last close; each value is missing
// until a first close, or when it was stored with another type.
struct TStoredBounds {
    std::optional<int> left, top, width, height;
};

// The window's outer bounds, as saved at close.
struct TFormPosition {
    int left = 0, top = 0, width = 0, height = 0;
};

// The configuration fields the settings depend on, as their text.
struct TSettingsConfig {
    std::string guid;            // names the settings key and the run entry
    std::string startupBehavior; // 0..3, see Load
    std::string useTrayIcon;     // "true": the tray options are read
};

class TUserSettingsStore {
public:
    // Both must outlive the store.
    TUserSettingsStore(IRegistry& registry, IRunAtStartup& runEntry, TSettingsConfig config);

    // "Software\Brindlecove\Tessaloom\<guid>".
    const std::string& SettingsKey() const { return FSettingsKey; }

    // Reads the settings (missing or mistyped values give their defaults)
    // and puts the run entry in the state startupBehavior asks for:
    //   0: entry hidden, setting off, run entry deleted
    //   1: entry shown, setting read (default off), run entry written or deleted by it
    //   2: as 1, default on
    //   3: entry hidden, setting on, run entry written
    //   other: entry shown unticked, setting off, run entry untouched
    // MinToTray and StartMin are read only when useTrayIcon is "true".
    void Load();

    const TUserSettings& Settings() const { return FSettings; }
    TRunAtStartupEntry RunAtStartupEntry() const { return FRunEntry; }
    bool TrayOptionsRead() const { return FTrayOptions; }

    // The tray menu's changes, kept until Save.
    void SetUsePopOut(bool on) { FSettings.usePopOut = on; }
    void SetEdge(TEdgePosition edge) { FSettings.edge = edge; }
    void SetMinToTray(bool on) { FSettings.minToTray = on; }
    void SetStartMin(bool on) { FSettings.startMin = on; }
    void SetStartMax(bool on) { FSettings.startMax = on; }
    // Switches the run entry at once (the setting itself is saved at close).
    // False when the entry could not be switched.
    bool SetAutoRunAtStartup(bool on);

    // Writes every setting in one go and, when the window is not maximised
    // (bounds given), its bounds to "\Settings\FormPosition". False when the
    // registry could not take them; the previous values then stay whole.
    bool Save(const std::optional<TFormPosition>& bounds);

    TStoredBounds StoredBounds() const;

    // The interface language chosen by the user; empty when none. Written at once.
    std::string UserLanguage() const;
    bool SetUserLanguage(const std::string& name);

private:
    bool ReadBoolean(std::string_view name, bool fallback) const;
    std::optional<std::int64_t> ReadNumber(const std::string& key, std::string_view name) const;
    std::optional<std::string> ReadString(std::string_view name) const;
    bool SwitchRunEntry(bool on);

    IRegistry& FRegistry;
    IRunAtStartup& FRunAtStartup;
    const TSettingsConfig FConfig;
    const std::string FSettingsKey;
    const std::string FKey;         // "<settings key>\Settings"
    const std::string FPositionKey; // "<settings key>\Settings\FormPosition"
    TUserSettings FSettings;
    TRunAtStartupEntry FRunEntry;
    bool FTrayOptions = false;
};

} // namespace tessaloom
