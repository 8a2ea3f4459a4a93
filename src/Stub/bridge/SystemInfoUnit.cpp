#include "bridge/SystemInfoUnit.h"

#include "common/Text.h"

#include <openssl/evp.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Appended to the device identifier before hashing it for the page, so that
// the page's value cannot be matched against other programs' identifiers.
constexpr std::string_view kUniqueIdSalt = "Halvoric_Demtraxon_Pennu_8157";

// Far above any real /proc/cpuinfo; keeps a strange source from eating memory.
constexpr std::size_t kMaxSourceBytes = 8u << 20;

// The whole file; nothing when it cannot be read. Files of /proc and /sys
// report no size, so they are read to their end.
std::optional<std::string> ReadSource(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    std::array<char, 16384> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxSourceBytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A one-value file such as /etc/machine-id or a DMI attribute, trimmed.
std::string ReadValueFile(const fs::path& path) {
    const auto bytes = ReadSource(path);
    return bytes ? std::string(Trim(*bytes)) : std::string();
}

std::string OrNotAvailable(std::string value) { return value.empty() ? std::string(kNotAvailable) : value; }

// Calls `line` for every line of the text.
template <class LineFn>
void ForEachLine(std::string_view text, LineFn&& line) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        line(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// A value of os-release as the shell would read it: double quotes with
// backslash escapes, single quotes taken literally, or a bare word.
std::string UnquoteShellValue(std::string_view value) {
    value = Trim(value);
    if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
    const char quote = value.front();
    std::string text;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == quote) break;
        if (quote == '"' && c == '\\' && i + 1 < value.size() &&
            std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos) {
            text += value[++i];
            continue;
        }
        text += c;
    }
    return text;
}

// The last assignment of `key` in os-release (the shell's reading), or empty.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
    std::string found;
    ForEachLine(text, [&](std::string_view line) {
        line = Trim(line);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            found = UnquoteShellValue(line.substr(key.size() + 1));
    });
    return found;
}

// The first "key : value" line of /proc/cpuinfo with that key, or empty.
std::string CpuInfoValue(std::string_view text, std::string_view key) {
    std::string found;
    bool done = false;
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (done || colon == std::string_view::npos || Trim(line.substr(0, colon)) != key) return;
        found = std::string(Trim(line.substr(colon + 1)));
        done = true;
    });
    return found;
}

// The kilobytes of a /proc/meminfo line ("MemTotal:  16318480 kB").
std::optional<std::uint64_t> MemInfoKilobytes(std::string_view text, std::string_view key) {
    std::optional<std::uint64_t> found;
    ForEachLine(text, [&](std::string_view line) {
        if (found || line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') return;
        const std::string_view number = Trim(line.substr(key.size() + 1));
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error == std::errc() && end != number.data()) found = value;
    });
    return found;
}

// The processor families by their Windows architecture codes, which pages
// compare, and the system type text that goes with each.
struct TArchitecture {
    std::string_view machinePrefix; // uname's hardware name starts with it
    int code;
    std::string_view systemType;
};
constexpr TArchitecture kArchitectures[] = {
    {"x86_64", 9, "x64-based PC"}, {"aarch64", 12, "ARM64-based PC"}, {"arm64", 12, "ARM64-based PC"},
    {"arm", 5, "ARM-based PC"},    {"ia64", 6, "Itanium-based PC"},   {"i386", 0, "X86-based PC"},
    {"i486", 0, "X86-based PC"},   {"i586", 0, "X86-based PC"},       {"i686", 0, "X86-based PC"},
    {"mips", 1, "MIPS-based PC"},  {"alpha", 2, "Alpha-based PC"},    {"ppc", 3, "PowerPC-based PC"},
};

const TArchitecture* FindArchitecture(std::string_view machine) {
    if (machine.empty()) return nullptr;
    for (const TArchitecture& arch : kArchitectures)
        if (machine.substr(0, arch.machinePrefix.size()) == arch.machinePrefix) return &arch;
    return nullptr;
}

std::string Md5Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

} // namespace

TSystemSources TSystemSources::Under(const fs::path& root) {
    TSystemSources sources;
    sources.osRelease = root / "etc/os-release";
    sources.cpuInfo = root / "proc/cpuinfo";
    sources.memInfo = root / "proc/meminfo";
    sources.dmiFolder = root / "sys/class/dmi/id";
    sources.machineId = root / "etc/machine-id";
    sources.hostName = root / "proc/sys/kernel/hostname";
    return sources;
}

