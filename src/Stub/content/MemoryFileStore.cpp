#include "content/MemoryFileStore.h"

#include "common/DebugOutput.h"
#include "common/FileIO.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "content/HTMLEncryption.h"
#include "content/MappedFile.h"
#include "content/OverlayJar.h"
#include "content/ZipReader.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace tessaloom {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kArchiveEncryptedSuffix = ".quib";
constexpr std::string_view kExternalEncryptedSuffix = ".pelom";

std::string Backslashed(std::string_view name) { return ReplaceChar(name, '/', '\\'); }

// An archive entry's name in the store: encrypted entries lose their suffix.
std::string StoreNameOf(const std::string& entryName) {
    return EndsWithIgnoringAsciiCase(entryName, kArchiveEncryptedSuffix)
               ? entryName.substr(0, entryName.size() - kArchiveEncryptedSuffix.size())
               : entryName;
}

bool IsHiddenFolder(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return !name.empty() && name.front() == '.';
}

// A load beside the start-up runs on what the browser engine's own start
// leaves idle: on a machine with few cores the engine otherwise starts as
// much later as the load takes. The idle policy still gets a small share of
// a busy processor, and whoever waits for the load sleeps meanwhile and so
// leaves a core to it.
void YieldToOtherThreads() {
    const sched_param parameters{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &parameters);
}

// The store names the external files under `folder` would be loaded as,
// folded: the same walk as the load's, reading nothing.
void CollectExternalNames(const fs::path& top, const fs::path& folder, std::unordered_set<std::string>& names) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            if (!IsHiddenFolder(path)) CollectExternalNames(top, path, names);
        } else if (EndsWithIgnoringAsciiCase(path.filename().string(), kExternalEncryptedSuffix)) {
            const std::string relative = Backslashed(path.lexically_relative(top).string());
            names.insert(FoldCase(relative.substr(0, relative.size() - kExternalEncryptedSuffix.size())));
        }
    }
}

} // namespace

void TMemoryFileList::Store(std::string name, Bytes content) {
    std::string key = FoldCase(name);
    const auto found = FIndex.find(key);
    if (content.empty()) {
        if (found != FIndex.end()) {
            FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(found->second));
            Reindex();
        }
        return;
    }
    if (found != FIndex.end()) {
        FEntries[found->second].content = std::move(content);
        return;
    }
    FIndex.emplace(std::move(key), FEntries.size());
    FEntries.push_back({std::move(name), std::move(content)});
}

const TMemoryFileList::Entry* TMemoryFileList::Find(std::string_view name) const {
    if (name.empty()) return nullptr; // an empty name asks for nothing, even if a file was stored nameless
    const auto found = FIndex.find(FoldCase(name));
    return found == FIndex.end() ? nullptr : &FEntries[found->second];
}

void TMemoryFileList::Clear() {
    FEntries.clear();
    FIndex.clear();
}

void TMemoryFileList::Reindex() {
    FIndex.clear();
    for (std::size_t i = 0; i < FEntries.size(); ++i) FIndex.emplace(FoldCase(FEntries[i].name), i);
}

std::string MemoryFile::Content() const {
    return kind == FileKind::Text ? std::string(bytes.view()) : Base64Encode(bytes.view());
}

FileKind ClassifyContent(std::string_view bytes) { return IsTextContent(bytes) ? FileKind::Text : FileKind::Binary; }

TMemoryFileStore::TMemoryFileStore(std::string contentId, fs::path appFolder, MessageSink showMessage)
    : FContentId(std::move(contentId)), FAppFolder(std::move(appFolder)), FShowMessage(std::move(showMessage)) {
    if (FAppFolder.has_filename()) FAppFolder += "/"; // the application folder keeps its trailing separator
}

// What a load on a worker thread said, held until it can be told on the
// thread that started it.
class TMemoryFileStore::TPendingLoad {
public:
    enum class Kind { Line, Message, Error };
    struct Event {
        Kind kind;
        std::string text;
    };

    explicit TPendingLoad(LoadHooks hooks) : FHooks(std::move(hooks)), FOwner(std::this_thread::get_id()) {}
    ~TPendingLoad() {
        if (FWorker.joinable()) FWorker.join();
    }

