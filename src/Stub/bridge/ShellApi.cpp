#include "bridge/ShellApi.h"

#include "bridge/BridgeError.h"
#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "common/HostError.h"
#include "common/Text.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

// The text read, but a member counts as present whenever the object has
// it: only a request without callbackId answers the default function.
constexpr TAnswerRules kCommandRules{.defaultCallbackId = "webShellCommandCallback"};
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::int64_t kDefaultWindowBehavior = 3;

// (output, null), escaped straight into the script: the output may be tens
// of megabytes, and each copy of it counts.
std::string CommandReply(std::string_view callbackId, std::string_view output) {
    constexpr std::string_view kHead = "window.";
    constexpr std::string_view kTail = "\", null);";
    std::string script;
    script.reserve(kHead.size() + callbackId.size() + 2 + output.size() + output.size() / 16 + kTail.size());
    script += kHead;
    script += callbackId;
    script += "(\"";
    AppendEscapedScriptString(script, output);
    script += kTail;
    return script;
}

std::string CommandFailure(std::string_view callbackId, std::string_view message) {
    return FailureReply(callbackId, ReplyFamily::ValueOrNull, message);
}

std::string BooleanFailure(std::string_view callbackId, std::string_view message) {
    return FailureReply(callbackId, ReplyFamily::Boolean, message);
}

// The bytes without a character that the cap cut in two, so that the cut
// does not show up as a replacement character.
std::string_view WithoutCutCharacter(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.substr(0, size - back) : bytes;
    }
    return bytes;
}

// An integer as the page wrote it; anything else (a fraction, a word, a
// number beyond 32 bits) counts as the default.
std::int64_t ReadWindowBehavior(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return kDefaultWindowBehavior;
    return value;
}

// The page writes Windows paths too: "\" separates folders like "/".
std::string PagePath(std::string_view path) { return ReplaceChar(path, '\\', '/'); }

