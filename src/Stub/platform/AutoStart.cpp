#include "platform/AutoStart.h"

#include "common/DebugOutput.h"
#include "common/FileIO.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "platform/PrivateFolder.h"
#include "platform/XdgConfig.h"

#include <cstdio>
#include <optional>
#include <system_error>

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

// A desktop entry's string values are UTF-8 without control characters;
// these three have escapes of their own.
bool FitsDesktopEntry(std::string_view text) {
    if (!IsWellFormedUtf8(text) && !text.empty()) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) return false;
    }
    return true;
}

// The escapes of string values, applied to the whole value when the file is
// read, before anything else.
std::string EscapeStringValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

} // namespace

fs::path DefaultAutostartFolder() {
    const fs::path config = XdgConfigHome();
    return config.empty() ? fs::path() : config / "autostart";
}

std::string DesktopExecValue(std::string_view program) {
    if (program.empty() || !FitsDesktopEntry(program)) return {};
    // Inside double quotes, `"`, "`", "$" and "\" take a backslash; "%"
    // starts a field code anywhere and is doubled.
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string escapes come last because a reader undoes them first.
    return EscapeStringValue(quoted);
}

TAutoStartEntry::TAutoStartEntry(std::string appId, fs::path program, std::string title, fs::path folder)
    : FAppId(std::move(appId)), FProgram(std::move(program)), FTitle(std::move(title)) {
    if (!folder.empty() && IsPlainFolderName(FAppId) && FitsDesktopEntry(FAppId))
        FEntryPath = folder / (FAppId + ".desktop");
}

std::string TAutoStartEntry::EntryText() const {
    const std::string exec = DesktopExecValue(FProgram.string());
    if (exec.empty()) return {};
    const std::string name = FTitle.empty() || !FitsDesktopEntry(FTitle) ? FAppId : FTitle;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           EscapeStringValue(name) +
           "\n"
           "Exec=" +
           exec +
           "\n"
           "Terminal=false\n";
}

bool TAutoStartEntry::Enable() {
    if (FEntryPath.empty()) return false;
    const std::string text = EntryText();
    if (text.empty()) {
        DebugOutput::Write("Run at start-up: the program path cannot be written to a desktop entry: " +
                           FProgram.string());
        return false;
    }
    // Written beside the entry and renamed over it, so that the session
    // never reads half an entry.
    try {
        CreateParentFolders(FEntryPath);
        TPendingFile file(FEntryPath, 0644);
        file.Write(text);
        file.Commit(true);
        return true;
    } catch (const THostError& e) {
        DebugOutput::Write("Run at start-up: cannot write " + FEntryPath.string() + ": " + e.what());
        return false;
    }
}

bool TAutoStartEntry::Disable() {
    if (FEntryPath.empty()) return true;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(FEntryPath, ec);
    if (!fs::exists(status)) return true;
    // Only an entry file (or a link to one) goes; a folder of that name is not ours.
    if (fs::is_directory(status)) return false;
    return fs::remove(FEntryPath, ec) && !ec;
}

} // namespace tessaloom