    void Run(std::function<void()> work) {
        FWorker = std::thread([this, work = std::move(work)] {
            tLoading = this;
            DebugOutput::SetThreadSink([this](std::string_view line) { Record(Kind::Line, std::string(line)); });
            try {
                work();
            } catch (const std::exception& e) {
                Record(Kind::Error, e.what());
            }
            DebugOutput::SetThreadSink({});
            tLoading = nullptr;
            {
                const std::lock_guard lock(FDoneMutex);
                FDone = true;
                FEntries.clear(); // the store holds what the load kept
            }
            FDoneChanged.notify_all();
            if (FHooks.postToOwner) FHooks.postToOwner(FTellOnOwner);
        });
    }

    // Only the worker calls this, before it reports done.
    void Record(Kind kind, std::string text) { FEvents.push_back({kind, std::move(text)}); }
    bool OnWorker() const { return tLoading == this; }
    static TPendingLoad* Current() { return tLoading; }
    bool Told() const { return FTold; }

    // Waits for the worker, then tells what is left to tell on this thread:
    // the load's events, then the lines held for reads.
    void Settle(const MessageSink& showMessage) {
        if (FTold) return;
        {
            std::unique_lock lock(FDoneMutex);
            FDoneChanged.wait(lock, [this] { return FDone; });
        }
        const bool onOwner = std::this_thread::get_id() == FOwner;
        // Recursive: a dialog's event loop may read the store again.
        const std::lock_guard lock(FTellMutex);
        while (FNext < FEvents.size()) {
            const Event& event = FEvents[FNext];
            if (event.kind != Kind::Line && !onOwner) return; // a dialog belongs to the starting thread
            ++FNext;
            if (event.kind == Kind::Line)
                DebugOutput::WriteShared(event.text);
            else if (event.kind == Kind::Message && showMessage)
                showMessage(event.text);
            else if (event.kind == Kind::Error && FHooks.showError)
                FHooks.showError(event.text);
        }
        {
            const std::lock_guard held(FHeldMutex);
            for (const auto& line : FHeld) DebugOutput::WriteShared(line());
            FHeld.clear();
            FHeldTold = true;
        }
        FTold = true;
    }

    void SetTellOnOwner(std::function<void()> tell) { FTellOnOwner = std::move(tell); }

    // A line of a thread that holds its lines: kept until the load has been
    // told, written at once afterwards. `line` makes the text when it is
    // told, so that it may speak of the finished load.
    void HoldLine(std::function<std::string()> line) {
        std::unique_lock lock(FHeldMutex);
        if (!FHeldTold) {
            FHeld.push_back(std::move(line));
            return;
        }
        lock.unlock();
        DebugOutput::WriteShared(line());
    }
    static bool HeldOnThisThread(const TPendingLoad* load) { return tHolding == load; }
    static void SetHolding(const TPendingLoad* load) { tHolding = load; }

    // The worker, before the archive: the store names external files may
    // give, folded and with "\\" as the separator.
    void SetExternalNames(std::unordered_set<std::string> names) { FExternalNames = std::move(names); }

    // The worker, once the archive's entries are known: each one's store
    // name (empty for a folder), in the archive's order. A name more than one
    // entry or an external file may give is never answered early.
    void PlanEntries(const std::vector<std::string>& storeNames) {
        std::unordered_map<std::string, std::size_t> plan;
        std::unordered_set<std::string> shared;
        for (std::size_t i = 0; i < storeNames.size(); ++i) {
            if (storeNames[i].empty()) continue;
            std::string key = FoldCase(storeNames[i]);
            if (FExternalNames.contains(FoldCase(Backslashed(storeNames[i]))) || !plan.emplace(key, i).second)
                shared.insert(std::move(key));
        }
        for (const std::string& key : shared) plan.erase(key);
        {
            const std::lock_guard lock(FDoneMutex);
            FPlan = std::move(plan);
            FEntries.assign(storeNames.size(), {});
            for (std::size_t i = 0; i < storeNames.size(); ++i) FEntries[i].storeName = storeNames[i];
            FPlanned = true;
        }
        FDoneChanged.notify_all();
    }

    // A decoding thread, once an entry is decoded.
    void EntryDecoded(std::size_t index, const DecodedEntry& entry) {
        {
            const std::lock_guard lock(FDoneMutex);
            if (index >= FEntries.size()) return;
            TReadyEntry& ready = FEntries[index];
            ready.decoded = true;
            ready.stops = entry.error != nullptr;
            ready.stored = !entry.directory && !entry.error && !entry.decryptError;
            if (ready.stored) {
                ready.kind = entry.kind;
                ready.bytes = entry.bytes;
            }
            while (FDecodedPrefix < FEntries.size() && FEntries[FDecodedPrefix].decoded) {
                if (FEntries[FDecodedPrefix].stops && FStopsAt == kNone) FStopsAt = FDecodedPrefix;
                ++FDecodedPrefix;
            }
        }
        FDoneChanged.notify_all();
    }