// "https:", "mailto:", "file:": a scheme of two characters or more, so that
// a Windows drive letter is not taken for one.
bool HasUrlScheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool IsExecutableFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked for along PATH, as a shell would.
std::optional<fs::path> FindOnSearchPath(std::string_view name) {
    const char* searchPath = std::getenv("PATH");
    if (searchPath == nullptr) return std::nullopt;
    std::string_view folders(searchPath);
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// A file the system can run as it is: an executable binary or a script with
// its interpreter line. Other files with the execute bit (common on shared
// drives) are documents and open in their application.
bool IsProgram(const fs::path& path) {
    if (!IsExecutableFile(path)) return false;
    std::ifstream file(path, std::ios::binary);
    char head[4] = {};
    file.read(head, sizeof head);
    const std::string_view start(head, static_cast<std::size_t>(file.gcount()));
    return start.starts_with(
               "\x7F"
               "ELF") ||
           start.starts_with("#!");
}

// Where a missing path went wrong: the file, or a folder on its way.
TLaunchCode MissingPathCode(const fs::path& path) {
    if (!path.has_parent_path()) return TLaunchCode::FileNotFound;
    std::error_code ec;
    return fs::is_directory(path.parent_path(), ec) ? TLaunchCode::FileNotFound : TLaunchCode::PathNotFound;
}

fs::path FullPath(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

// Opens what web.shell.execute names, the way the shell's "open" would:
// an address in its handler, a folder in the file manager, a program
// started with the arguments, any other file in its application.
TLaunchCode OpenTarget(IDesktopLauncher& launcher, const std::string& filePath, const std::string& arguments,
                       const std::string& workingDir) {
    if (filePath.find('\0') != std::string::npos) throw TBridgeError("Invalid characters in path");
    if (HasUrlScheme(filePath)) return launcher.OpenUrl(filePath);

    std::string startFolder;
    if (!workingDir.empty()) {
        if (workingDir.find('\0') != std::string::npos) throw TBridgeError("Invalid characters in path");
        std::error_code ec;
        if (!fs::is_directory(PagePath(workingDir), ec)) return TLaunchCode::PathNotFound;
        startFolder = FullPath(PagePath(workingDir)).string();
    }

    // "." and ".." are resolved by name, as the host does with every path
    // from the page, before the disk is asked.
    fs::path target = FullPath(PagePath(filePath));
    std::error_code ec;
    fs::file_status status = fs::status(target, ec);
    if (!fs::exists(status) && filePath.find_first_of("/\\") == std::string::npos) {
        if (const auto found = FindOnSearchPath(filePath)) {
            target = *found;
            status = fs::status(target, ec);
        }
    }
    if (ec == std::errc::permission_denied) return TLaunchCode::AccessDenied;
    if (!fs::exists(status)) return MissingPathCode(target);

    const std::string full = target.string();
    if (fs::is_directory(status)) return launcher.OpenPath(full);
    if (IsProgram(full)) return launcher.StartProgram(full, arguments, startFolder);
    return launcher.OpenPath(full);
}

// The text of a terminal window that could not be opened.
std::string TerminalFailureText(TLaunchCode code) {
    if (code == TLaunchCode::FileNotFound) return "No terminal emulator was found";
    return "The terminal emulator could not be started (code: " + std::to_string(static_cast<int>(code)) + ")";
}

// Runs on the module's thread (or the caller's) and builds the reply.
std::string RunCommand(const std::string& callbackId, const std::string& command, const std::string& workingDir,
                       const TCaptureLimits& limits, const TRunCancel* cancel) {
    try {
        TChildProcess child(command, workingDir);
        TCapturedOutput captured = child.Capture(limits, cancel);
        // Stopped because the module goes: there is no page to answer.
        if (captured.cancelled) return {};
        return CommandReply(callbackId, CommandOutputText(std::move(captured), limits.maxOutputBytes));
    } catch (const TStartError& error) {
        if (error.GetStage() == TStartError::Stage::Pipe) return CommandFailure(callbackId, "Failed to create pipe");
        return CommandFailure(callbackId, "Failed to execute command: " + std::string(error.what()));
    } catch (...) {
        return CommandFailure(callbackId, CurrentErrorText());
    }
}

} // namespace

std::string CommandOutputText(TCapturedOutput captured, std::size_t maxOutputBytes) {
    if (captured.truncated) captured.output.resize(WithoutCutCharacter(captured.output).size());
    // Well-formed output, the usual case, is taken over as it is.
    std::string storage;
    const std::string_view clean = SanitizeUtf8(captured.output, storage);
    std::string text = clean.data() == captured.output.data() ? std::move(captured.output) : std::move(storage);
    if (captured.truncated) {
        text += kLineBreak;
        text += "[Output truncated: only the first " + std::to_string(maxOutputBytes) + " bytes are shown]";
    }
    if (captured.timedOut) {
        text += kLineBreak;
        text += "[Command timed out after 30 seconds]";
    }
    if (text.empty())
        text = "Command executed successfully but produced no output. Exit code: " + std::to_string(captured.exitCode);
    return text;
}

std::string ExecuteFailureText(TLaunchCode code) {
    switch (code) {
        case TLaunchCode::OutOfResources:
            return "The system is out of memory or resources";
        case TLaunchCode::FileNotFound:
            return "The specified file was not found";
        case TLaunchCode::PathNotFound:
            return "The specified path was not found";
        case TLaunchCode::AccessDenied:
            return "Access to the file is denied";
        case TLaunchCode::OutOfMemory:
            return "There was not enough memory to complete the operation";
        case TLaunchCode::BadFormat:
            return "The executable file is invalid or corrupt";
        case TLaunchCode::SharingViolation:
            return "A sharing violation occurred";
        case TLaunchCode::AssociationIncomplete:
            return "The file name association is incomplete or invalid";
        case TLaunchCode::DdeTimeout:
            return "The DDE transaction could not be completed due to timeout";
        case TLaunchCode::DdeFailed:
            return "The DDE transaction failed";
        case TLaunchCode::DdeBusy:
            return "The DDE transaction could not be completed";
        case TLaunchCode::NoAssociation:
            return "There is no application associated with the given file name extension";
        case TLaunchCode::DllNotFound:
            return "The specified DLL was not found";
        default:
            return "Unknown error occurred (code: " + std::to_string(static_cast<int>(code)) + ")";
    }
}

std::string ShowInExplorerFailureText(TLaunchCode code) {
    switch (code) {
        case TLaunchCode::OutOfResources:
            return "The system is out of memory or resources";
        case TLaunchCode::FileNotFound:
            return "Windows Explorer was not found";
        case TLaunchCode::PathNotFound:
            return "The specified path was not found";
        case TLaunchCode::AccessDenied:
            return "Access to the path is denied";
        case TLaunchCode::OutOfMemory:
            return "Not enough memory to complete the operation";
        case TLaunchCode::BadFormat:
            return "Windows Explorer executable is invalid or corrupt";
        case TLaunchCode::SharingViolation:
            return "A sharing violation occurred";
        case TLaunchCode::AssociationIncomplete:
            return "File association is incomplete or invalid";
        case TLaunchCode::DdeTimeout:
            return "The DDE transaction timed out";
        case TLaunchCode::DdeFailed:
            return "The DDE transaction failed";
        case TLaunchCode::DdeBusy:
            return "The DDE transaction could not be completed";
        case TLaunchCode::DllNotFound:
            return "Required DLL was not found";
        default:
            return "Failed to show in Explorer (code: " + std::to_string(static_cast<int>(code)) + ")";
    }
}

std::vector<std::string> TerminalCommand(const std::string& command, std::int64_t windowBehavior) {
    // The command runs in a shell of its own, handed over as an argument and
    // never pasted into script text, so that its own `exit` or quotes cannot
    // skip or break what follows it.
    if (windowBehavior == -1)
        return {"/bin/sh", "-c",
                "/bin/sh -c \"$1\"; printf '%s' 'Press any key to continue . . . '; "
                "stty -icanon -echo min 1 2>/dev/null; head -c 1 >/dev/null; stty icanon echo 2>/dev/null",
                "sh", command};
    if (windowBehavior > 0)
        return {"/bin/sh", "-c", "/bin/sh -c \"$1\"; sleep \"$2\"", "sh", command, std::to_string(windowBehavior)};
    return {"/bin/sh", "-c", command};
}

// ---- the module ----

TShellApi::TShellApi(IBridgeHost& host, IMainThreadQueue& mainThread, IDesktopLauncher& launcher, TCaptureLimits limits)
    : TModuleBase(host), FMainThread(mainThread), FLauncher(launcher), FLimits(limits) {}

TShellApi::~TShellApi() { StopThread(); }

const TPageHandlers<TShellApi::Handler>& TShellApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Shell, {
                              {PageFunction("web.shell.command"), &TShellApi::Command},
                              {PageFunction("web.shell.execute"), &TShellApi::Execute},
                              {PageFunction("web.shell.showInExplorer"), &TShellApi::ShowInExplorer},
                          });
    return handlers;
}

