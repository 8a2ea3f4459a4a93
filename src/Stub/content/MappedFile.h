#pragma once
// A file mapped read-only into memory, shared by everything that holds views
// into it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tessaloom {

class TMappedFile {
public:
    // Throws ExeFileError when the file cannot be opened or mapped.
    static std::shared_ptr<const TMappedFile> Open(const std::filesystem::path& path);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    std::string_view View() const { return {FData, FSize}; }
    std::uint64_t Size() const { return FSize; }

    // True when the file is the image of this very process. The kernel
    // refuses to open a running executable for writing (ETXTBSY), so such a
    // file can neither shrink nor change while we run, and views into its
    // mapping stay valid for our whole life. Any other file may be truncated
    // under us, and touching a mapped page past its new end raises SIGBUS.
    bool IsRunningExecutable() const { return FRunningExecutable; }

    // Tells the kernel the range will be read soon, from front to back.
    void WillRead(std::uint64_t offset, std::uint64_t size) const;
    // Tells the kernel the whole pages inside the range will not be read
    // again, so they stop counting against our memory.
    void Done(std::uint64_t offset, std::uint64_t size) const;

private:
    TMappedFile() = default;

    const char* FData = nullptr;
    std::size_t FSize = 0;
    bool FRunningExecutable = false;
};

} // namespace tessaloom