    // For a thread that holds its lines: the file the finished load will
    // give for `name` by its direct rule, once that is certain; nullopt when
    // the read must wait for the load.
    std::optional<MemoryFile> EarlyFile(std::string_view name) {
        if (!HeldOnThisThread(this)) return std::nullopt;
        std::unique_lock lock(FDoneMutex);
        FDoneChanged.wait(lock, [this] { return FDone || FPlanned; });
        const auto planned = FPlan.find(FoldCase(name));
        if (FDone || planned == FPlan.end()) return std::nullopt;
        const std::size_t index = planned->second;
        // Stored only if the load gets past every entry before it.
        FDoneChanged.wait(lock, [&] { return FDone || FDecodedPrefix > index || FStopsAt != kNone; });
        if (FDone || FDecodedPrefix <= index || FStopsAt <= index) return std::nullopt;
        const TReadyEntry& ready = FEntries[index];
        if (!ready.stored) return std::nullopt;
        return MemoryFile{ready.kind, ready.storeName, ready.bytes};
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct TReadyEntry {
        std::string storeName;
        bool decoded = false;
        bool stops = false;  // the load ends at this entry
        bool stored = false; // the load keeps it
        FileKind kind = FileKind::Text;
        Bytes bytes;
    };

    LoadHooks FHooks;
    std::thread::id FOwner;
    std::function<void()> FTellOnOwner;
    std::vector<Event> FEvents;
    std::size_t FNext = 0;
    std::atomic<bool> FTold = false;
    std::mutex FHeldMutex;
    std::vector<std::function<std::string()>> FHeld;
    bool FHeldTold = false;
    std::unordered_set<std::string> FExternalNames; // the worker's
    // Guarded by FDoneMutex: the load's end and its entries as they are decoded.
    bool FDone = false;
    bool FPlanned = false;
    std::unordered_map<std::string, std::size_t> FPlan; // folded store name -> entry
    std::vector<TReadyEntry> FEntries;
    std::size_t FDecodedPrefix = 0; // entries before it are all decoded
    std::size_t FStopsAt = kNone;   // the first entry in that prefix the load ends at
    std::mutex FDoneMutex;
    std::condition_variable FDoneChanged;
    std::recursive_mutex FTellMutex;
    std::thread FWorker;

    static thread_local TPendingLoad* tLoading;
    static thread_local const TPendingLoad* tHolding;
};

thread_local TMemoryFileStore::TPendingLoad* TMemoryFileStore::TPendingLoad::tLoading = nullptr;
thread_local const TMemoryFileStore::TPendingLoad* TMemoryFileStore::TPendingLoad::tHolding = nullptr;

TMemoryFileStore::THeldLines::THeldLines(TPendingLoad* load) : FLoad(load) {
    if (!FLoad) return;
    TPendingLoad::SetHolding(FLoad);
    FPreviousSink = DebugOutput::SetThreadSink(
        [load](std::string_view line) { load->HoldLine([text = std::string(line)] { return text; }); });
}

TMemoryFileStore::THeldLines::~THeldLines() {
    if (!FLoad) return;
    DebugOutput::SetThreadSink(std::move(FPreviousSink));
    TPendingLoad::SetHolding(nullptr);
}

TMemoryFileStore::THeldLines TMemoryFileStore::HoldLinesWhileLoading() const {
    return THeldLines(FLoad && !FLoad->Told() ? FLoad.get() : nullptr);
}

TMemoryFileStore::~TMemoryFileStore() = default;

void TMemoryFileStore::StartLoading(const fs::path& exePath, const fs::path& folder, LoadHooks hooks) {
    FLoad.reset();
    FLoad = std::make_unique<TPendingLoad>(std::move(hooks));
    FLoad->SetTellOnOwner([this] { AwaitLoad(); });
    FLoad->Run([this, exePath, folder] {
        std::unordered_set<std::string> externalNames;
        std::error_code ec;
        if (fs::is_directory(folder, ec)) CollectExternalNames(folder, folder, externalNames);
        FLoad->SetExternalNames(std::move(externalNames));
        LoadZipFromExeFile(exePath);
        LoadExternalEncryptedFiles(folder);
    });
}

void TMemoryFileStore::AwaitLoad() const {
    if (FLoad) FLoad->Settle(FShowMessage);
}

void TMemoryFileStore::ShowMessage(const std::string& message) {
    if (FLoad && FLoad->OnWorker())
        FLoad->Record(TPendingLoad::Kind::Message, message);
    else if (FShowMessage)
        FShowMessage(message);
}

FileKind TMemoryFileStore::StoreClassified(const std::string& storeName, Bytes bytes) {
    const FileKind kind = ClassifyContent(bytes.view());
    (kind == FileKind::Text ? FMemoryFiles : FBinaryFiles).Store(storeName, std::move(bytes));
    return kind;
}

Bytes TMemoryFileStore::DecryptContent(std::string_view encrypted) const {
    if (encrypted.size() < 8) // checked here so no buffer is sized from a short input
        THTMLEncryption::Decrypt(encrypted, FContentId);
    auto plain = Bytes::Allocate(encrypted.size() - 8);
    THTMLEncryption::DecryptInto(encrypted, plain.get(), FContentId);
    return Bytes::Freeze(std::move(plain), encrypted.size() - 8);
}

TMemoryFileStore::DecodedEntry TMemoryFileStore::DecodeEntry(const ZipReader& zip, const ZipEntry& zipEntry,
                                                             const AppendedData& overlay) const {
    DecodedEntry entry;
    const std::string& name = zipEntry.name;
    entry.directory = !name.empty() && name.back() == '/';
    if (entry.directory) return entry;
    entry.encrypted = EndsWithIgnoringAsciiCase(name, kArchiveEncryptedSuffix);
    try {
        entry.bytes = zip.Read(zipEntry);
    } catch (const std::exception&) {
        entry.error = std::current_exception();
        return entry;
    }
    const bool stored = zipEntry.method == 0;
    // A stored entry is a view into the archive. Kept as such only when the
    // archive lies in our own image; otherwise it gets bytes of its own, so
    // the copied archive is freed once loaded.
    if (!overlay.inPlace && stored && !entry.encrypted) entry.bytes = Bytes::Copy(entry.bytes.view());
    if (entry.encrypted) {
        try {
            entry.bytes = DecryptContent(entry.bytes.view());
        } catch (const std::exception& e) {
            entry.decryptError = e.what();
            return entry;
        }
    }
    // Compressed or encrypted bytes are read once: their pages can go.
    if (overlay.mapping && (entry.encrypted || !stored))
        overlay.mapping->Done(overlay.offset + zipEntry.dataOffset, zipEntry.compressedSize);
    entry.kind = ClassifyContent(entry.bytes.view());
    return entry;
}

std::vector<TMemoryFileStore::DecodedEntry> TMemoryFileStore::DecodeEntries(const ZipReader& zip,
                                                                            const AppendedData& overlay,
                                                                            TPendingLoad* pending) const {
    // Entries are decoded by two threads, taking the next one as they go;
    // they are stored and told afterwards, in the archive's order.
    const std::vector<ZipEntry>& entries = zip.Entries();
    std::vector<DecodedEntry> decoded(entries.size());
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        if (pending) YieldToOtherThreads();
        for (std::size_t i; (i = next.fetch_add(1)) < entries.size();) {
            try {
                decoded[i] = DecodeEntry(zip, entries[i], overlay);
            } catch (...) { // out of memory: no exception may leave the helper thread
                decoded[i].error = std::current_exception();
            }
            if (pending) pending->EntryDecoded(i, decoded[i]);
        }
    };
    {
        std::jthread helper(work);
        work();
    }
    return decoded;
}

