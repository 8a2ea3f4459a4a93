#include "bridge/DownloadApi.h"

#include "bridge/BridgeError.h"
#include "bridge/HttpGet.h"
#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "common/DebugOutput.h"
#include "common/FileIO.h"
#include "common/HostError.h"
#include "common/Text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDefaultTimeoutMs = 30000;
std::string ResultFailure(std::string_view callbackId, std::string_view message) {
    return FailureReply(callbackId, ReplyFamily::ResultObject, message);
}

// "if (window.cb) {   window.cb(arguments); }": the page may have dropped
// the callback by the time a slow fetch answers.
std::string GuardedCall(std::string_view callbackId, std::initializer_list<TScriptLiteral> arguments) {
    return "if (window." + std::string(callbackId) + ") {   " + ReplyScript(callbackId, arguments) + " }";
}

// The message of an error, on one line.
std::string Flattened(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (const char c : message) {
        if (c == '\r') continue;
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

// The transfer functions read callbackId typed, and read every member before
// they test for the missing ones.
constexpr TAnswerRules kTransferRules{.typedCallbackId = true, .checkRequired = false};

std::int64_t ReadTimeout(const TRequestReader& reader) {
    const std::int64_t timeout = reader.ReadInteger("timeout", kDefaultTimeoutMs);
    if (timeout <= 0) throw TBridgeError("Member \"timeout\" must be a positive number of milliseconds");
    return timeout;
}

// The page writes Windows paths too: "\" separates folders like "/".
std::string NativePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) throw TBridgeError("Invalid characters in path");
    return ReplaceChar(path, '\\', '/');
}

// The transfers name the folder they could not make.
void CreateDownloadFolder(const fs::path& target) {
    try {
        CreateParentFolders(target);
    } catch (const THostError& e) {
        throw TBridgeError("Unable to create directory " + target.parent_path().string() + ": " + e.what());
    }
}

// A file (or anything but a folder) is in the way of the target.
bool TargetTaken(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return fs::exists(status) && !fs::is_directory(status);
}

// The last part of a page path, whichever separator it uses.
std::string_view LastComponent(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// A target path from the page: "\\" or "/" separators. A bare name would
// have no folder to be created in; it goes beside the program, as the file
// functions place relative names. Any other path is used as given.
fs::path LocalPath(const std::string& appFolder, std::string_view filePath) {
    fs::path path(NativePath(filePath));
    if (!path.has_parent_path()) path = fs::path(appFolder) / path;
    return path;
}

// The outcome of one download to a file: the bytes written and the
// response's media type, or the failure text for the page.
struct FileTransfer {
    bool success = false;
    std::uint64_t size = 0;
    std::string contentType;
    std::string error;
};

// Downloads `url` to `filePath` through a temporary file; never raises.
FileTransfer TransferToFile(const std::string& appFolder, const std::string& url, const std::string& filePath,
                            bool overwrite, std::int64_t timeoutMs, THttpCancel& cancel) {
    FileTransfer outcome;
    try {
        const fs::path target = LocalPath(appFolder, filePath);
        if (!overwrite && TargetTaken(target)) {
            outcome.error = "File already exists";
            return outcome;
        }
        CreateDownloadFolder(target);
        // The body goes to a temporary file that only a complete 200
        // response moves into place; a file it would replace stays intact
        // until then.
        TPendingFile file(target);
        const HttpGetResult response = HttpGet(
            url, timeoutMs, [&file](std::string_view chunk) { file.Write(chunk); }, &cancel);
        if (response.status != 200) {
            outcome.error = "HTTP " + std::to_string(response.status) + ": " + response.statusText;
            return outcome;
        }
        file.Commit(overwrite);
        outcome.success = true;
        outcome.size = file.Size();
        outcome.contentType = response.contentType;
    } catch (...) {
        outcome.error = CurrentErrorText();
    }
    return outcome;
}

std::string BatchFailure(std::string_view callbackId, std::string_view message) {
    return ArrayReply(
        callbackId,
        {ObjectLiteral({{"success", TScriptLiteral::Boolean(false)}, {"error", TScriptLiteral::Text(message)}})});
}

void WriteJsonString(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::string_view text) {
    // Error texts come from the system and the network; keep the JSON valid UTF-8.
    const std::string clean = SanitizeUtf8(text);
    writer.String(clean.data(), static_cast<rapidjson::SizeType>(clean.size()));
}

} // namespace

