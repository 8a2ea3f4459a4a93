// The user's remembered choices in a real registry store, the run-at-start-up
// entry as an autostart file, and where the window first appears.

#include "config/UserSettings.h"
#include "config/WindowPlacement.h"

#include "platform/AutoStart.h"
#include "platform/RegistryStore.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

// The identifier every store built by the fixture is given; the two key paths below hold the same
// text, so the tests can read back, raw, what a store wrote under it.
constexpr const char* kGuid = "{5A0B6C1D-2E3F-4A5B-8C7D-9E0F1A2B3C4D}";
// Key of the flags and the edge; its absence after Load shows that loading alone writes nothing.
constexpr const char* kSettings = "Software\\Brindlecove\\Tessaloom\\{5A0B6C1D-2E3F-4A5B-8C7D-9E0F1A2B3C4D}\\Settings";
// Subkey of kSettings for the window's bounds, seeded with a lone Left value to give a partial
// set.
constexpr const char* kPosition =
    "Software\\Brindlecove\\Tessaloom\\{5A0B6C1D-2E3F-4A5B-8C7D-9E0F1A2B3C4D}\\Settings\\FormPosition";

// The run entry as the settings leave it.
class RecordingRunEntry : public IRunAtStartup {
public:
    // Untouched means neither Enable nor Disable ran since the field was last reset; Written and
    // Deleted record only the most recent call.
    enum class State { Untouched, Written, Deleted };
    // Both calls always succeed and only record, so these fixture tests never see a failing run
    // entry; the real file entry is driven in the two-application and autostart tests.
    bool Enable() override {
        FState = State::Written;
        return true;
    }
    bool Disable() override {
        FState = State::Deleted;
        return true;
    }
    // Public so a test can read the outcome and reset it between table rows.
    State FState = State::Untouched;
};
using State = RecordingRunEntry::State;

// Each test gets a fresh temporary folder, a registry file inside it and one recording run entry;
// every store built through Settings() shares them, so a second store stands for the program's
// next start.
class UserSettingsTest : public testing::Test {
protected:
    // Startup behaviour and tray flag arrive as the strings a configuration would hold and are
    // parsed by the store; "0" and "true" are what most tests need.
    TUserSettingsStore Settings(const std::string& startupBehavior = "0", const std::string& useTrayIcon = "true") {
        return TUserSettingsStore(FStore, FRunEntry, {kGuid, startupBehavior, useTrayIcon});
    }
    // Writes a value straight into the registry, as an earlier run would have left it, before a
    // store loads it.
    void Store(const std::string& key, const std::string& name, TRegistryValue value) {
        ASSERT_TRUE(FStore.WriteValue(key, name, std::move(value)).Ok());
    }

    TempDir FDir;
    // Declared after FDir, so the folder exists before the registry file is opened in it and
    // outlives the store.
    TRegistryStore FStore{FDir / "registry.sqlite3"};
    RecordingRunEntry FRunEntry;
};