void TMemoryFileStore::LoadZipFromExeFile(const fs::path& exePath) {
    FMemoryFiles.Clear();
    FBinaryFiles.Clear();
    const std::string path = exePath.string();
    DebugOutput::Write("Loading zip from exe file: " + path);

    std::error_code ec;
    if (!fs::exists(exePath, ec)) {
        const std::string current = fs::current_path(ec).string();
        DebugOutput::Write("ERROR: Exe file not found: " + path);
        DebugOutput::Write("Current directory: " + current);
        ShowMessage("Exe file not found: " + path + "\r\nCurrent dir: " + current);
        return;
    }

    std::optional<AppendedData> overlay = FindAppendedData(exePath);
    if (!overlay) {
        DebugOutput::Write("ERROR: Failed to extract appended zip from: " + path);
        ShowMessage("Failed to extract appended zip from: " + path);
        return;
    }

    const ZipReader zip(std::move(overlay->bytes));
    const bool log = DebugOutput::Enabled();
    DebugOutput::Write("Zip opened successfully. File count: " + std::to_string(zip.Entries().size()));
    TPendingLoad* const pending = TPendingLoad::Current();
    if (pending) {
        std::vector<std::string> storeNames;
        for (const ZipEntry& entry : zip.Entries())
            storeNames.push_back(entry.name.ends_with('/') ? std::string() : StoreNameOf(entry.name));
        pending->PlanEntries(storeNames);
    }
    std::vector<DecodedEntry> decoded = DecodeEntries(zip, *overlay, pending);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::string& name = zip.Entries()[i].name;
        DecodedEntry& entry = decoded[i];
        if (entry.directory) {
            DebugOutput::Write("Skipping directory: " + name);
            continue;
        }
        const std::string storeName = StoreNameOf(name);
        if (entry.encrypted) DebugOutput::Write("Processing encrypted file: " + name + " -> " + storeName);
        if (entry.error) std::rethrow_exception(entry.error); // entries before it stay, as when read one by one
        if (entry.decryptError) {
            DebugOutput::Write("ERROR: Failed to decrypt " + name + ": " + *entry.decryptError);
            continue;
        }
        const std::size_t size = entry.bytes.size();
        const FileKind kind = entry.kind;
        (kind == FileKind::Text ? FMemoryFiles : FBinaryFiles).Store(storeName, std::move(entry.bytes));
        if (!log) continue;
        const std::string count = std::to_string(size);
        const std::string base64 = std::to_string(Base64EncodedLength(size));
        if (entry.encrypted && kind == FileKind::Text)
            DebugOutput::Write("Decrypted text file: " + name + " -> " + storeName + " (" + count + " bytes)");
        else if (entry.encrypted)
            DebugOutput::Write("Decrypted binary file: " + name + " -> " + storeName + " (" + count +
                               " bytes, Base64: " + base64 + " chars)");
        else if (kind == FileKind::Text)
            DebugOutput::Write("Loaded text file: " + name + " (" + count + " bytes)");
        else
            DebugOutput::Write("Loaded binary file: " + name + " (" + count + " bytes,  Base64: " + base64 + " chars)");
    }
    DebugOutput::Write("Successfully loaded " + std::to_string(FMemoryFiles.Count()) + " text files and " +
                       std::to_string(FBinaryFiles.Count()) + " binary files to memory VFS");
}

