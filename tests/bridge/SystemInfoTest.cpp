// The system information object read from fixture files laid out as on a
// Linux machine: the members pages rely on, in their order, "Not Available"
// for what a source lacks, valid JSON from odd bytes, and a device
// identifier that is computed once and never changes within a process.

#include "bridge/SystemInfoUnit.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

namespace tessaloom {
namespace {

using test::TempDir;
using test::WriteFile;

// Written to etc/machine-id by WriteMachine; its digest is the expected device identifier.
constexpr char kMachineId[] = "4c4c4544004b3510804cb2c04f4d4d32";

// The member order the page relies on; every test that checks names compares against this list.
const std::vector<std::string> kMemberOrder{"uniqueSystemId",
                                            "computerName",
                                            "userName",
                                            "osName",
                                            "osVersion",
                                            "processorName",
                                            "processorArchitecture",
                                            "baseBoardManufacturer",
                                            "biosVersion",
                                            "totalPhysicalMemory",
                                            "availablePhysicalMemory",
                                            "systemType",
                                            "systemDirectory",
                                            "windowsDirectory"};

// The object's members in order, as the page would parse them.
std::vector<std::pair<std::string, std::string>> ParseInfo(const std::string& json) {
    // A non-string member raises a test failure and is skipped, so it also shows up as a mismatch
    // in names or count.
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    EXPECT_FALSE(document.HasParseError()) << json;
    EXPECT_TRUE(document.IsObject()) << json;
    std::vector<std::pair<std::string, std::string>> members;
    // On a parse error or a non-object, an empty list is returned so callers fail on the names
    // instead of crashing.
    if (document.HasParseError() || !document.IsObject()) return members;
    for (const auto& member : document.GetObject()) {
        EXPECT_TRUE(member.value.IsString()) << member.name.GetString();
        if (member.value.IsString())
            members.emplace_back(member.name.GetString(),
                                 std::string(member.value.GetString(), member.value.GetStringLength()));
    }
    return members;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<std::string> names;
    for (const auto& member : members) names.push_back(member.first);
    return names;
}

// Only lower-case hex digits pass, so an upper-case digest would fail.
bool IsMd5Hex(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class SystemInfoTest : public testing::Test {
protected:
    // Writes a Linux-like tree under FRoot. cpuinfo holds two processors so only the first model
    // name should be taken, and meminfo holds both MemFree and MemAvailable so the latter should
    // win.
    void WriteMachine() {
        WriteFile(FRoot / "etc/os-release",
                  "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                  "ID=debian\n");
        WriteFile(FRoot / "proc/cpuinfo",
                  "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n"
                  "\nprocessor\t: 1\nmodel name\t: Second Core\n");
        WriteFile(FRoot / "proc/meminfo",
                  "MemTotal:       16318480 kB\nMemFree:         1000 kB\n"
                  "MemAvailable:    9876543 kB\n");
        WriteFile(FRoot / "sys/class/dmi/id/board_vendor", "Dell Inc.\n");
        WriteFile(FRoot / "sys/class/dmi/id/bios_version", "1.21.0\n");
        WriteFile(FRoot / "etc/machine-id", std::string(kMachineId) + "\n");
        WriteFile(FRoot / "proc/sys/kernel/hostname", "workstation\n");
    }
    // The user name is set directly rather than read from files; machine feeds the architecture
    // and system type members.
    TSystemSources Sources(std::string machine = "x86_64") const {
        TSystemSources sources = TSystemSources::Under(FRoot.Path());
        sources.userName = "alice";
        sources.machine = std::move(machine);
        return sources;
    }

    TempDir FRoot;
    TDeviceIdCache FCache;
};

TEST_F(SystemInfoTest, MembersComeInTheirOrderFromTheLinuxSources) {
    WriteMachine();
    TSystemInfo info(Sources(), FCache);
    const auto members = ParseInfo(info.GetSystemInfoJSON());
    ASSERT_EQ(Names(members), kMemberOrder);

    // The device identifier is the digest of the machine id alone; the page's uniqueSystemId
    // digests it again, joined with a fixed text.
    const std::string deviceId = TSystemInfo::GenerateUniqueID({kMachineId});
    const std::vector<std::pair<std::string, std::string>> expected{
        {"uniqueSystemId", TSystemInfo::GenerateUniqueID({deviceId, "Halvoric_Demtraxon_Pennu_8157"})},
        {"computerName", "workstation"},
        {"userName", "alice"},
        {"osName", "Debian GNU/Linux 12 (bookworm)"},
        {"osVersion", "12"},
        {"processorName", "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz"},
        {"processorArchitecture", "9"},
        {"baseBoardManufacturer", "Dell Inc."},
        {"biosVersion", "1.21.0"},
        {"totalPhysicalMemory", std::to_string(16318480ull * 1024)},
        {"availablePhysicalMemory", "9876543"},
        {"systemType", "x64-based PC"},
        {"systemDirectory", "Not Available"},
        {"windowsDirectory", "Not Available"},
    };
    EXPECT_EQ(members, expected);
    EXPECT_EQ(info.GetSystemUniqueDeviceID(), deviceId);
}

TEST_F(SystemInfoTest, MissingSourcesReadNotAvailable) {
    // With an empty root and an empty machine name, only the identifier and the user name given in
    // Sources have values.
    TSystemInfo info(Sources(""), FCache);
    const auto members = ParseInfo(info.GetSystemInfoJSON());
    ASSERT_EQ(Names(members), kMemberOrder);
    for (const auto& [name, value] : members) {
        if (name == "uniqueSystemId")
            EXPECT_TRUE(IsMd5Hex(value)) << value;
        else if (name == "userName")
            EXPECT_EQ(value, "alice");
        else
            EXPECT_EQ(value, "Not Available") << name;
    }
}

// Fallbacks: NAME for the OS name and VERSION for the version, with single quotes stripped.
// MemFree stands in for MemAvailable. A total that cannot be parsed, a blank vendor and a missing
// BIOS file each read "Not Available".
TEST_F(SystemInfoTest, PartialSourcesFallBackOrReadNotAvailable) {
    // No PRETTY_NAME or VERSION_ID (rolling distributions), no MemAvailable
    // (old kernels), blank DMI values, a cpuinfo without "model name".
    WriteFile(FRoot / "etc/os-release", "NAME='Arch Linux'\nVERSION=\"rolling\"\n");
    WriteFile(FRoot / "proc/meminfo", "MemTotal: garbage kB\nMemFree:   2048 kB\n");
    WriteFile(FRoot / "proc/cpuinfo", "processor\t: 0\nHardware\t: BCM2835\n");
    WriteFile(FRoot / "sys/class/dmi/id/board_vendor", " \n");
    TSystemInfo info(Sources(), FCache);
    const auto members = ParseInfo(info.GetSystemInfoJSON());
    // Takes osName through availablePhysicalMemory, which are members 3 to 10; the end iterator at
    // 11 is exclusive.
    const std::vector<std::pair<std::string, std::string>> subset(members.begin() + 3, members.begin() + 11);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"osName", "Arch Linux"},
        {"osVersion", "rolling"},
        {"processorName", "Not Available"},
        {"processorArchitecture", "9"},
        {"baseBoardManufacturer", "Not Available"},
        {"biosVersion", "Not Available"},
        {"totalPhysicalMemory", "Not Available"},
        {"availablePhysicalMemory", "2048"},
    };
    EXPECT_EQ(subset, expected);
}

TEST_F(SystemInfoTest, MachineNamesMapToWindowsArchitectureCodes) {
    const struct {
        const char* machine;
        const char* architecture;
        const char* systemType;
    } cases[] = {
        {"x86_64", "9", "x64-based PC"},         {"aarch64", "12", "ARM64-based PC"},
        {"armv7l", "5", "ARM-based PC"},         {"i686", "0", "X86-based PC"},
        {"riscv64", "Not Available", "riscv64"}, {"", "Not Available", "Not Available"},
    };
    for (const auto& c : cases) {
        TSystemInfo info(Sources(c.machine), FCache);
        const auto members = ParseInfo(info.GetSystemInfoJSON());
        ASSERT_EQ(members.size(), kMemberOrder.size());
        // Index 6 is processorArchitecture and index 11 is systemType, as in kMemberOrder.
        EXPECT_EQ(members[6].second, c.architecture) << c.machine;
        EXPECT_EQ(members[11].second, c.systemType) << c.machine;
    }
}

TEST_F(SystemInfoTest, OddBytesInSourcesStillGiveValidJson) {
    // Shell quoting with escapes, a control character, a byte that is not
    // UTF-8, and script-looking text.
    WriteFile(FRoot / "etc/os-release",
              "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ C:\\\\x\\tend\x01\"\nVERSION_ID=\"1\xFF\"\n");
    WriteFile(FRoot / "proc/cpuinfo", "model name\t: </script>\"); alert(1); //\n");
    WriteFile(FRoot / "proc/sys/kernel/hostname", std::string("host\0name\n", 10));
    TSystemInfo info(Sources(), FCache);
    const auto members = ParseInfo(info.GetSystemInfoJSON());
    ASSERT_EQ(Names(members), kMemberOrder);
    // The NUL inside the hostname is kept, and only the trailing newline is removed.
    EXPECT_EQ(members[1].second, std::string("host\0name", 9));
    EXPECT_EQ(members[3].second, "Say \"hi\" \\ C:\\x\\tend\x01");
    // The stray 0xFF byte becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ(members[4].second, "1\xEF\xBF\xBD");
    // Script-looking text passes through unchanged; only escaping keeps it inside the JSON string.
    EXPECT_EQ(members[5].second, "</script>\"); alert(1); //");
}

TEST(SystemInfoDigestTest, GenerateUniqueIdIsMd5OfTheJoinedTexts) {
    EXPECT_EQ(TSystemInfo::GenerateUniqueID({}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(TSystemInfo::GenerateUniqueID({"a", "bc"}), "900150983cd24fb0d6963f7d28e17f72");
    // {"a","bc"} and {"ab","c"} give the same digest, so the texts are joined with no separator.
    EXPECT_EQ(TSystemInfo::GenerateUniqueID({"ab", "c"}), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(SystemInfoTest, DeviceIdentifierIsComputedOncePerCache) {
    WriteMachine();
    const std::string first = TSystemInfo(Sources(), FCache).GetSystemUniqueDeviceID();
    // A second instance on the same cache, whose page identifier is compared below after the
    // source changes.
    const std::string firstPageId = ParseInfo(TSystemInfo(Sources(), FCache).GetSystemInfoJSON())[0].second;

    // A later instance reads nothing again: a changed source goes unnoticed.
    WriteFile(FRoot / "etc/machine-id", "00000000000000000000000000000000\n");
    TSystemInfo later(Sources(), FCache);
    EXPECT_EQ(later.GetSystemUniqueDeviceID(), first);
    EXPECT_EQ(ParseInfo(later.GetSystemInfoJSON())[0].second, firstPageId);

    // A fresh cache (a new process) reads the source anew.
    TDeviceIdCache freshCache;
    // Only a new cache reads the overwritten machine-id, so the identifier differs from the first.
    EXPECT_NE(TSystemInfo(Sources(), freshCache).GetSystemUniqueDeviceID(), first);
}

TEST_F(SystemInfoTest, DeviceIdentifierFallsBackToSerialsThenNames) {
    // Without a machine id: the DMI identifiers that can be read.
    WriteFile(FRoot / "sys/class/dmi/id/product_uuid", "4C4C4544-004B-3510-804C-B2C04F4D4D32\n");
    WriteFile(FRoot / "sys/class/dmi/id/board_serial", "/7B3XXX2/CN1296\n");
    // Without a machine id, the product UUID and the board serial are joined in that order.
    EXPECT_EQ(TSystemInfo(Sources(), FCache).GetSystemUniqueDeviceID(),
              TSystemInfo::GenerateUniqueID({"4C4C4544-004B-3510-804C-B2C04F4D4D32", "/7B3XXX2/CN1296"}));

    // Without any: the host and user names stand in.
    TempDir bare;
    TSystemSources sources = TSystemSources::Under(bare.Path());
    sources.userName = "alice";
    WriteFile(bare / "proc/sys/kernel/hostname", "workstation\n");
    TDeviceIdCache freshCache;
    // With no DMI files at all, the host name and then the user name are digested.
    EXPECT_EQ(TSystemInfo(sources, freshCache).GetSystemUniqueDeviceID(),
              TSystemInfo::GenerateUniqueID({"workstation", "alice"}));
}

TEST(SystemInfoLocalTest, TheRunningMachineGivesEveryMemberAndAStableIdentifier) {
    // Default construction reads the real machine, so only properties that hold on any Linux host
    // are checked.
    TSystemInfo first;
    TSystemInfo second;
    const auto members = ParseInfo(first.GetSystemInfoJSON());
    ASSERT_EQ(Names(members), kMemberOrder);
    EXPECT_TRUE(IsMd5Hex(members[0].second));
    // Two instances in one process give the same identifier.
    EXPECT_EQ(ParseInfo(second.GetSystemInfoJSON())[0].second, members[0].second);
    // Index 9 is totalPhysicalMemory, read from /proc/meminfo.
    EXPECT_NE(members[9].second, "Not Available") << "every Linux has /proc/meminfo";
}

} // namespace
} // namespace tessaloom