TEST_F(UserSettingsTest, FirstRunHasTheDefaultsAndTheFirstCloseMakesBothKeys) {
    TUserSettingsStore settings = Settings();
    settings.Load();
    const TUserSettings& loaded = settings.Settings();
    EXPECT_FALSE(loaded.usePopOut);
    EXPECT_EQ(loaded.edge, TEdgePosition::epTop);
    EXPECT_FALSE(loaded.minToTray || loaded.startMin || loaded.startMax || loaded.autoRunAtStartup);
    // nullopt rather than 0: with no saved position the bounds are absent, not zero.
    EXPECT_EQ(settings.StoredBounds().left, std::nullopt);
    EXPECT_EQ(settings.UserLanguage(), "");
    // Load with nothing stored writes nothing; the key first appears at Save.
    EXPECT_FALSE(FStore.KeyExists(kSettings).Value());

    settings.SetUsePopOut(true);
    settings.SetEdge(TEdgePosition::epBottom);
    settings.SetMinToTray(true);
    // A negative left, as for a window on a screen left of the primary one, has to come back
    // unchanged after the reload below.
    ASSERT_TRUE(settings.Save(TFormPosition{-20, 40, 1000, 600}));
    // Flags are stored as DWORD 0 or 1 and the edge as its enumerator's name; StartMax shows that
    // flags left at their defaults are written too.
    EXPECT_EQ(FStore.ReadValue(kSettings, "UsePopOut").Value(), TRegistryValue::DWord(1));
    EXPECT_EQ(FStore.ReadValue(kSettings, "popPos").Value(), TRegistryValue::String("epBottom"));
    EXPECT_EQ(FStore.ReadValue(kSettings, "StartMax").Value(), TRegistryValue::DWord(0));

    // A second store over the same registry stands for the next start; it sees only what Save
    // wrote.
    TUserSettingsStore next = Settings();
    next.Load();
    EXPECT_TRUE(next.Settings().usePopOut);
    EXPECT_TRUE(next.Settings().minToTray);
    EXPECT_EQ(next.Settings().edge, TEdgePosition::epBottom);
    const TStoredBounds bounds = next.StoredBounds();
    EXPECT_EQ(bounds.left, -20);
    EXPECT_EQ(bounds.top, 40);
    EXPECT_EQ(bounds.width, 1000);
    EXPECT_EQ(bounds.height, 600);
}

TEST_F(UserSettingsTest, ClosingMaximisedLeavesTheStoredBoundsAlone) {
    // Only Left is seeded, so the stored bounds start partial.
    Store(kPosition, "Left", TRegistryValue::DWord(10));
    TUserSettingsStore settings = Settings();
    settings.Load();
    settings.SetStartMax(true);
    // nullopt is what a maximised window passes: Save writes the flags, StartMax = 1 here, and
    // neither overwrites nor fills the seeded bounds, so left stays 10 and width stays absent.
    ASSERT_TRUE(settings.Save(std::nullopt));
    EXPECT_EQ(settings.StoredBounds().left, 10);
    EXPECT_EQ(settings.StoredBounds().width, std::nullopt);
    EXPECT_EQ(FStore.ReadValue(kSettings, "StartMax").Value(), TRegistryValue::DWord(1));
}

TEST_F(UserSettingsTest, TheEdgeIsReadIgnoringCaseAndAnythingElseIsTheLeftEdge) {
    // Name matching ignores case, so "EPRIGHT" and "epbottom" are found; a string that names no
    // edge, the empty one included, gives epLeft, while a non-string value counts as no value and
    // leaves the default epTop.
    const struct {
        std::optional<TRegistryValue> stored;
        TEdgePosition edge;
    } cases[] = {
        {TRegistryValue::String("EPRIGHT"), TEdgePosition::epRight},
        {TRegistryValue::String("epbottom"), TEdgePosition::epBottom},
        {TRegistryValue::String("epMiddle"), TEdgePosition::epLeft},
        {TRegistryValue::String(""), TEdgePosition::epLeft},
        // A value of another type is missing: the default edge.
        {TRegistryValue::DWord(2), TEdgePosition::epTop},
    };
    // All cases write the same value name in one registry, each overwriting the last before a
    // fresh store loads it.
    for (const auto& c : cases) {
        Store(kSettings, "popPos", *c.stored);
        TUserSettingsStore settings = Settings();
        settings.Load();
        EXPECT_EQ(settings.Settings().edge, c.edge);
    }
}