void TMemoryFileStore::LoadExternalEncryptedFiles(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        DebugOutput::Write("LoadExternalEncryptedFiles: Directory not found: " + folder.string());
        return;
    }
    DebugOutput::Write("Scanning for external encrypted (.pelom) files in: " + folder.string());
    int loaded = 0;
    ScanExternalFolder(folder, folder, loaded);
    DebugOutput::Write("Loaded " + std::to_string(loaded) + " external encrypted files");
}

void TMemoryFileStore::ScanExternalFolder(const fs::path& top, const fs::path& folder, int& loaded) {
    std::vector<fs::path> files;
    std::vector<fs::path> subfolders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code typeError;
        // Folder links are not followed, so a link cycle cannot trap the scan.
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            if (!IsHiddenFolder(path)) subfolders.push_back(path);
        } else if (EndsWithIgnoringAsciiCase(path.filename().string(), kExternalEncryptedSuffix)) {
            files.push_back(path);
        }
    }

    for (const fs::path& path : files) {
        const std::string relative = Backslashed(path.lexically_relative(top).string());
        const std::string storeName = relative.substr(0, relative.size() - kExternalEncryptedSuffix.size());
        DebugOutput::Write("Loading external encrypted file: " + path.string() + " -> " + storeName);
        try {
            Bytes plain = DecryptContent(ReadWholeFile(path));
            const std::size_t size = plain.size();
            const FileKind kind = StoreClassified(storeName, std::move(plain));
            DebugOutput::Write(
                std::string(kind == FileKind::Text ? "Loaded external text file: " : "Loaded external binary file: ") +
                storeName + " (" + std::to_string(size) + " bytes)");
            ++loaded;
        } catch (const std::exception& e) {
            DebugOutput::Write("ERROR: Failed to decrypt external file " + path.string() + ": " + e.what());
        }
    }
    for (const fs::path& subfolder : subfolders) ScanExternalFolder(top, subfolder, loaded);
}