// ---- running transfers away from the UI thread ----

TTransferRunner::TTransferRunner(IBridgeHost& host, IMainThreadQueue& mainThread)
    : FHost(host), FMainThread(mainThread) {}

TTransferRunner::~TTransferRunner() {
    if (FCancel) FCancel->Cancel();
    if (FThread.joinable()) FThread.join();
}

void TTransferRunner::Start(const TransferJob& job, std::function<void()> answered) {
    // The dispatcher starts the next job only after the last one answered,
    // so its thread has ended or is about to.
    if (FThread.joinable()) FThread.join();
    FCancel = std::make_unique<THttpCancel>();
    // The thread touches only its own copies, the cancel token and the queue.
    // Whatever it hands back runs on the UI thread, and only while the runner
    // (and so the host) is still there.
    FThread = std::thread([this, job, answered = std::move(answered), &cancel = *FCancel, &queue = FMainThread,
                           alive = std::weak_ptr<const int>(FAlive)]() mutable {
        const ScriptSink emit = [this, &queue, &alive](std::string script) {
            queue.PostToMainThread([this, alive, script = std::move(script)] {
                if (!alive.expired()) FHost.ExecuteScript(script);
            });
        };
        // Jobs answer their own errors; what still gets here (a queue out of
        // memory) must not end the program from this thread.
        try {
            job(emit, cancel);
        } catch (...) {
        }
        try {
            queue.PostToMainThread([alive, answered = std::move(answered)] {
                if (!alive.expired()) answered();
            });
        } catch (...) {
        }
    });
}

// ---- the module ----

TDownloadApi::TDownloadApi(IBridgeHost& host, IMainThreadQueue& mainThread, IUserDialogs& dialogs,
                           std::string appFolder)
    : TModuleBase(host), FDialogs(dialogs), FAppFolder(std::move(appFolder)), FRunner(host, mainThread) {}

const TPageHandlers<TDownloadApi::Handler>& TDownloadApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Downloads, {
                                  {PageFunction("web.files.download"), &TDownloadApi::HandleDownloadOperation},
                                  {PageFunction("web.files.downloadFromUrl"), &TDownloadApi::DownloadFromUrl},
                                  {PageFunction("web.files.fetchToBase64"), &TDownloadApi::FetchToBase64},
                                  {PageFunction("web.files.downloadBatch"), &TDownloadApi::DownloadBatch},
                              });
    return handlers;
}

std::vector<const TPageFunction*> TDownloadApi::HandledFunctions() const { return Handlers().Functions(); }

TDownloadApi::Prepared TDownloadApi::Prepare(std::string_view type, const rapidjson::Value& request) {
    const auto* entry = Handlers().Find(type);
    return entry == nullptr ? Prepared{} : (this->*entry->handler)(*entry->fn, request);
}

void TDownloadApi::Handle(std::string_view type, const rapidjson::Value& request) {
    const Prepared prepared = Prepare(type, request);
    if (prepared.job) {
        THttpCancel never;
        prepared.job([this](std::string script) { FHost.ExecuteScript(script); }, never);
    } else if (!prepared.reply.empty()) {
        FHost.ExecuteScript(prepared.reply);
    }
}

bool TDownloadApi::HandleAsync(std::string_view type, const rapidjson::Value& request, std::function<void()> answered) {
    const Prepared prepared = Prepare(type, request);
    if (!prepared.job) {
        if (!prepared.reply.empty()) FHost.ExecuteScript(prepared.reply);
        return false;
    }
    try {
        FRunner.Start(prepared.job, std::move(answered));
        return true;
    } catch (...) {
        // No thread to be had: the transfer blocks the window as it used to.
        THttpCancel never;
        prepared.job([this](std::string script) { FHost.ExecuteScript(script); }, never);
        return false;
    }
}

