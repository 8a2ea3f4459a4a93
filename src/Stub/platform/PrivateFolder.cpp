/*
 * Makes, checks and deletes folders that belong to the current user alone. MakePrivateFolder holds
 * the checks that UserTempFolder and UserRuntimeFolder rely on. RemoveOwnFolder repeats the
 * ownership and no-link checks before deleting anything. Environment variables take precedence
 * over the per-user folders, and every folder returned ends in "/".
 */
#include "platform/PrivateFolder.h"

#include "common/DebugOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tessaloom {
namespace fs = std::filesystem;

namespace {

// Closes the descriptor at scope end, so every early return in MakePrivateFolder releases it; a
// failed open's negative value is held but not closed.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FFd; }

private:
    int FFd;
};

// "/tmp/x" becomes "/tmp/x/", and an empty string becomes "/".
std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An unset variable and an empty one both give "".
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Trailing slashes are dropped first: "/tmp/a//" gives "a". "/" gives "", which IsPlainFolderName
// then refuses.
std::string OwnName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Uses the effective uid, the same one the owner checks compare against; uid 1000 with
// "tessaloom-" gives "tessaloom-1000".
std::string PerUserName(std::string_view prefix) { return std::string(prefix) + std::to_string(::geteuid()); }

} // namespace

bool IsPlainFolderName(std::string_view name) {
    constexpr std::size_t kMaxName = 255;
    // The length 3 is given explicitly so that the NUL is among the searched characters.
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxName &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool MakePrivateFolder(const fs::path& folder) {
    if (folder.empty()) return false;
    // An existing entry falls through to the checks below, since it may belong to someone else.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Opened without following a link, so that the checks and the mode below
    // concern the very folder found under that name.
    const TFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // With O_NOFOLLOW, a link in place of the folder makes the open fail, and so gives false.
    if (dir.Get() < 0 || ::fstat(dir.Get(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
    // Also undoes a umask that left the new folder without its owner's rights.
    return (status.st_mode & 07777) == 0700 || ::fchmod(dir.Get(), 0700) == 0;
}

bool RemoveOwnFolder(const fs::path& folder) {
    if (!IsPlainFolderName(OwnName(folder.native()))) return false;
    struct stat status {};
    // lstat, not stat, so a link to someone's folder is refused instead of followed.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
    std::error_code ec;
    fs::remove_all(folder, ec);
    return !ec;
}

std::string UserTempFolder(const fs::path& shared) {
    if (const std::string given = Environment("TMPDIR"); !given.empty()) return WithTrailingSlash(given);
    const fs::path own = shared / PerUserName("tessaloom-");
    if (MakePrivateFolder(own)) return WithTrailingSlash(own.string());
    DebugOutput::Write("Temporary folder " + own.string() + " is not a private folder of this user; using a fresh one");
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700.
    std::string fresh = (shared / (PerUserName("tessaloom-") + "-XXXXXX")).string();
    if (::mkdtemp(fresh.data()) == nullptr) return {};
    return WithTrailingSlash(fresh);
}

std::string UserRuntimeFolder(const fs::path& shared) {
    if (const std::string given = Environment("XDG_RUNTIME_DIR"); !given.empty()) return WithTrailingSlash(given);
    const fs::path own = shared / PerUserName("tessaloom-runtime-");
    if (MakePrivateFolder(own)) return WithTrailingSlash(own.string());
    DebugOutput::Write("Runtime folder " + own.string() + " is not a private folder of this user");
    return {};
}

} // namespace tessaloom