TEST_F(UserSettingsTest, StartupBehaviorDecidesTheTrayEntryTheSettingAndTheRunEntry) {
    // Rows read: "0", or anything that is not a number, hides the tray item, clears the setting
    // and deletes the run entry whatever is stored; "1" shows it and follows the stored value, off
    // when none; "2" shows it and follows the stored value, on when none; "3" hides it but forces
    // the setting on and writes the entry, ignoring a stored off; "7" shows an unticked item and
    // leaves the run entry alone.
    const struct {
        const char* behavior;
        // nullopt means the value is absent for that row, not stored as false.
        std::optional<bool> stored; // AutoRunAtStartup
        bool visible, ticked, setting;
        State runEntry;
    } rows[] = {
        {"0", true, false, false, false, State::Deleted},
        {"1", std::nullopt, true, false, false, State::Deleted},
        {"1", true, true, true, true, State::Written},
        {"2", std::nullopt, true, true, true, State::Written},
        {"2", false, true, false, false, State::Deleted},
        {"3", false, false, true, true, State::Written},
        {"7", true, true, false, false, State::Untouched},
        {"", true, false, false, false, State::Deleted}, // does not parse: 0
        {"two", true, false, false, false, State::Deleted},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("startupBehavior ") + row.behavior);
        // Rows share one registry, so the previous row's value is removed first; the first row
        // shows that deleting an absent value still succeeds.
        ASSERT_TRUE(FStore.DeleteValue(kSettings, "AutoRunAtStartup").Ok());
        if (row.stored) Store(kSettings, "AutoRunAtStartup", TRegistryValue::DWord(*row.stored ? 1 : 0));
        // Reset per row, so Untouched in the "7" row proves its Load called neither Enable nor
        // Disable.
        FRunEntry.FState = State::Untouched;
        TUserSettingsStore settings = Settings(row.behavior);
        // Load itself brings the run entry in line with the resolved setting; no Save is needed
        // for the State column.
        settings.Load();
        EXPECT_EQ(settings.RunAtStartupEntry().visible, row.visible);
        EXPECT_EQ(settings.RunAtStartupEntry().ticked, row.ticked);
        EXPECT_EQ(settings.Settings().autoRunAtStartup, row.setting);
        EXPECT_EQ(FRunEntry.FState, row.runEntry);
    }
}

TEST_F(UserSettingsTest, TheTrayMenuSwitchesTheRunEntryAtOnceAndTheRestAtClose) {
    // With behaviour "1" and nothing stored the item starts unticked; ticking it calls Enable at
    // once, yet the settings key stays unwritten until Save records AutoRunAtStartup = 1.
    TUserSettingsStore settings = Settings("1");
    settings.Load();
    ASSERT_TRUE(settings.SetAutoRunAtStartup(true));
    EXPECT_EQ(FRunEntry.FState, State::Written);
    EXPECT_FALSE(FStore.KeyExists(kSettings).Value());
    ASSERT_TRUE(settings.Save(std::nullopt));
    EXPECT_EQ(FStore.ReadValue(kSettings, "AutoRunAtStartup").Value(), TRegistryValue::DWord(1));
}

TEST_F(UserSettingsTest, TrayOptionsAreReadOnlyWithTheTrayIcon) {
    // All three are stored on, so any false read back comes from the tray flag, not the registry.
    Store(kSettings, "MinToTray", TRegistryValue::DWord(1));
    Store(kSettings, "StartMin", TRegistryValue::DWord(1));
    Store(kSettings, "StartMax", TRegistryValue::DWord(1));
    // Only "TRUE" means a tray icon here, matched case-insensitively like the fixture's default
    // "true"; "false" and an empty string both turn it off, and then MinToTray and StartMin read
    // as false while StartMax is read regardless.
    for (const char* useTrayIcon : {"TRUE", "false", ""}) {
        TUserSettingsStore settings = Settings("0", useTrayIcon);
        settings.Load();
        const bool tray = std::string(useTrayIcon) == "TRUE";
        EXPECT_EQ(settings.Settings().minToTray, tray) << useTrayIcon;
        EXPECT_EQ(settings.Settings().startMin, tray) << useTrayIcon;
        EXPECT_TRUE(settings.Settings().startMax) << useTrayIcon;
    }
}

