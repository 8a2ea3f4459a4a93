#include "common/FileIO.h"

#include "common/HostError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

// Writes go to the kernel in pieces of at most this size, so one call never
// hands it an unbounded buffer.
constexpr std::size_t kWriteChunk = 1024 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

[[noreturn]] void ThrowNotRegular(const fs::path& path) { throw THostError("Not a regular file: " + path.string()); }

void WriteFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kWriteChunk));
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowSystemError(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The descriptor of a regular file (or one the open creates).
int OpenRegularFile(const fs::path& path, int flags) {
    RefuseSpecialFile(path);
    // Something else may take the path between the test and the open:
    // O_NONBLOCK keeps the open of a pipe from waiting, and the opened file
    // is tested again.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) ThrowSystemError(errno);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        ThrowNotRegular(path);
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        ThrowSystemError(error);
    }
    return fd;
}

// Makes a rename in `folder` survive a crash. Some file systems cannot sync
// a folder; the file itself is on the disk already, so that is no failure.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Unique within the process; the process id makes it unique on the machine.
std::string TemporaryName(const fs::path& target, unsigned attempt) {
    static std::atomic<std::uint64_t> counter{0};
    // Cut so that the temporary name stays within the file system's limit
    // even for a target whose own name is near it.
    return "." + target.filename().string().substr(0, 100) + ".tessaloom-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt) + ".part";
}

} // namespace

void RefuseSpecialFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) ThrowNotRegular(path);
}

void CreateParentFolders(const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (parent.empty()) return;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) ThrowSystemError(ec);
}

TRegularFile::TRegularFile(const fs::path& path, int flags) : FFd(OpenRegularFile(path, flags)) {}

TRegularFile::~TRegularFile() {
    if (FFd >= 0) ::close(FFd);
}

void TRegularFile::Write(std::string_view bytes) { WriteFully(FFd, bytes); }

std::string TRegularFile::ReadAll() {
    std::string bytes;
    struct stat info {};
    // One byte more than the size, so that the read which finds the end
    // needs no larger buffer.
    if (::fstat(FFd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        // Read straight into the string: no second copy of a large file.
        if (used == bytes.capacity()) bytes.reserve(used + kReadChunk);
        bytes.resize(bytes.capacity());
        const ssize_t got = ::read(FFd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowSystemError(errno);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

void TRegularFile::Close() {
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowSystemError(errno);
}

std::string ReadWholeFile(const fs::path& path) { return TRegularFile(path, O_RDONLY).ReadAll(); }

void WriteWholeFile(const fs::path& path, std::string_view prefix, std::string_view bytes) {
    TRegularFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
    file.Write(prefix);
    file.Write(bytes);
    file.Close();
}

TPendingFile::TPendingFile(fs::path target, unsigned permissions) : FTarget(std::move(target)) {
    // The commit would put a file in the place of a pipe or a device the
    // page named: refused before anything is written.
    RefuseSpecialFile(FTarget);
    const fs::path folder = FTarget.has_parent_path() ? FTarget.parent_path() : fs::path(".");
    // Another program could hold a name we pick; a few attempts are plenty.
    constexpr unsigned kAttempts = 16;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path candidate = folder / TemporaryName(FTarget, attempt);
        const int handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (handle >= 0) {
            FHandle = handle;
            FTemporary = std::move(candidate);
            return;
        }
        if (errno != EEXIST) ThrowSystemError(errno);
    }
    ThrowSystemError(EEXIST);
}

TPendingFile::~TPendingFile() {
    CloseHandle();
    if (!FCommitted && !FTemporary.empty()) ::unlink(FTemporary.c_str());
}

void TPendingFile::CloseHandle() noexcept {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
}

void TPendingFile::Write(std::string_view bytes) {
    if (FHandle < 0) throw THostError("The file is already closed");
    WriteFully(FHandle, bytes);
    FSize += bytes.size();
}

void TPendingFile::Commit(bool replace) {
    if (FHandle < 0) throw THostError("The file is already closed");
    const int handle = FHandle;
    FHandle = -1;
    // The content reaches the disk before the name does: after a crash the
    // target is the old file or the whole new one, never an empty one.
    if (::fsync(handle) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(handle);
        ThrowSystemError(error);
    }
    // close() reports the late write errors of some file systems (NFS, full disks).
    if (::close(handle) != 0) ThrowSystemError(errno);
    if (replace) {
        if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) ThrowSystemError(errno);
    } else if (::renameat2(AT_FDCWD, FTemporary.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) throw THostError("File already exists");
        // File systems without the atomic variant: check, then move.
        if (errno != EINVAL && errno != ENOSYS) ThrowSystemError(errno);
        std::error_code ec;
        if (fs::exists(FTarget, ec)) throw THostError("File already exists");
        if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) ThrowSystemError(errno);
    }
    FCommitted = true;
    SyncFolder(FTarget.has_parent_path() ? FTarget.parent_path() : fs::path("."));
}

} // namespace tessaloom
