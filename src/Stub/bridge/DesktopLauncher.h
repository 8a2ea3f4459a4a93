#pragma once
// Starting things on the user's desktop: a file or address in its default
// application, a program, a file shown in the file manager, a terminal
// window. A seam of its own so that the shell functions of the page run in
// tests without starting real desktop programs (a fake records the calls).

#include <string>
#include <vector>

namespace tessaloom {

// How a launch went, numbered like the result codes of the classic shell
// "open" call, so that the page API's error texts (which are keyed by those
// codes) apply unchanged. Success is above 32.
enum class TLaunchCode : int {
    OutOfResources = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    AccessDenied = 5,
    OutOfMemory = 8,
    BadFormat = 11,
    SharingViolation = 26,
    AssociationIncomplete = 27,
    DdeTimeout = 28,
    DdeFailed = 29,
    DdeBusy = 30,
    NoAssociation = 31,
    DllNotFound = 32,
    Launched = 42,
};

class IDesktopLauncher {
public:
    virtual ~IDesktopLauncher() = default;

    // An address with a scheme ("https://...", "mailto:...") in the
    // desktop's handler for it.
    virtual TLaunchCode OpenUrl(const std::string& url) = 0;
    // An existing local file or folder (absolute, native path) in the
    // desktop's default application for its type. NoAssociation when there
    // is none.
    virtual TLaunchCode OpenPath(const std::string& path) = 0;
    // An executable file (absolute path) started on its own and not waited
    // for. `arguments` is one command-line text, split into words as a shell
    // would (quotes group words) but never run through one. `workingDir`:
    // where it starts; empty for the host's own folder.
    virtual TLaunchCode StartProgram(const std::string& program, const std::string& arguments,
                                     const std::string& workingDir) = 0;
    // The folder of an existing file (absolute path) in the file manager,
    // with the file selected, or at least the folder opened. FileNotFound
    // when no file manager could be reached.
    virtual TLaunchCode ShowItem(const std::string& path) = 0;
    // An existing folder (absolute path) opened in the file manager.
    // FileNotFound when no file manager could be reached.
    virtual TLaunchCode ShowFolder(const std::string& path) = 0;
    // A terminal emulator window running `argv` (the program and its
    // arguments, passed as they are), not waited for. `workingDir` as above.
    // FileNotFound when no terminal emulator is installed.
    virtual TLaunchCode OpenTerminal(const std::vector<std::string>& argv, const std::string& workingDir) = 0;
};

} // namespace tessaloom
