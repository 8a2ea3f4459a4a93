#pragma once
// Starting the application with the user's desktop session. On Linux this is
// an XDG autostart entry: "<application ID>.desktop" in the autostart folder
// of the XDG config home, whose Exec is the running program.

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom {

// The run-at-start-up entry of one application, as the user settings switch it.
class IRunAtStartup {
public:
    virtual ~IRunAtStartup() = default;

    // True when the entry is in place afterwards.
    virtual bool Enable() = 0;
    // True when no entry is left afterwards.
    virtual bool Disable() = 0;
};

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::filesystem::path DefaultAutostartFolder();

// The Exec value that runs `program` without arguments: quoted, with the
// characters that are special inside quotes, "%" and the string escapes
// written as the Desktop Entry rules require. Nothing for a program path that
// a desktop entry cannot hold (not UTF-8, or a control character other than
// tab, line feed and carriage return).
std::string DesktopExecValue(std::string_view program);

class TAutoStartEntry : public IRunAtStartup {
public:
    // `appId` names the file and must be a plain file name; otherwise the
    // entry is never written. `title` becomes its Name (the ID when empty).
    TAutoStartEntry(std::string appId, std::filesystem::path program, std::string title,
                    std::filesystem::path folder = DefaultAutostartFolder());

    // Empty when the application ID cannot name a file.
    const std::filesystem::path& EntryPath() const { return FEntryPath; }

    // Writes the whole entry or, on failure, leaves the previous one as it was.
    bool Enable() override;
    bool Disable() override;

private:
    std::string EntryText() const;

    std::string FAppId;
    std::filesystem::path FProgram;
    std::string FTitle;
    std::filesystem::path FEntryPath;
};

} // namespace tessaloom