std::vector<const TPageFunction*> TShellApi::HandledFunctions() const { return Handlers().Functions(); }

TShellApi::Prepared TShellApi::Prepare(std::string_view type, const rapidjson::Value& request) {
    const auto* entry = Handlers().Find(type);
    return entry == nullptr ? Prepared{} : (this->*entry->handler)(*entry->fn, request);
}

void TShellApi::Handle(std::string_view type, const rapidjson::Value& request) {
    const Prepared prepared = Prepare(type, request);
    const std::string reply = prepared.command ? prepared.command(nullptr) : prepared.reply;
    if (reply.empty()) return;
    try {
        FHost.ExecuteScript(reply);
    } catch (...) {
    }
}

bool TShellApi::HandleAsync(std::string_view type, const rapidjson::Value& request, std::function<void()> answered) {
    Prepared prepared = Prepare(type, request);
    if (prepared.command) {
        try {
            StartOnThread(prepared.command, std::move(answered));
            return true;
        } catch (...) {
            // No thread to be had: the command holds the window as it used to.
            prepared.reply = prepared.command(nullptr);
        }
    }
    if (!prepared.reply.empty()) {
        try {
            FHost.ExecuteScript(prepared.reply);
        } catch (...) {
        }
    }
    return false;
}

void TShellApi::StartOnThread(std::function<std::string(const TRunCancel* cancel)> command,
                              std::function<void()> answered) {
    // The dispatcher sends the next command only after the last one
    // answered, so its thread has ended or is about to.
    if (FThread.joinable()) FThread.join();
    FCancel = std::make_unique<TRunCancel>();
    // The thread touches only its own copies, its cancel token and the
    // queue. The reply runs on the UI thread, and only while the module is
    // still there.
    FThread = std::thread([command = std::move(command), answered = std::move(answered), cancel = FCancel.get(),
                           &queue = FMainThread, &host = FHost, alive = std::weak_ptr<const int>(FAlive)]() mutable {
        std::string reply;
        try {
            reply = command(cancel);
        } catch (...) {
            // The command answers its own errors; only memory can run out here.
        }
        try {
            queue.PostToMainThread([&host, alive, reply = std::move(reply), answered = std::move(answered)] {
                if (alive.expired()) return;
                if (!reply.empty()) {
                    try {
                        host.ExecuteScript(reply);
                    } catch (...) {
                    }
                }
                answered();
            });
        } catch (...) {
        }
    });
}