std::string TSystemSources::RunningUserName() {
    // The account database first: USER is only what the session claims.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_name != nullptr)
        return result->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

std::string TSystemSources::MachineHardwareName() {
    utsname names{};
    return ::uname(&names) == 0 ? names.machine : "";
}

TDeviceIdCache& TDeviceIdCache::Process() {
    static TDeviceIdCache cache;
    return cache;
}

TSystemInfo::TSystemInfo(TSystemSources sources, TDeviceIdCache& cache) : FSources(std::move(sources)), FCache(cache) {}

std::string TSystemInfo::GenerateUniqueID(const std::vector<std::string>& values) {
    std::string joined;
    for (const std::string& value : values) joined += value;
    return Md5Hex(joined);
}

std::string TSystemInfo::GetSystemUniqueDeviceID() {
    if (!FCachedUniqueID.empty()) return FCachedUniqueID;
    FCachedUniqueID = FCache.GetOrCompute([this] {
        // The machine id alone when there is one: it is readable by every
        // user, while the DMI serials are readable by root only, and an
        // identifier must not change with who runs the program.
        if (std::string machineId = ReadValueFile(FSources.machineId); !machineId.empty())
            return GenerateUniqueID({machineId});
        std::vector<std::string> serials;
        for (const std::string_view attribute : {"product_uuid", "product_serial", "board_serial"})
            if (std::string serial = ReadValueFile(FSources.dmiFolder / attribute); !serial.empty())
                serials.push_back(std::move(serial));
        if (serials.empty()) serials = {ReadValueFile(FSources.hostName), FSources.userName};
        return GenerateUniqueID(serials);
    });
    return FCachedUniqueID;
}

std::string TSystemInfo::DmiValue(std::string_view attribute) const {
    return OrNotAvailable(ReadValueFile(FSources.dmiFolder / attribute));
}

std::string TSystemInfo::GetSystemInfoJSON() {
    const std::string osRelease = ReadSource(FSources.osRelease).value_or("");
    const std::string cpuInfo = ReadSource(FSources.cpuInfo).value_or("");
    const std::string memInfo = ReadSource(FSources.memInfo).value_or("");
    const TArchitecture* arch = FindArchitecture(FSources.machine);

    std::string osName = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (osName.empty()) osName = OsReleaseValue(osRelease, "NAME");
    std::string osVersion = OsReleaseValue(osRelease, "VERSION_ID");
    if (osVersion.empty()) osVersion = OsReleaseValue(osRelease, "VERSION");

    std::string totalMemory;
    if (const auto kilobytes = MemInfoKilobytes(memInfo, "MemTotal");
        kilobytes && *kilobytes <= std::numeric_limits<std::uint64_t>::max() / 1024)
        totalMemory = std::to_string(*kilobytes * 1024);
    auto available = MemInfoKilobytes(memInfo, "MemAvailable");
    if (!available) available = MemInfoKilobytes(memInfo, "MemFree");

    const std::pair<std::string_view, std::string> members[] = {
        {"uniqueSystemId", Md5Hex(GetSystemUniqueDeviceID() + std::string(kUniqueIdSalt))},
        {"computerName", OrNotAvailable(ReadValueFile(FSources.hostName))},
        {"userName", OrNotAvailable(FSources.userName)},
        {"osName", OrNotAvailable(osName)},
        {"osVersion", OrNotAvailable(osVersion)},
        {"processorName", OrNotAvailable(CpuInfoValue(cpuInfo, "model name"))},
        {"processorArchitecture", arch ? std::to_string(arch->code) : std::string(kNotAvailable)},
        {"baseBoardManufacturer", DmiValue("board_vendor")},
        {"biosVersion", DmiValue("bios_version")},
        {"totalPhysicalMemory", OrNotAvailable(totalMemory)},
        {"availablePhysicalMemory", available ? std::to_string(*available) : std::string(kNotAvailable)},
        {"systemType", arch ? std::string(arch->systemType) : OrNotAvailable(FSources.machine)},
        // Windows folders: Linux has neither, and pages already meet this
        // value where the variables behind them are unset.
        {"systemDirectory", std::string(kNotAvailable)},
        {"windowsDirectory", std::string(kNotAvailable)},
    };

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : members) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        // The sources are bytes from the system; the page gets valid UTF-8.
        const std::string text = SanitizeUtf8(value);
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace tessaloom