// Both stores share one registry file and one autostart folder; their identifiers pick separate
// settings keys and separate entry files.
TEST_F(UserSettingsTest, TwoApplicationsKeepTheirSettingsAndRunEntriesApart) {
    const fs::path autostart = FDir / "autostart";
    TAutoStartEntry firstEntry("{11111111-1111-1111-1111-111111111111}", "/opt/first/app", "First", autostart);
    TAutoStartEntry secondEntry("{22222222-2222-2222-2222-222222222222}", "/opt/second/app", "Second", autostart);
    TUserSettingsStore first(FStore, firstEntry, {"{11111111-1111-1111-1111-111111111111}", "3", "true"});
    TUserSettingsStore second(FStore, secondEntry, {"{22222222-2222-2222-2222-222222222222}", "1", "true"});

    // Behaviour "3" makes the first Load write the first entry; behaviour "1" with nothing stored
    // makes the second Load delete the second, which the existence checks below rely on.
    first.Load();
    second.Load();
    first.SetUsePopOut(true);
    ASSERT_TRUE(first.Save(TFormPosition{1, 2, 3, 4}));
    ASSERT_TRUE(second.Save(std::nullopt));
    // The language is written at once, without a Save, and only under the first identifier.
    ASSERT_TRUE(first.SetUserLanguage("german"));

    // Reloading the second after the first saved shows that none of the first's values landed
    // under the second key.
    second.Load();
    EXPECT_FALSE(second.Settings().usePopOut);
    EXPECT_EQ(second.StoredBounds().left, std::nullopt);
    EXPECT_EQ(second.UserLanguage(), "");
    EXPECT_EQ(first.UserLanguage(), "german");
    EXPECT_TRUE(fs::exists(firstEntry.EntryPath()));
    EXPECT_FALSE(fs::exists(secondEntry.EntryPath()));
    // Each tray switch touches only its own file in the shared folder.
    ASSERT_TRUE(second.SetAutoRunAtStartup(true));
    ASSERT_TRUE(first.SetAutoRunAtStartup(false));
    EXPECT_FALSE(fs::exists(firstEntry.EntryPath()));
    EXPECT_TRUE(fs::exists(secondEntry.EntryPath()));
}

TEST(AutoStartTest, TheEntryRunsTheProgramQuotedByTheDesktopEntryRules) {
    // Quoting runs in two layers: each double quote, backquote, dollar sign and backslash gets a
    // backslash, then every backslash is doubled again for the string value, so a quote becomes
    // \\" and one backslash four; a percent sign is doubled; the two bad paths give an empty
    // string.
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/opt/app/run", R"("/opt/app/run")"},
        {"/opt/My App/run", R"("/opt/My App/run")"},
        {R"(/opt/a"b`c$d\e/run)", R"("/opt/a\\"b\\`c\\$d\\\\e/run")"},
        {"/opt/100%/run", R"("/opt/100%%/run")"},
        {"/opt/bad\x01/run", ""},
        {"/opt/bad\xC3/run", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.program), c.exec) << c.program;

    TempDir dir;
    TAutoStartEntry entry(kGuid, "/opt/My App/run", "My App", dir / "autostart");
    // The file name is the identifier plus ".desktop" in a folder that nothing here creates
    // beforehand, so the successful Enable has to make it.
    EXPECT_EQ(entry.EntryPath(), dir / "autostart" / (std::string(kGuid) + ".desktop"));
    ASSERT_TRUE(entry.Enable());
    EXPECT_EQ(ReadFile(entry.EntryPath()),
              "[Desktop Entry]\nType=Application\nName=My App\nExec=\"/opt/My App/run\"\nTerminal=false\n");
    // A second Enable replaces the file; Disable of an entry already gone still reports success.
    ASSERT_TRUE(entry.Enable()); // again, over the old one
    ASSERT_TRUE(entry.Disable());
    EXPECT_FALSE(fs::exists(entry.EntryPath()));
    EXPECT_TRUE(entry.Disable());

    // What is not an entry of ours is neither written nor deleted.
    TAutoStartEntry escaping("../escape", "/opt/app/run", "", dir / "autostart");
    // An identifier that would leave the folder yields no path at all, and Enable refuses it.
    EXPECT_TRUE(escaping.EntryPath().empty());
    EXPECT_FALSE(escaping.Enable());
    // A directory standing at the entry's path is not deleted: Disable fails and leaves its
    // content.
    fs::create_directories(entry.EntryPath() / "kept");
    EXPECT_FALSE(entry.Disable());
    EXPECT_TRUE(fs::exists(entry.EntryPath() / "kept"));
    TAutoStartEntry unwritable(kGuid, "/opt/bad\x01/run", "", dir / "other");
    // The program path cannot be quoted, so there is no Exec value and Enable fails.
    EXPECT_FALSE(unwritable.Enable());
}