void TShellApi::StopThread() noexcept {
    if (FCancel) FCancel->Cancel();
    if (FThread.joinable()) FThread.join();
}

// ---- web.shell.command ----

TShellApi::Prepared TShellApi::Command(const TPageFunction& fn, const rapidjson::Value& request) {
    Prepared prepared;
    prepared.reply = RequestAnswer(
        request, fn,
        [&](const TRequestReader& reader, const std::string& callbackId) -> std::string {
            if (!reader.Has("command")) return CommandFailure(callbackId, "Missing command parameter");
            const std::string command = reader.Text("command");
            const std::string workingDir = PagePath(reader.Text("workingDir"));
            if (reader.Text("showWindow") == "true") {
                // Checked here as the command thread would, so both read alike.
                try {
                    if (command.find('\0') != std::string::npos)
                        throw TStartError(TStartError::Stage::Spawn, "The command holds a NUL character");
                    CheckWorkingDir(workingDir);
                } catch (const TStartError& error) {
                    return CommandFailure(callbackId, "Failed to execute command: " + std::string(error.what()));
                }
                const TLaunchCode code = FLauncher.OpenTerminal(
                    TerminalCommand(command, ReadWindowBehavior(reader.Text("windowBehavior"))), workingDir);
                if (code != TLaunchCode::Launched)
                    return CommandFailure(callbackId, "Failed to execute command: " + TerminalFailureText(code));
                return CommandReply(callbackId, "Command window opened successfully");
            }
            prepared.command = [callbackId, command, workingDir, limits = FLimits](const TRunCancel* cancel) {
                return RunCommand(callbackId, command, workingDir, limits, cancel);
            };
            return {};
        },
        kCommandRules);
    return prepared;
}

// ---- web.shell.execute ----

namespace {

// The two opening functions read callbackId typed: a value that is not text
// names no reply function, and nothing is done.
constexpr TAnswerRules kLaunchRules{.typedCallbackId = true};

} // namespace

TShellApi::Prepared TShellApi::Execute(const TPageFunction& fn, const rapidjson::Value& request) {
    return {RequestAnswer(
                request, fn,
                [this](const TRequestReader& reader, const std::string& callbackId) -> std::string {
                    const std::string filePath = reader.ReadText("filePath");
                    const std::string arguments = reader.ReadText("arguments");
                    const std::string workingDir = reader.ReadText("workingDir");
                    if (filePath.empty()) return BooleanFailure(callbackId, "File path is required");
                    const TLaunchCode code = OpenTarget(FLauncher, filePath, arguments, workingDir);
                    return code == TLaunchCode::Launched ? BooleanReply(callbackId, true)
                                                         : BooleanFailure(callbackId, ExecuteFailureText(code));
                },
                kLaunchRules),
            {}};
}

// ---- web.shell.showInExplorer ----

TShellApi::Prepared TShellApi::ShowInExplorer(const TPageFunction& fn, const rapidjson::Value& request) {
    return {RequestAnswer(
                request, fn,
                [this](const TRequestReader& reader, const std::string& callbackId) -> std::string {
                    const std::string filePath = reader.ReadText("filePath");
                    if (filePath.empty()) return BooleanFailure(callbackId, "File path is required");
                    constexpr std::string_view kMissing = "The specified path does not exist";
                    // No path holds a NUL, so none such exists.
                    if (filePath.find('\0') != std::string::npos) return BooleanFailure(callbackId, kMissing);
                    const fs::path path = FullPath(PagePath(filePath));
                    std::error_code ec;
                    const fs::file_status status = fs::status(path, ec);
                    if (ec == std::errc::permission_denied)
                        return BooleanFailure(callbackId, ShowInExplorerFailureText(TLaunchCode::AccessDenied));
                    if (!fs::exists(status)) return BooleanFailure(callbackId, kMissing);
                    const TLaunchCode code = fs::is_directory(status) ? FLauncher.ShowFolder(path.string())
                                                                      : FLauncher.ShowItem(path.string());
                    return code == TLaunchCode::Launched ? BooleanReply(callbackId, true)
                                                         : BooleanFailure(callbackId, ShowInExplorerFailureText(code));
                },
                kLaunchRules),
            {}};
}

} // namespace tessaloom