std::string TMemoryFileStore::LookupLine(std::string_view name) const {
    return "GetMemoryFileContent: Looking for \"" + std::string(name) +
           "\" (Text: " + std::to_string(FMemoryFiles.Count()) +
           " files, Binary: " + std::to_string(FBinaryFiles.Count()) + " files)";
}

std::optional<MemoryFile> TMemoryFileStore::FindMemoryFile(std::string_view name) const {
    if (FLoad && !FLoad->Told()) {
        if (auto file = FLoad->EarlyFile(name)) {
            // Told after the load, when the counts are the finished store's.
            FLoad->HoldLine([this, text = std::string(name)] { return LookupLine(text); });
            DebugOutput::Write(std::string(file->kind == FileKind::Text
                                               ? "GetMemoryFileContent: Found direct text match: "
                                               : "GetMemoryFileContent: Found direct binary match: ") +
                               std::string(name));
            return file;
        }
    }
    AwaitLoad();
    const bool log = DebugOutput::Enabled();
    if (log) DebugOutput::Write(LookupLine(name));
    const auto found = [](FileKind kind, const TMemoryFileList::Entry& e) {
        return MemoryFile{kind, e.name, e.content};
    };

    if (const auto* e = FMemoryFiles.Find(name)) {
        DebugOutput::Write("GetMemoryFileContent: Found direct text match: " + std::string(name));
        return found(FileKind::Text, *e);
    }
    if (const auto* e = FBinaryFiles.Find(name)) {
        DebugOutput::Write("GetMemoryFileContent: Found direct binary match: " + std::string(name));
        return found(FileKind::Binary, *e);
    }
    const std::string normalized = Backslashed(name);
    if (const auto* e = FMemoryFiles.Find(normalized)) {
        DebugOutput::Write("GetMemoryFileContent: Found normalized text match: " + normalized);
        return found(FileKind::Text, *e);
    }
    if (const auto* e = FBinaryFiles.Find(normalized)) {
        DebugOutput::Write("GetMemoryFileContent: Found normalized binary match: " + normalized);
        return found(FileKind::Binary, *e);
    }

    DebugOutput::Write("GetMemoryFileContent: Available files:");
    const auto& entries = FMemoryFiles.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (log) DebugOutput::Write("  [" + std::to_string(i) + "] \"" + entries[i].name + "\"");
        // An empty name is part of every name, yet asks for nothing.
        if (!name.empty() && entries[i].name.find(name) != std::string::npos) {
            DebugOutput::Write("GetMemoryFileContent: Found partial match: " + entries[i].name);
            return found(FileKind::Text, entries[i]);
        }
    }
    DebugOutput::Write("GetMemoryFileContent: NOT FOUND: " + std::string(name));
    return std::nullopt;
}

std::string TMemoryFileStore::GetMemoryFileContent(std::string_view name) const {
    const auto file = FindMemoryFile(name);
    return file ? file->Content() : std::string();
}

std::optional<Bytes> TMemoryFileStore::GetMemoryFileStream(std::string_view name) const {
    auto file = FindMemoryFile(name);
    if (!file) return std::nullopt;
    return std::move(file->bytes);
}

std::optional<std::string> TMemoryFileStore::FindImageName(std::string_view path) const {
    AwaitLoad();
    std::vector<std::string> forms{std::string(path), Backslashed(path)};
    if (!path.empty() && path.front() == '/') {
        forms.emplace_back(path.substr(1));
        forms.push_back(Backslashed(path.substr(1)));
    }
    for (const std::string& form : forms)
        if (FBinaryFiles.Contains(form)) return form;
    return std::nullopt;
}

bool TMemoryFileStore::ImageExistsInVFS(std::string_view path) const { return FindImageName(path).has_value(); }

std::string TMemoryFileStore::ResolveImagePath(std::string_view path) const {
    if (auto name = FindImageName(path)) return *name;
    const std::string onDisk = FAppFolder.string() + ReplaceChar(path, '\\', '/');
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(onDisk, ec)) return onDisk;
    return std::string(path);
}

} // namespace tessaloom