// ---- web.files.download ----
// No network: the Base64 data came with the request, so it is all done here,
// dialogs included.

TDownloadApi::Prepared TDownloadApi::HandleDownloadOperation(const TPageFunction& fn, const rapidjson::Value& request) {
    TAnswerRules rules = kTransferRules;
    rules.errorDebugLine = "OUTER EXCEPTION in HandleDownloadOperation: ";
    return {RequestAnswer(
                request, fn,
                [this](const TRequestReader& reader, const std::string& callbackId) {
                    return SaveData(reader, callbackId);
                },
                rules),
            {}};
}

std::string TDownloadApi::SaveData(const TRequestReader& reader, const std::string& callbackId) {
    const std::string data = reader.Text("data");
    const std::string filename = reader.Has("filename") ? reader.Text("filename") : std::string("download.bin");
    std::string folder = reader.Text("path"); // the page's, until a dialog chooses one
    const bool overwrite = reader.ReadBoolean("overwrite", false);
    if (data.empty() || filename.empty()) return ResultFailure(callbackId, kMissingParameters);

    std::string bytes;
    try {
        bytes = Base64Decode(data);
    } catch (const THostError& error) {
        return ResultFailure(callbackId, "Invalid base64 data: " + std::string(error.what()));
    }

    if (folder.empty()) {
        const std::optional<std::string> chosen = FDialogs.SelectFolder();
        if (!chosen || chosen->empty()) return ResultFailure(callbackId, "Download cancelled by user");
        folder = *chosen; // native already: a "\" in it is part of a name
    } else {
        folder = NativePath(folder);
    }
    const fs::path name(NativePath(filename));
    const fs::path target = name.is_absolute() ? name : fs::path(folder) / name;

    bool replace = overwrite;
    if (!overwrite && TargetTaken(target)) {
        if (!FDialogs.ConfirmOverwrite(target.string()))
            return ResultFailure(callbackId, "Download cancelled - file exists");
        replace = true;
    }
    CreateDownloadFolder(target);
    try {
        TPendingFile file(target);
        file.Write(bytes);
        file.Commit(replace);
    } catch (const THostError& error) {
        return ResultFailure(callbackId, "File write error: " + std::string(error.what()));
    }
    std::error_code ec;
    if (!fs::is_regular_file(target, ec)) return ResultFailure(callbackId, "File write verification failed");
    return SuccessObjectReply(callbackId, {{"path", TScriptLiteral::Text(target.string())}});
}

// ---- web.files.downloadFromUrl ----

TDownloadApi::Prepared TDownloadApi::DownloadFromUrl(const TPageFunction& fn, const rapidjson::Value& request) {
    Prepared prepared;
    prepared.reply = RequestAnswer(
        request, fn,
        [&](const TRequestReader& reader, const std::string& callbackId) -> std::string {
            const std::string url = reader.ReadText("url");
            const std::string filePath = reader.ReadText("filePath");
            const bool overwrite = reader.ReadBoolean("overwrite", false);
            const std::int64_t timeout = ReadTimeout(reader);
            if (url.empty() || filePath.empty()) return ResultFailure(callbackId, kMissingParameters);
            prepared.job = [=, appFolder = FAppFolder](const ScriptSink& emit, THttpCancel& cancel) {
                const FileTransfer outcome = TransferToFile(appFolder, url, filePath, overwrite, timeout, cancel);
                const auto size = static_cast<std::int64_t>(outcome.size);
                emit(outcome.success
                         ? SuccessObjectReply(callbackId, {{"filePath", TScriptLiteral::Text(filePath)},
                                                           {"size", TScriptLiteral::Integer(size)},
                                                           {"contentType", TScriptLiteral::Text(outcome.contentType)}})
                         : ResultFailure(callbackId, outcome.error));
            };
            return {};
        },
        kTransferRules);
    return prepared;
}