// Placement, frame 10 x 30 around the client area, one 1920 x 1080 screen
// with a 40-pixel panel on top.
TPlacementInput Placement(TPlacementConfig config, TStoredBounds stored = {}) {
    // Arguments: the configuration, the stored bounds, the window's current bounds as x, y, width
    // and height, the horizontal and vertical frame, and the screens' work areas, here left 0, top
    // 40, 1920 wide and 1040 high.
    return {std::move(config), stored, TRect{5, 5, 300, 200}, 10, 30, {TRect{0, 40, 1920, 1040}}};
}

TEST(WindowPlacementTest, SizeAndPositionFollowTheConfigurationAndTheStoredBounds) {
    const TStoredBounds stored{100, 120, 1200, 700};
    // Defaults trace as width 900 + 2 x margin 30 + frame 10 = 970 and height 500 + 60 + 30 = 590,
    // centred at left (1920 - 970) / 2 = 475; with margin "0", 800 + 10 = 810 and 600 + 30 = 630.
    // Stored bounds are outer sizes with no frame added, and an empty saveUserWinPos centres while
    // an explicit "false" leaves the window at its current 5, 5.
    const struct {
        const char* what;
        TPlacementInput input;
        TPlacement expected;
    } cases[] = {
        {"defaults: 900 x 500 plus margins and frame, centred",
         Placement({}),
         {{475, 40 + (1040 - 590) / 2, 970, 590}, TPlacementMode::Centred}},
        {"configured size and margin",
         Placement({.width = "800", .height = "600", .appMargin = "0"}),
         {{555, 40 + (1040 - 630) / 2, 810, 630}, TPlacementMode::Centred}},
        {"unparsable numbers take their defaults",
         Placement({.width = "wide", .height = "", .appMargin = "x"}),
         {{475, 40 + (1040 - 590) / 2, 970, 590}, TPlacementMode::Centred}},
        {"stored bounds when resizable and saving",
         Placement({.resizable = "True", .saveUserWinPos = "TRUE"}, stored),
         {{100, 120, 1200, 700}, TPlacementMode::Stored}},
        {"not resizable: stored position, configured size",
         Placement({.saveUserWinPos = "true"}, stored),
         {{100, 120, 970, 590}, TPlacementMode::Stored}},
        {"not saving: stored bounds ignored",
         Placement({.resizable = "true"}, stored),
         {{475, 40 + (1040 - 590) / 2, 970, 590}, TPlacementMode::Centred}},
        {"saving switched off: the window manager places it",
         Placement({.resizable = "true", .saveUserWinPos = "false"}, stored),
         {{5, 5, 970, 590}, TPlacementMode::WindowManager}},
        {"centerWin wins over a stored position",
         Placement({.resizable = "true", .saveUserWinPos = "true", .centerWin = "true"}, stored),
         {{360, 40 + (1040 - 700) / 2, 1200, 700}, TPlacementMode::Centred}},
        {"a position off every screen is centred",
         Placement({.resizable = "true", .saveUserWinPos = "true"}, {3000, 120, 1200, 700}),
         {{360, 40 + (1040 - 700) / 2, 1200, 700}, TPlacementMode::Centred}},
        {"a stored size that cannot be a window's is not taken",
         Placement({.resizable = "true", .saveUserWinPos = "true"}, {100, 120, 0, -5}),
         {{100, 120, 970, 590}, TPlacementMode::Stored}},
        {"full screen: only centred, size untouched",
         Placement({.fullScreen = "TRUE", .resizable = "true", .saveUserWinPos = "true"}, stored),
         {{810, 40 + (1040 - 200) / 2, 300, 200}, TPlacementMode::Centred}},
    };
    // Each case builds its own input, so one case's configuration never reaches the next.
    for (const auto& c : cases) {
        const TPlacement placement = PlaceWindow(c.input);
        EXPECT_EQ(placement.bounds, c.expected.bounds) << c.what;
        EXPECT_EQ(placement.mode, c.expected.mode) << c.what;
    }
}

} // namespace
} // namespace tessaloom
