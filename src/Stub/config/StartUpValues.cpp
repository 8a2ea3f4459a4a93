/*
 * Derives the start-up values from the executable's path, the configuration record, the command
 * line and environment variables. Compute fills StartUpValues once, and its application folders
 * stay empty unless the guid is a plain folder name; BrowserFolderToRemoveAtExit then returns
 * nothing for them. The remaining functions each read one configuration text or command-line
 * switch and fall back to a fixed value when it does not fit.
 */
#include "config/StartUpValues.h"

#include "common/DebugOutput.h"
#include "common/Text.h"
#include "config/ProjectManager.h"
#include "platform/PrivateFolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessaloom {
namespace fs = std::filesystem;

namespace {

// An empty folder, as for a path without a parent part, becomes "/".
std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A variable that is set but empty counts as unset.
std::string EnvironmentFolder(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string HomeFolder() { return EnvironmentFolder("HOME", "/tmp"); }

} // namespace

std::uint32_t PathHash(std::string_view fullPath) {
    const std::string units = Utf8ToUtf16Le(fullPath);
    std::uint32_t hash = 0;
    // Pairs of bytes form little-endian UTF-16 units, and an odd trailing byte is skipped. For
    // "AB": after "A" the hash is $41, and after "B" it is ($41 << 5) ^ $42 = $862.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        const auto unit = static_cast<std::uint32_t>(static_cast<unsigned char>(units[i]) |
                                                     static_cast<unsigned char>(units[i + 1]) << 8);
        hash = ((hash << 5) | (hash >> 27)) ^ unit;
    }
    return hash;
}

std::string InstanceClassName(const fs::path& executable) {
    char hash[9];
    // Nine bytes hold the exactly eight digits that "%8.8X" yields, plus the terminating zero.
    std::snprintf(hash, sizeof hash, "%8.8X", PathHash(executable.string()));
    std::string name = "{APP-" + executable.filename().string() + "-" + hash + "}";
    if (name.size() > 255) name.resize(255);
    return name;
}

StartUpValues StartUpValues::Compute(const fs::path& executable, const TProjectItem& project) {
    StartUpValues v;
    v.executable = executable;
    v.appFolder = WithTrailingSlash(executable.parent_path().string());
    v.tempFolder = UserTempFolder();
    v.appId = project.FGUID;
    v.contentId = ContentIdOf(project);
    // Built the same way as the key in TUserSettingsStore's constructor, so both name the same
    // registry key for one guid.
    v.settingsKey = "Software\\Brindlecove\\Tessaloom\\" + v.appId;
    // The folders below are deleted again at close or on request, so a guid
    // that would lead elsewhere ("." being the temporary folder itself,
    // "../x" a folder beside it) gets no folders at all.
    if (!IsPlainFolderName(v.appId)) {
        DebugOutput::Write("guid is not a plain folder name, no application folders: " + v.appId);
        return v;
    }
    if (!v.tempFolder.empty()) v.tempAppFolder = v.tempFolder + v.appId;
    // With neither XDG_DATA_HOME nor HOME set, this becomes /tmp/.local/share.
    const std::string dataHome = EnvironmentFolder("XDG_DATA_HOME", HomeFolder() + "/.local/share");
    v.appDataFolder = (fs::path(dataHome) / "Brindlecove" / "Tessaloom" / v.appId).string();
    v.browserDataFolder = v.appDataFolder + "/EdgeCache";
    return v;
}

std::string BrowserFolderToRemoveAtExit(const StartUpValues& values, const TProjectItem& project,
                                        std::string_view cacheName) {
    if (values.browserDataFolder.empty()) return {};
    // Deleting the whole data folder takes precedence over clearing the cache, and a cache name
    // that could lead elsewhere is never joined on.
    if (IsTrue(project.FDelUserDataFolder)) return values.browserDataFolder;
    if (IsTrue(project.FClearCache) && IsPlainFolderName(cacheName))
        return values.browserDataFolder + "/" + std::string(cacheName);
    return {};
}

// No trimming is done: " true" is neither true nor false.
bool IsTrue(std::string_view flag) { return ToLowerAscii(flag) == "true"; }
bool IsFalse(std::string_view flag) { return ToLowerAscii(flag) == "false"; }

std::string StartUrl(const std::vector<std::string>& args, const TProjectItem& project) {
    // This needs at least five arguments, with a style switch first and "--URL" third after it:
    // prog --STYLE Dark --URL page.html starts on page.html.
    if (args.size() > 4 && args[3] == "--URL" && !args[4].empty() &&
        (args[1] == "--STYLE-FILE" || args[1] == "--STYLE"))
        return args[4];
    const std::string lower = ToLowerAscii(project.FHomePage);
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("ftp://"))
        return project.FHomePage;
    const std::size_t cut = project.FHomePage.find_last_of("\\:");
    return "file:///" + (cut == std::string::npos ? project.FHomePage : project.FHomePage.substr(cut + 1));
}

StyleChoice ChooseStyle(const std::vector<std::string>& args, const TProjectItem& project) {
    // Either switch needs its name as the next argument; otherwise the configured style is
    // upper-cased, in ASCII only.
    if (args.size() > 2 && args[1] == "--STYLE-FILE") return {StyleChoice::Kind::File, args[2]};
    if (args.size() > 2 && args[1] == "--STYLE") return {StyleChoice::Kind::Resource, args[2]};
    std::string upper = project.FStyle;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return {StyleChoice::Kind::Configured, upper};
}

std::string BrowserArguments(const TProjectItem& project) {
    std::vector<std::string> items;
    if (IsTrue(project.FAutoPlay)) items.emplace_back("--autoplay-policy=no-user-gesture-required");
    if (IsTrue(project.FDisableWebSecurity)) items.emplace_back("--disable-web-security");
    if (!project.FBrowserArgs.empty()) items.push_back(project.FBrowserArgs);
    std::string joined;
    // Items are joined with single spaces, and browserArgs is appended as one piece, unchanged.
    for (const std::string& item : items) joined += (joined.empty() ? "" : " ") + item;
    return joined;
}

double ZoomFactor(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    double value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // Blank input or trailing text gives 1.0, so "1.5x" is not 1.5; "10" clamps to 5.0 and "0.1"
    // to 0.25.
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || trimmed.empty()) return 1.0;
    // "nan" and "inf" are numbers to the parser but no zoom: NaN would pass
    // the clamp and leave the page blank.
    if (!std::isfinite(value)) return 1.0;
    return std::clamp(value, kMinZoomFactor, kMaxZoomFactor);
}

} // namespace tessaloom
