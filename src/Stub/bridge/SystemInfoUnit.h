#pragma once
// Facts about the machine for `web.system.getSysInfo`, gathered into one JSON
// object whose member names and order pages already rely on. On Linux the
// facts come from the files the kernel and the distribution keep
// (/etc/os-release, /proc, /sys/class/dmi/id) and from the host and user
// names; whatever a source lacks reads "Not Available".

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

inline constexpr std::string_view kNotAvailable = "Not Available";

// Where the facts are read. The defaults are the running system's; tests
// point every path below a folder of fixture files.
struct TSystemSources {
    std::filesystem::path osRelease = "/etc/os-release";
    std::filesystem::path cpuInfo = "/proc/cpuinfo";
    std::filesystem::path memInfo = "/proc/meminfo";
    std::filesystem::path dmiFolder = "/sys/class/dmi/id";
    std::filesystem::path machineId = "/etc/machine-id";
    std::filesystem::path hostName = "/proc/sys/kernel/hostname";
    // The login name of the running user, and the machine's hardware name as
    // uname(2) gives it ("x86_64", "aarch64"); empty when unknown.
    std::string userName = RunningUserName();
    std::string machine = MachineHardwareName();

    // The same files below `root` (root/etc/os-release, root/proc/cpuinfo ...).
    static TSystemSources Under(const std::filesystem::path& root);

    static std::string RunningUserName();
    static std::string MachineHardwareName();
};

// The device identifier, computed at most once for as long as the cache
// lives. The host shares one per process (Process()); tests make their own.
class TDeviceIdCache {
public:
    static TDeviceIdCache& Process();

    // The stored identifier, or the result of `compute` stored for next time.
    template <class Compute>
    std::string GetOrCompute(Compute&& compute) {
        const std::lock_guard lock(FMutex);
        if (FId.empty()) FId = compute();
        return FId;
    }

private:
    std::mutex FMutex;
    std::string FId;
};

class TSystemInfo {
public:
    explicit TSystemInfo(TSystemSources sources = {}, TDeviceIdCache& cache = TDeviceIdCache::Process());

    // The MD5 digest, 32 lowercase hexadecimal digits, of the texts' UTF-8
    // bytes joined in order with nothing between them.
    static std::string GenerateUniqueID(const std::vector<std::string>& values);

    // 32 lowercase hexadecimal digits, the same on every call on one machine:
    // the machine id and the DMI identifiers that can be read, or the host and
    // user names when none can.
    std::string GetSystemUniqueDeviceID();

    // The system information object as compact JSON text; every value a string.
    std::string GetSystemInfoJSON();

private:
    // One value of a DMI attribute file, "Not Available" when unreadable or blank.
    std::string DmiValue(std::string_view attribute) const;

    const TSystemSources FSources;
    TDeviceIdCache& FCache;
    std::string FCachedUniqueID;
};

} // namespace tessaloom
