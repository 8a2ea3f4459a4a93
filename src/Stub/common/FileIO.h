#pragma once
// Reading and writing whole files, the way every part of the host does it.
// Errors raise THostError with the system's text, so that a failure reads the
// same whichever function of the page met it.
//
// Durability policy: a file written through TPendingFile (variables files,
// downloads, anything that replaces a file) is flushed to the disk before it
// takes its final name, and the folder after, so that a crash leaves either
// the old file or the whole new one. Files written in place (TRegularFile)
// are not flushed: their writers keep the file's identity on purpose.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom {

// "Not a regular file: <path>" for pipes, devices and sockets (links
// followed): opening one could block the window for ever, and writing one
// writes somewhere that is no file at all. Folders and missing paths pass.
void RefuseSpecialFile(const std::filesystem::path& path);

// Creates the folders above `path` that are missing. Raises the system's
// text; callers that name the folder say so themselves.
void CreateParentFolders(const std::filesystem::path& path);

// An open regular file, closed on every path.
class TRegularFile {
public:
    // `flags` as for open(2). Refuses what is not a regular file, also when
    // one takes the path between the test and the open.
    TRegularFile(const std::filesystem::path& path, int flags);
    ~TRegularFile();
    TRegularFile(const TRegularFile&) = delete;
    TRegularFile& operator=(const TRegularFile&) = delete;

    void Write(std::string_view bytes);
    // Reads to the end rather than trusting the size: files of /proc and
    // files that grow meanwhile deliver another size than they report.
    std::string ReadAll();
    // Closing can report a write that failed late (a full disk on a network
    // file system); such a file is not reported as written.
    void Close();

private:
    int FFd;
};

// The whole content of a regular file.
std::string ReadWholeFile(const std::filesystem::path& path);

// Writes `prefix` then `bytes` in place of the file's content, creating it.
void WriteWholeFile(const std::filesystem::path& path, std::string_view prefix, std::string_view bytes);

// A file that appears at its final path only once it is complete. The bytes
// go to a hidden temporary file beside the target; Commit flushes it and
// renames it into place, and a file that is never committed is removed
// again. A failed or interrupted write therefore neither leaves a partial
// file behind nor destroys the file it was meant to replace.
class TPendingFile {
public:
    // Creates the temporary file in the target's folder, which must exist.
    // Refuses a target that is a pipe, a device or a socket. `permissions`
    // of the new file as for open(2): the user's umask applies.
    explicit TPendingFile(std::filesystem::path target, unsigned permissions = 0666);
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    void Write(std::string_view bytes);
    std::uint64_t Size() const { return FSize; }

    // Moves the finished file to the target. With `replace` false an
    // existing target is kept and the commit fails with "File already
    // exists" (the check and the move are one step where the file system
    // allows it).
    void Commit(bool replace);

private:
    void CloseHandle() noexcept;

    std::filesystem::path FTarget;
    std::filesystem::path FTemporary;
    int FHandle = -1;
    std::uint64_t FSize = 0;
    bool FCommitted = false;
};

} // namespace tessaloom
