/*
 * Maps a whole file read-only and hands it out through a shared pointer, so views into the mapping
 * last as long as any holder. Open checks that the path is a regular file, notes whether it is the
 * process's own image, and maps it unless it is empty. The descriptor closes when Open returns,
 * while the mapping stays until the destructor unmaps it. WillRead and Done send the kernel
 * page-aligned hints about ranges soon read or already used.
 */
#include "content/MappedFile.h"

#include "content/ExeImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessaloom {
namespace {

// Closes the descriptor on every exit from Open, thrown errors included; a negative value is never
// closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : FFd(fd) {}
    ~FileDescriptor() {
        if (FFd >= 0) ::close(FFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// Two stat results name the same file when both device and inode match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

std::shared_ptr<const TMappedFile> TMappedFile::Open(const std::filesystem::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) throw ExeFileError("Cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw ExeFileError("Cannot read " + path.string() + ": not a regular file");

    std::shared_ptr<TMappedFile> file(new TMappedFile);
    struct stat self {};
    // Compared by identity of the open file, not by name: a file renamed
    // over our path after we started is someone else's.
    file->FRunningExecutable = ::stat("/proc/self/exe", &self) == 0 && SameFile(info, self);
    file->FSize = static_cast<std::size_t>(info.st_size);
    // An empty file is not mapped, so FData stays null and both hints below return at once.
    if (file->FSize == 0) return file;
    void* data = ::mmap(nullptr, file->FSize, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (data == MAP_FAILED) throw ExeFileError("Cannot map " + path.string() + ": " + std::strerror(errno));
    file->FData = static_cast<const char*>(data);
    return file;
}

TMappedFile::~TMappedFile() {
    if (FData != nullptr) ::munmap(const_cast<char*>(FData), FSize);
}

void TMappedFile::WillRead(std::uint64_t offset, std::uint64_t size) const {
    if (FData == nullptr || offset >= FSize) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounds the start down to a page boundary, as madvise needs an aligned address; offset 5000
    // with 4096-byte pages starts at 4096.
    const std::uint64_t begin = offset / static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(page);
    const std::uint64_t end = std::min<std::uint64_t>(FSize, offset + size);
    void* at = const_cast<char*>(FData + begin);
    ::madvise(at, end - begin, MADV_WILLNEED);
    ::madvise(at, end - begin, MADV_SEQUENTIAL);
}

void TMappedFile::Done(std::uint64_t offset, std::uint64_t size) const {
    if (FData == nullptr || offset >= FSize) return;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Rounds inward so only whole pages inside the range are dropped; offset 5000, size 10000,
    // 4096-byte pages gives 8192 to 12288.
    const std::uint64_t begin = (offset + page - 1) / page * page;
    const std::uint64_t end = std::min<std::uint64_t>(FSize, offset + size) / page * page;
    if (end > begin) ::madvise(const_cast<char*>(FData + begin), end - begin, MADV_DONTNEED);
}

} // namespace tessaloom
