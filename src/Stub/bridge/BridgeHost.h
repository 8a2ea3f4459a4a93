#pragma once
// What the message dispatcher needs from the rest of the host, kept behind
// small interfaces so that the dispatcher and the handler modules run without
// a window or a browser (in tests, a recording fake).

#include <rapidjson/document.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

struct TPageFunction;

// The main window's side of the page bridge.
class IBridgeHost {
public:
    virtual ~IBridgeHost() = default;

    // Hands script text to the page's main world. Fire and forget: nothing
    // waits for the result, and scripts run in the order they were handed over.
    virtual void ExecuteScript(std::string script) = 0;
    // The About box, as the About menu entry shows it.
    virtual void ShowAbout() = 0;
    // Ends the program as the Exit menu entry does (not a hide to the tray).
    virtual void CloseApplication() = 0;
    // Opens an address in the desktop's default browser, or in a new window
    // of it. The address is handed on as one argument, never through a shell.
    virtual void OpenWithDefaultBrowser(const std::string& url) = 0;
    virtual void OpenUrlNewWindow(const std::string& url) = 0;
    // Makes the tray icon visible (before the page builds its tray menu).
    virtual void ShowTrayIcon() = 0;
};

// Hands work back to the UI thread. Apart from IBridgeHost because only
// handlers that work on threads of their own need it.
class IMainThreadQueue {
public:
    virtual ~IMainThreadQueue() = default;

    // Callable from any thread. The task runs later on the UI thread, after
    // the tasks posted before it; never during the call. Tasks still waiting
    // when the queue's owner goes are dropped without running.
    virtual void PostToMainThread(std::function<void()> task) = 0;
};

// The modal questions a handler asks the user, owned by the main window. A
// seam of its own so that handlers asking them run without a window (in
// tests, a fake with scripted answers).
class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;

    // The folder choice for saving a download, titled "Select Download
    // Folder". The chosen folder, native; nothing when the user cancels.
    virtual std::optional<std::string> SelectFolder() = 0;
    // "File already exists. Overwrite?" with the buttons Yes and No, for the
    // file at `path`. True only for Yes.
    virtual bool ConfirmOverwrite(const std::string& path) = 0;
};

// The system's standard file dialogs, owned by the main window and modal. A
// seam of its own so that the page's dialog functions run without a window
// (in tests, a fake with scripted answers). Each gives the chosen path as the
// system writes it, or nothing when the user cancels.
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;

    // `filter`: pairs of a description and its patterns, every part separated
    // by "|" ("Images|*.png;*.jpg|All Files|*.*"); the first pair is chosen
    // at first. `fileName`: the name shown at first.
    virtual std::optional<std::string> ChooseFileToOpen(const std::string& title, const std::string& fileName,
                                                        const std::string& filter) = 0;
    // With `overwritePrompt`, choosing an existing file asks before it is taken.
    virtual std::optional<std::string> ChooseFileToSave(const std::string& title, const std::string& fileName,
                                                        const std::string& filter, bool overwritePrompt) = 0;
    virtual std::optional<std::string> ChooseFolder(const std::string& title) = 0;
};

// The handlers of one API namespace of the page ("web.files", "web.app", ...).
// Handlers answer by running their reply script through the host, once,
// during the call, and let no error escape. A namespace whose requests take
// long may instead answer later from the UI thread (HandleAsync).
class IApiNamespace {
public:
    virtual ~IApiNamespace() = default;

    // A JSON request of one of the namespace's types. The request belongs to
    // the dispatcher and is valid only during the call.
    virtual void Handle(std::string_view type, const rapidjson::Value& request) = 0;
    // As Handle, but the answer may come after the call returns. True when it
    // will: the module then calls `answered` once, on the UI thread, after the
    // last script of the request, and never during this call. False when the
    // request was answered during the call; `answered` is then not called.
    virtual bool HandleAsync(std::string_view type, const rapidjson::Value& request, std::function<void()> answered) {
        static_cast<void>(answered);
        Handle(type, request);
        return false;
    }
    // A plain-text message routed to the namespace (the directory getters).
    virtual void HandlePlain(std::string_view message) { static_cast<void>(message); }
    // The page functions the module has a handler for.
    virtual std::vector<const TPageFunction*> HandledFunctions() const { return {}; }
};

} // namespace tessaloom
