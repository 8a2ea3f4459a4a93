#pragma once
// Values the host computes once at start from its configuration, its command
// line and its environment, and reads unchanged afterwards.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

struct TProjectItem;

// Hash of the executable's full path over its UTF-16 code units: rotate left
// by 5 bits, then exclusive-or the unit in.
std::uint32_t PathHash(std::string_view fullPath);

// "{APP-<file name>-<path hash as 8 upper-case hex digits>}", cut to 255 characters.
std::string InstanceClassName(const std::filesystem::path& executable);

struct StartUpValues {
    std::filesystem::path executable; // full path of the running program
    std::string appFolder;            // its folder, with a trailing "/"
    std::string tempFolder;           // the user's temporary folder (UserTempFolder)
    std::string appId;                // `guid`
    std::string contentId;            // `contentHash`, or `guid` when blank
    std::string settingsKey;          // Software\Brindlecove\Tessaloom\ + application ID
    // The application's own folders, each empty when the application ID is
    // not a plain folder name (IsPlainFolderName): nothing is then created,
    // used or deleted for it. The temporary one is empty too without a
    // temporary folder.
    std::string tempAppFolder;     // temporary folder + application ID
    std::string appDataFolder;     // XDG data home + Brindlecove/Tessaloom/ + application ID
    std::string browserDataFolder; // application data folder + /EdgeCache

    static StartUpValues Compute(const std::filesystem::path& executable, const TProjectItem& project);
};

// The folder to delete once the browser engine has shut down: the browser
// data folder with `delUserDataFolder`, else its cache folder `cacheName` with
// `clearCache`; empty when neither, or without a browser data folder.
std::string BrowserFolderToRemoveAtExit(const StartUpValues& values, const TProjectItem& project,
                                        std::string_view cacheName);

// "Is true" / "is false": the flag equals "true" / "false" ignoring case.
bool IsTrue(std::string_view flag);
bool IsFalse(std::string_view flag);

// The address the browser starts on: "--URL" after a style switch, else a
// web-address home page unchanged, else "file:///" + the home page's file-name part.
std::string StartUrl(const std::vector<std::string>& args, const TProjectItem& project);

// The style switch of the command line, if any.
struct StyleChoice {
    enum class Kind { Configured, File, Resource } kind = Kind::Configured;
    std::string name; // the style file, the resource name, or the configured style in upper case
};
StyleChoice ChooseStyle(const std::vector<std::string>& args, const TProjectItem& project);

// Extra browser switches from `autoPlay`, `disableWebSecurity` and `browserArgs`.
std::string BrowserArguments(const TProjectItem& project);

// The zoom range the browser engine accepts (Qt WebEngine: 0.25 to 5.0); it
// silently ignores a factor outside it, so the host never hands one over.
inline constexpr double kMinZoomFactor = 0.25;
inline constexpr double kMaxZoomFactor = 5.0;

// `zoomFactor` as a number clamped to the engine's range, or 1.0 when it does
// not parse or is not a finite number.
double ZoomFactor(std::string_view text);

} // namespace tessaloom
