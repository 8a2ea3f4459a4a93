#pragma once
// The application's files, held in memory: read from the archive appended to
// the executable and from encrypted files beside it, decrypted where needed
// and sorted into a text list and a binary list. Each file's bytes are held
// once; a binary entry's Base64 form is produced only when asked for.

#include "common/Bytes.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaloom {

class ZipReader;
struct ZipEntry;
struct AppendedData;

// An ordered list of named files; names compare ignoring case.
class TMemoryFileList {
public:
    struct Entry {
        std::string name;
        Bytes content;
    };

    // Replaces the content of an entry of that name in place, or appends one.
    // Empty content adds nothing and removes an entry of that name.
    void Store(std::string name, Bytes content);
    const Entry* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    const std::vector<Entry>& Entries() const { return FEntries; }
    std::size_t Count() const { return FEntries.size(); }
    void Clear();

private:
    void Reindex();

    std::vector<Entry> FEntries;
    std::unordered_map<std::string, std::size_t> FIndex; // folded name -> position
};

enum class FileKind { Text, Binary };

// One file found in the store.
struct MemoryFile {
    FileKind kind = FileKind::Text;
    std::string name; // the name it is stored under
    Bytes bytes;

    // The stored content as the page-facing operations see it: the text, or
    // the bytes in Base64 (76-character lines) for a binary file.
    std::string Content() const;
};

// The text/binary rule: well-formed UTF-8 without U+FFFD is text.
FileKind ClassifyContent(std::string_view bytes);

class TMemoryFileStore {
    class TPendingLoad;

public:
    using MessageSink = std::function<void(const std::string&)>;

    // contentId: the password of encrypted content. appFolder: the folder of
    // the running executable. showMessage: tells the user about a missing or
    // unreadable executable.
    TMemoryFileStore(std::string contentId, std::filesystem::path appFolder, MessageSink showMessage);
    ~TMemoryFileStore();
    TMemoryFileStore(const TMemoryFileStore&) = delete;
    TMemoryFileStore& operator=(const TMemoryFileStore&) = delete;

    // How a load on a worker thread reaches the thread that started it.
    struct LoadHooks {
        // An error that stopped the load (as LoadZipFromExeFile would have
        // thrown it), shown on the starting thread.
        MessageSink showError;
        // Runs a function on the starting thread soon; called by the worker
        // when the load is done.
        std::function<void(std::function<void()>)> postToOwner;
    };

    // LoadZipFromExeFile then LoadExternalEncryptedFiles, on a worker thread.
    // Every read of the store waits for the load. The load's debug lines,
    // messages and error are held back and told on the starting thread, in
    // their order and before any line of a read: when the worker posts back,
    // or at the first read, whichever comes first. A read on another thread
    // tells the lines but leaves messages to the starting thread.
    void StartLoading(const std::filesystem::path& exePath, const std::filesystem::path& folder, LoadHooks hooks);
    // On the starting thread: waits for the load and tells what it held back.
    void FinishLoading() const { AwaitLoad(); }

    // For a thread that serves reads (the page's requests) while the load
    // runs: the lines it writes are held and told after the load's own
    // lines, as if its reads had come after the load; and a read of a name
    // that exactly one archive entry and no external file can give is
    // answered as soon as that entry and every entry before it are ready,
    // without waiting for the rest of the load. The answer is the one the
    // finished load gives. No effect once the load has been told.
    class THeldLines {
    public:
        ~THeldLines();
        THeldLines(const THeldLines&) = delete;
        THeldLines& operator=(const THeldLines&) = delete;

    private:
        friend class TMemoryFileStore;
        explicit THeldLines(TPendingLoad* load);
        TPendingLoad* FLoad;
        std::function<void(std::string_view)> FPreviousSink;
    };
    [[nodiscard]] THeldLines HoldLinesWhileLoading() const;

    // Empties the store and loads the archive appended to the executable.
    // A damaged archive or entry raises ZipError (entries before it stay).
    void LoadZipFromExeFile(const std::filesystem::path& exePath);
    // Adds every *.pelom file under the folder, recursively, skipping hidden folders.
    void LoadExternalEncryptedFiles(const std::filesystem::path& folder);

    // Looks a name up: direct, then with "/" as "\", then as part of a text
    // entry's name. Writes the lookup's debug lines.
    std::optional<MemoryFile> FindMemoryFile(std::string_view name) const;
    std::string GetMemoryFileContent(std::string_view name) const;
    // The file's bytes, or nullopt when it is not in the store.
    std::optional<Bytes> GetMemoryFileStream(std::string_view name) const;

    bool ImageExistsInVFS(std::string_view path) const;
    std::string ResolveImagePath(std::string_view path) const;

    const TMemoryFileList& TextFiles() const {
        AwaitLoad();
        return FMemoryFiles;
    }
    const TMemoryFileList& BinaryFiles() const {
        AwaitLoad();
        return FBinaryFiles;
    }

private:
    // One archive entry made ready for the store, or what went wrong.
    struct DecodedEntry {
        bool directory = false;
        bool encrypted = false;
        Bytes bytes;
        FileKind kind = FileKind::Text;
        std::optional<std::string> decryptError; // told, and the entry skipped
        std::exception_ptr error;                // stops the load, as a damaged archive does
    };
    DecodedEntry DecodeEntry(const ZipReader& zip, const ZipEntry& entry, const AppendedData& overlay) const;
    // Tells `pending` (when the load runs on a worker) of each entry as it is ready.
    std::vector<DecodedEntry> DecodeEntries(const ZipReader& zip, const AppendedData& overlay,
                                            TPendingLoad* pending) const;
    // "GetMemoryFileContent: Looking for ..." with the store's counts.
    std::string LookupLine(std::string_view name) const;

    void AwaitLoad() const;
    void ShowMessage(const std::string& message);
    // Sorts the bytes into a list; returns the list it went to.
    FileKind StoreClassified(const std::string& storeName, Bytes bytes);
    Bytes DecryptContent(std::string_view encrypted) const;
    std::optional<std::string> FindImageName(std::string_view path) const;
    void ScanExternalFolder(const std::filesystem::path& top, const std::filesystem::path& folder, int& loaded);

    std::string FContentId;
    std::filesystem::path FAppFolder;
    MessageSink FShowMessage;
    TMemoryFileList FMemoryFiles;
    TMemoryFileList FBinaryFiles;
    std::unique_ptr<TPendingLoad> FLoad; // last: the worker ends before the lists go
};

} // namespace tessaloom
