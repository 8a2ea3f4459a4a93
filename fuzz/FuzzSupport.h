#pragma once
// What the fuzz targets share: a bridge host that drops every script, and a
// file in memory that code reading files by path can be pointed at.

#include "bridge/BridgeHost.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom::fuzz {

class NullHost : public IBridgeHost {
public:
    void ExecuteScript(std::string) override {}
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}
};

// A memory-backed file with a path (/proc/self/fd/N): each input is written
// to it whole, without touching the disk.
class MemoryFile {
public:
    MemoryFile() : FFd(::memfd_create("tessaloom-fuzz", MFD_CLOEXEC)) {
        if (FFd < 0) std::abort();
    }
    ~MemoryFile() { ::close(FFd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Replace(std::string_view bytes) {
        if (::ftruncate(FFd, 0) != 0) std::abort();
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(FFd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
    }
    std::filesystem::path Path() const { return "/proc/self/fd/" + std::to_string(FFd); }

private:
    int FFd;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace tessaloom::fuzz
