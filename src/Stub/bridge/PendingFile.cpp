#include "bridge/PendingFile.h"

#include "bridge/BridgeError.h"
#include "common/HostError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

// Unique within the process; the process id makes it unique on the machine.
std::string TemporaryName(const fs::path& target, unsigned attempt) {
    static std::atomic<std::uint64_t> counter{0};
    // Cut so that the temporary name stays within the file system's limit
    // even for a target whose own name is near it.
    return "." + target.filename().string().substr(0, 100) + ".tessaloom-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt) + ".part";
}

} // namespace

TPendingFile::TPendingFile(fs::path target) : FTarget(std::move(target)) {
    // The commit would put a file in the place of a pipe or a device the
    // page named: refused before anything is written.
    std::error_code ec;
    const fs::file_status status = fs::status(FTarget, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
        throw TBridgeError("Not a regular file: " + FTarget.string());
    const fs::path folder = FTarget.has_parent_path() ? FTarget.parent_path() : fs::path(".");
    // Another program could hold a name we pick; a few attempts are plenty.
    constexpr unsigned kAttempts = 16;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path candidate = folder / TemporaryName(FTarget, attempt);
        // 0666 lets the user's umask decide the permissions, as for any new file.
        const int handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (FHandle < 0) throw TBridgeError("The file is already closed");
    while (!bytes.empty()) {
        const ssize_t written = ::write(FHandle, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowSystemError(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        FSize += static_cast<std::uint64_t>(written);
    }
}

void TPendingFile::Commit(bool replace) {
    if (FHandle < 0) throw TBridgeError("The file is already closed");
    const int handle = FHandle;
    FHandle = -1;
    // close() reports the late write errors of some file systems (NFS, full disks).
    if (::close(handle) != 0) ThrowSystemError(errno);
    if (replace) {
        if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) ThrowSystemError(errno);
    } else if (::renameat2(AT_FDCWD, FTemporary.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) throw TBridgeError("File already exists");
        // File systems without the atomic variant: check, then move.
        if (errno != EINVAL && errno != ENOSYS) ThrowSystemError(errno);
        std::error_code ec;
        if (fs::exists(FTarget, ec)) throw TBridgeError("File already exists");
        if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) ThrowSystemError(errno);
    }
    FCommitted = true;
}

} // namespace tessaloom