// ---- web.files.fetchToBase64 ----

namespace {

std::string FetchReply(const std::string& callbackId, const std::string& url, std::int64_t timeout,
                       THttpCancel& cancel) {
    std::string body;
    const HttpGetResult response = HttpGet(
        url, timeout,
        [&body](std::string_view chunk) {
            if (body.size() + chunk.size() > TDownloadApi::kMaxFetchBytes)
                throw TBridgeError("The response is larger than " + std::to_string(TDownloadApi::kMaxFetchBytes) +
                                   " bytes, the most that can be returned as Base64");
            body.append(chunk);
        },
        &cancel);
    if (response.status != 200)
        return GuardedCall(
            callbackId, {TScriptLiteral::Null(),
                         TScriptLiteral::Text("HTTP " + std::to_string(response.status) + ": " + response.statusText)});
    // Base64 needs no escaping in a script string, so the text is written
    // straight into the script: one copy of a large body.
    const std::string head = "if (window." + callbackId + ") {   window." + callbackId + "(\"";
    const std::string tail = "\", null); }";
    std::string script;
    script.reserve(head.size() + (body.size() + 2) / 3 * 4 + tail.size());
    script += head;
    AppendBase64(script, body);
    script += tail;
    return script;
}

std::string FetchFailure(std::string_view callbackId, std::string_view message) {
    return GuardedCall(callbackId, {TScriptLiteral::Null(), TScriptLiteral::Text(Flattened(message))});
}

} // namespace

TDownloadApi::Prepared TDownloadApi::FetchToBase64(const TPageFunction& fn, const rapidjson::Value& request) {
    TAnswerRules rules = kTransferRules;
    rules.failure = FetchFailure;
    Prepared prepared;
    prepared.reply = RequestAnswer(
        request, fn,
        [&](const TRequestReader& reader, const std::string& callbackId) -> std::string {
            const std::string url = reader.ReadText("url");
            const std::int64_t timeout = ReadTimeout(reader);
            if (url.empty()) return FailureReply(callbackId, ReplyFamily::ValueOrNull, kMissingParameters);
            prepared.job = [=](const ScriptSink& emit, THttpCancel& cancel) {
                std::string script;
                try {
                    script = FetchReply(callbackId, url, timeout, cancel);
                } catch (...) {
                    script = FetchFailure(callbackId, CurrentErrorText());
                }
                emit(std::move(script));
            };
            return {};
        },
        rules);
    return prepared;
}

// ---- web.files.downloadBatch ----

TDownloadApi::Prepared TDownloadApi::DownloadBatch(const TPageFunction& fn, const rapidjson::Value& request) {
    TAnswerRules rules = kTransferRules;
    rules.failure = BatchFailure;
    Prepared prepared;
    prepared.reply = RequestAnswer(
        request, fn,
        [&](const TRequestReader& reader, const std::string& callbackId) -> std::string {
            prepared.job = BatchJob(reader, callbackId);
            // A batch without a list is answered at once.
            return prepared.job ? std::string() : ArrayReply(callbackId, {});
        },
        rules);
    return prepared;
}

