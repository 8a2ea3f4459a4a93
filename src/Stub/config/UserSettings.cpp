/*
 * Keeps the user's menu choices in the registry and keeps the run-at-start-up entry in step with
 * them. Load rebuilds the settings from the registry, falling back one value at a time, and
 * switches the run entry as startupBehavior dictates. The setters change only memory until Save
 * writes everything in a single WriteValues call. Numbers go in as 32-bit DWords and come back
 * through ReadNumber, which also serves the window bounds under the FormPosition key.
 */
#include "config/UserSettings.h"

#include "common/Text.h"
#include "config/StartUpValues.h"
#include "platform/AutoStart.h"
#include "platform/RegistryStore.h"

#include <array>
#include <limits>
#include <vector>

namespace tessaloom {

namespace {

// The array is indexed by the enum's stored number, so its order must match TEdgePosition;
// EdgeName's at() throws std::out_of_range for a value outside 0 to 3.
constexpr std::array<std::string_view, 4> kEdgeNames{"epLeft", "epTop", "epRight", "epBottom"};

// Booleans are stored as the registry's 32-bit numbers 0 and 1.
TRegistryValue StoredBoolean(bool on) { return TRegistryValue::DWord(on ? 1 : 0); }

// Bounds are 32-bit numbers; a negative one is kept as its two's complement.
TRegistryValue StoredInteger(int value) { return TRegistryValue::DWord(static_cast<std::uint32_t>(value)); }

} // namespace

std::string_view EdgeName(TEdgePosition edge) { return kEdgeNames.at(static_cast<std::size_t>(edge)); }

TEdgePosition EdgeFromName(std::string_view name) {
    for (std::size_t i = 0; i < kEdgeNames.size(); ++i)
        if (SameText(name, kEdgeNames[i])) return static_cast<TEdgePosition>(i);
    // An unknown name falls to the left edge, whereas a missing popPos reads as epTop in Load.
    return TEdgePosition::epLeft;
}

// Members are initialised in declaration order, and FSettingsKey, FKey and FPositionKey each build
// on FConfig or the one before; reordering those declarations would build them from members not
// yet constructed.
TUserSettingsStore::TUserSettingsStore(IRegistry& registry, IRunAtStartup& runEntry, TSettingsConfig config)
    : FRegistry(registry),
      FRunAtStartup(runEntry),
      FConfig(std::move(config)),
      FSettingsKey("Software\\Brindlecove\\Tessaloom\\" + FConfig.guid),
      FKey(FSettingsKey + "\\Settings"),
      FPositionKey(FKey + "\\FormPosition") {}

// A value of another type than expected (a string where a number belongs, a
// number where a name belongs) reads as missing: its default applies, and
// the next save writes the value with its proper type.
std::optional<std::int64_t> TUserSettingsStore::ReadNumber(const std::string& key, std::string_view name) const {
    const auto result = FRegistry.ReadValue(key, name);
    if (!result.Ok() || !result.Value()) return std::nullopt;
    const TRegistryValue& value = *result.Value();
    if (value.Type() != TRegistryType::DWord) return std::nullopt;
    // Read back as the signed 32-bit number it was written from.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.Number()));
}

bool TUserSettingsStore::ReadBoolean(std::string_view name, bool fallback) const {
    const auto number = ReadNumber(FKey, name);
    return number ? *number != 0 : fallback;
}

std::optional<std::string> TUserSettingsStore::ReadString(std::string_view name) const {
    const auto result = FRegistry.ReadValue(FKey, name);
    if (!result.Ok() || !result.Value() || !result.Value()->IsText()) return std::nullopt;
    return result.Value()->Text();
}

bool TUserSettingsStore::SwitchRunEntry(bool on) { return on ? FRunAtStartup.Enable() : FRunAtStartup.Disable(); }

void TUserSettingsStore::Load() {
    // The reset comes first so that a repeated Load keeps nothing from before: with the tray off,
    // MinToTray and StartMin stay false.
    FSettings = TUserSettings{};
    FSettings.usePopOut = ReadBoolean("UsePopOut", false);
    FSettings.edge = EdgeFromName(ReadString("popPos").value_or(std::string(EdgeName(TEdgePosition::epTop))));

    // Text that ParseInteger cannot read, including a blank, acts as 0.
    switch (ParseInteger(FConfig.startupBehavior).value_or(0)) {
        case 0:
            FRunEntry = {false, false};
            FSettings.autoRunAtStartup = false;
            SwitchRunEntry(false);
            break;
        case 1:
        case 2: {
            // Only 2 makes a missing value default to on; 1 defaults to off.
            const bool fallback = ParseInteger(FConfig.startupBehavior) == 2;
            FSettings.autoRunAtStartup = ReadBoolean("AutoRunAtStartup", fallback);
            FRunEntry = {true, FSettings.autoRunAtStartup};
            SwitchRunEntry(FSettings.autoRunAtStartup);
            break;
        }
        case 3:
            FRunEntry = {false, true};
            FSettings.autoRunAtStartup = true;
            SwitchRunEntry(true);
            break;
        // For a value such as 7 or -1, the entry shows unticked and the existing run entry is left
        // as it is.
        default:
            FRunEntry = {true, false};
            FSettings.autoRunAtStartup = false;
            break;
    }

    FTrayOptions = IsTrue(FConfig.useTrayIcon);
    if (FTrayOptions) {
        FSettings.minToTray = ReadBoolean("MinToTray", false);
        FSettings.startMin = ReadBoolean("StartMin", false);
    }
    FSettings.startMax = ReadBoolean("StartMax", false);
}

bool TUserSettingsStore::SetAutoRunAtStartup(bool on) {
    // The setting and the tick follow the request even when switching the entry fails; only the
    // returned result shows the failure.
    FSettings.autoRunAtStartup = on;
    FRunEntry.ticked = on;
    return SwitchRunEntry(on);
}

bool TUserSettingsStore::Save(const std::optional<TFormPosition>& bounds) {
    // All six values are written every time, including tray options that Load skipped, which go
    // out as they stand in memory.
    std::vector<TRegistryWrite> writes{
        {FKey, "UsePopOut", StoredBoolean(FSettings.usePopOut)},
        {FKey, "popPos", TRegistryValue::String(std::string(EdgeName(FSettings.edge)))},
        {FKey, "AutoRunAtStartup", StoredBoolean(FSettings.autoRunAtStartup)},
        {FKey, "MinToTray", StoredBoolean(FSettings.minToTray)},
        {FKey, "StartMin", StoredBoolean(FSettings.startMin)},
        {FKey, "StartMax", StoredBoolean(FSettings.startMax)},
    };
    if (bounds) {
        // A left edge of -8 is stored as $FFFFFFF8.
        writes.push_back({FPositionKey, "Left", StoredInteger(bounds->left)});
        writes.push_back({FPositionKey, "Top", StoredInteger(bounds->top)});
        writes.push_back({FPositionKey, "Width", StoredInteger(bounds->width)});
        writes.push_back({FPositionKey, "Height", StoredInteger(bounds->height)});
    }
    // One transaction: a close cut short leaves the previous settings whole.
    return FRegistry.WriteValues(writes).Ok();
}

TStoredBounds TUserSettingsStore::StoredBounds() const {
    // Each bound is read on its own, so a damaged one leaves the others intact; ReadNumber's
    // result always fits an int here.
    const auto read = [this](std::string_view name) -> std::optional<int> {
        const auto number = ReadNumber(FPositionKey, name);
        if (!number) return std::nullopt;
        return static_cast<int>(*number);
    };
    return {read("Left"), read("Top"), read("Width"), read("Height")};
}

std::string TUserSettingsStore::UserLanguage() const { return ReadString("UserLanguage").value_or(std::string()); }

bool TUserSettingsStore::SetUserLanguage(const std::string& name) {
    // This is written immediately and on its own, outside Save's single batch.
    return FRegistry.WriteValue(FKey, "UserLanguage", TRegistryValue::String(name)).Ok();
}

} // namespace tessaloom