namespace {

// A batch as read from the request. The elements are read up to the first
// that cannot be; the downloads before it still run and report progress,
// and then the batch ends with that element's error.
struct BatchPlan {
    struct Element {
        std::string url;
        std::string filePath;
    };
    std::string callbackId;
    std::string progressId;
    std::string appFolder;
    std::vector<Element> elements;
    std::size_t total = 0;
    bool overwrite = false;
    std::int64_t timeout = 0;
    bool stopOnError = false;
    std::optional<std::string> unreadable; // the error of the element after the last one read
};

std::string RunBatch(const BatchPlan& plan, const ScriptSink& emit, THttpCancel& cancel) {
    std::size_t completed = 0;
    rapidjson::StringBuffer results;
    rapidjson::Writer<rapidjson::StringBuffer> writer(results);
    writer.StartArray();
    for (const BatchPlan::Element& element : plan.elements) {
        writer.StartObject();
        writer.Key("success");
        if (element.url.empty() || element.filePath.empty()) {
            // Not attempted: no progress report, and stopOnError does not apply.
            writer.Bool(false);
            writer.Key("filePath");
            WriteJsonString(writer, element.filePath);
            writer.Key("error");
            WriteJsonString(writer, "Missing url or filePath");
            writer.EndObject();
            continue;
        }
        const FileTransfer outcome =
            TransferToFile(plan.appFolder, element.url, element.filePath, plan.overwrite, plan.timeout, cancel);
        writer.Bool(outcome.success);
        writer.Key("filePath");
        WriteJsonString(writer, element.filePath);
        if (outcome.success) {
            writer.Key("size");
            writer.Uint64(outcome.size);
            writer.Key("contentType");
            WriteJsonString(writer, outcome.contentType);
        } else {
            writer.Key("error");
            WriteJsonString(writer, outcome.error);
        }
        writer.EndObject();
        if (!outcome.success && plan.stopOnError) {
            writer.EndArray();
            return ValueReply(plan.callbackId,
                              TScriptLiteral::Raw(std::string(results.GetString(), results.GetSize())));
        }

        ++completed;
        if (!plan.progressId.empty()) {
            // The test in front makes it harmless when the page has no progress function.
            emit("if (window." + plan.progressId + ") " +
                 ReplyScript(plan.progressId,
                             {TScriptLiteral::Integer(static_cast<std::int64_t>(completed)),
                              TScriptLiteral::Integer(static_cast<std::int64_t>(plan.total)),
                              ObjectLiteral({{"filename", TScriptLiteral::Text(LastComponent(element.filePath))},
                                             {"success", TScriptLiteral::Boolean(outcome.success)}})}));
        }
    }
    // What was gathered so far is dropped: the page gets the one error.
    if (plan.unreadable) return BatchFailure(plan.callbackId, *plan.unreadable);
    writer.EndArray();
    // JSON text is a valid script expression and goes in unchanged.
    return ValueReply(plan.callbackId, TScriptLiteral::Raw(std::string(results.GetString(), results.GetSize())));
}

} // namespace

TransferJob TDownloadApi::BatchJob(const TRequestReader& reader, const std::string& callbackId) const {
    BatchPlan plan;
    plan.callbackId = callbackId;
    plan.appFolder = FAppFolder;
    plan.progressId = reader.ReadText("progressCallbackId");
    const rapidjson::Value* downloads = reader.ReadArray("downloads");
    plan.overwrite = reader.ReadBoolean("overwrite", false);
    // Read so that a malformed value is reported; the downloads always run
    // one after another, so it has no other effect.
    static_cast<void>(reader.ReadInteger("parallel", 3));
    plan.timeout = ReadTimeout(reader);
    plan.stopOnError = reader.ReadBoolean("stopOnError", false);
    if (downloads == nullptr) return {};

    plan.total = downloads->Size();
    for (rapidjson::SizeType index = 0; index < downloads->Size(); ++index) {
        const rapidjson::Value& element = (*downloads)[index];
        try {
            if (!element.IsObject())
                throw TBridgeError("Element " + std::to_string(index) + " of \"downloads\" is not an object");
            const TRequestReader item(element);
            std::string url = item.ReadText("url");
            plan.elements.push_back({std::move(url), item.ReadText("filePath")});
        } catch (...) {
            plan.unreadable = CurrentErrorText();
            break;
        }
    }
    return [plan = std::move(plan)](const ScriptSink& emit, THttpCancel& cancel) {
        std::string script;
        try {
            script = RunBatch(plan, emit, cancel);
        } catch (...) {
            script = BatchFailure(plan.callbackId, CurrentErrorText());
        }
        emit(std::move(script));
    };
}

} // namespace tessaloom
