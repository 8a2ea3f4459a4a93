// The registry store on a real SQLite file: typed values and names as the
// registry compares them, whole branches deleted, names it cannot hold
// refused, files it cannot use left alone, and several processes (one of
// them killed mid-run) sharing one file without losing an acknowledged write.

#include "platform/RegistryStore.h"

#include "common/DebugOutput.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class RegistryStoreTest : public ::testing::Test {
protected:
    fs::path DbPath() const { return FDir / "config" / "registry.sqlite3"; }

    TempDir FDir;
};

// Nothing, or the value read.
std::optional<TRegistryValue> Read(IRegistry& registry, std::string_view key, std::string_view name) {
    const auto result = registry.ReadValue(key, name);
    EXPECT_TRUE(result.Ok()) << key << " / " << name << ": " << (result.Ok() ? "" : result.Failure().message);
    return result.Ok() ? result.Value() : std::nullopt;
}

void Write(IRegistry& registry, std::string_view key, std::string_view name, TRegistryValue value) {
    const auto result = registry.WriteValue(key, name, std::move(value));
    ASSERT_TRUE(result.Ok()) << key << " / " << name << ": " << (result.Ok() ? "" : result.Failure().message);
}

// SQLite's own verdict on the file, and the rows the store keeps.
std::string IntegrityOf(const fs::path& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    std::string verdict;
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
        },
        &verdict, nullptr);
    sqlite3_close(db);
    return verdict;
}

TEST_F(RegistryStoreTest, EveryTypeReadsBackAfterReopening) {
    const std::string binary("\x00\x01\xFF\x00", 4);
    const std::vector<std::pair<std::string, TRegistryValue>> values{
        {"text", TRegistryValue::String("line\r\nquote \" back\\slash")},
        {"empty", TRegistryValue::String("")},
        {"expand", TRegistryValue::ExpandString("%HOME%/x")},
        {"dword", TRegistryValue::DWord(std::numeric_limits<std::uint32_t>::max())},
        {"qword", TRegistryValue::QWord(std::numeric_limits<std::uint64_t>::max())},
        {"binary", TRegistryValue::Binary(binary)},
        {"multi", TRegistryValue::MultiString({"a", "", "c,\"d\""})},
        {"", TRegistryValue::String("the default value")},
    };
    {
        TRegistryStore store(DbPath());
        ASSERT_TRUE(store.IsOpen());
        for (const auto& [name, value] : values) Write(store, "Software\\Test", name, value);
    }
    TRegistryStore store(DbPath());
    for (const auto& [name, value] : values) EXPECT_EQ(Read(store, "\\Software\\Test", name), value) << name;
    EXPECT_EQ(Read(store, "Software\\Test", "missing"), std::nullopt);
    EXPECT_EQ(Read(store, "Software\\Missing", "text"), std::nullopt);

    // A value of one type is replaced by one of another.
    Write(store, "Software\\Test", "dword", TRegistryValue::String("now text"));
    EXPECT_EQ(Read(store, "Software\\Test", "dword"), TRegistryValue::String("now text"));
}

TEST_F(RegistryStoreTest, NamesDifferingOnlyInCaseAreTheSame) {
    TRegistryStore store(DbPath());
    Write(store, "Software\\Äpfel\\Sorte", "Größe", TRegistryValue::String("first"));
    Write(store, "SOFTWARE\\äPFEL\\sORTE", "GRÖßE", TRegistryValue::String("second"));

    EXPECT_EQ(Read(store, "software\\ÄPFEL\\sorte", "größe"), TRegistryValue::String("second"));
    EXPECT_TRUE(store.KeyExists("sOfTwArE\\äpfel").Value());
    // Letters that only look alike stay apart.
    EXPECT_FALSE(store.KeyExists("Software\\Apfel").Value());
    EXPECT_FALSE(store.DeleteValue("Software\\ÄPFEL\\Sorte", "gRÖSSE").Value());
    EXPECT_TRUE(store.DeleteValue("Software\\ÄPFEL\\Sorte", "GRÖßE").Value());
    EXPECT_EQ(Read(store, "Software\\Äpfel\\Sorte", "Größe"), std::nullopt);
}

TEST_F(RegistryStoreTest, DeletingAKeyTakesItsWholeBranch) {
    TRegistryStore store(DbPath());
    Write(store, "App\\A\\B\\C", "deep", TRegistryValue::DWord(1));
    Write(store, "App\\A\\B", "mid", TRegistryValue::DWord(2));
    Write(store, "App\\A2", "sibling", TRegistryValue::DWord(3));

    ASSERT_TRUE(store.DeleteKey("app\\a").Value());
    EXPECT_FALSE(store.KeyExists("App\\A").Value());
    EXPECT_FALSE(store.KeyExists("App\\A\\B\\C").Value());
    EXPECT_EQ(Read(store, "App\\A2", "sibling"), TRegistryValue::DWord(3));
    // A key made again under the old name starts empty.
    Write(store, "App\\A\\B\\C", "other", TRegistryValue::DWord(4));
    EXPECT_EQ(Read(store, "App\\A\\B\\C", "deep"), std::nullopt);

    EXPECT_TRUE(store.DeleteKey("App\\A").Value());
    EXPECT_FALSE(store.DeleteKey("App\\A").Value());
    EXPECT_FALSE(store.DeleteValue("App\\A2", "missing").Value());
    EXPECT_FALSE(store.DeleteValue("App\\Missing", "sibling").Value());
    EXPECT_FALSE(store.DeleteKey("\\").Ok());
}

TEST_F(RegistryStoreTest, NamesTheRegistryCannotHoldAreRefusedAndNothingIsWritten) {
    TRegistryStore store(DbPath());
    const std::string longest(255, 'k');
    Write(store, longest + "\\Ä", std::string(16383, 'v'), TRegistryValue::DWord(1));
    // Characters are counted, not bytes.
    std::string umlauts;
    for (int i = 0; i < 255; ++i) umlauts += "Ä";
    Write(store, umlauts, "v", TRegistryValue::DWord(1));

    const struct {
        std::string key;
        std::string name;
    } cases[] = {
        {"A\\\\B", "v"},
        {"\\\\A", "v"},
        {"A\\", "v"},
        {"A\\..\\B", "v"},
        {".", "v"},
        {std::string(256, 'k'), "v"},
        {std::string(254, 'k') + "ÄÄ", "v"}, // 256 characters
        {std::string("A\0B", 3), "v"},
        {"A\xC3", "v"},
        {"A", std::string("v\0w", 3)},
        {"A", std::string(16384, 'v')},
    };
    for (const auto& c : cases) {
        const auto write = store.WriteValue(c.key, c.name, TRegistryValue::String("x"));
        ASSERT_FALSE(write.Ok()) << c.key.substr(0, 20);
        EXPECT_EQ(write.Failure().kind, TRegistryFailure::Kind::InvalidName);
        EXPECT_FALSE(write.Failure().message.empty());
        EXPECT_FALSE(store.ReadValue(c.key, c.name).Ok());
        EXPECT_FALSE(store.DeleteValue(c.key, c.name).Ok());
    }
    EXPECT_FALSE(store.KeyExists("A").Value());
    EXPECT_FALSE(store.KeyExists("B").Value());
}

// Two stores on one file are two connections, as two processes would have.
TEST_F(RegistryStoreTest, AKeyDeletedAndMadeAgainElsewhereIsWrittenUnderItsNewSelf) {
    TRegistryStore first(DbPath());
    TRegistryStore second(DbPath());
    Write(first, "App\\Sub", "one", TRegistryValue::DWord(1));
    // A key made later, so that the ones made again get other ids.
    Write(first, "Later", "x", TRegistryValue::DWord(0));
    ASSERT_TRUE(second.DeleteKey("App").Value());
    Write(second, "App\\Sub", "two", TRegistryValue::DWord(2));
    Write(first, "App\\Sub", "three", TRegistryValue::DWord(3));
    EXPECT_EQ(Read(second, "App\\Sub", "three"), TRegistryValue::DWord(3));
    EXPECT_EQ(Read(second, "App\\Sub", "one"), std::nullopt);

    // And after its own deletion.
    ASSERT_TRUE(first.DeleteKey("App").Value());
    Write(first, "App\\Sub", "four", TRegistryValue::DWord(4));
    EXPECT_EQ(Read(second, "App\\Sub", "four"), TRegistryValue::DWord(4));
}

// What stands at the store's place and cannot be used as one.
struct TUnusableFile {
    const char* what;
    void (*make)(const fs::path& path);
};

const TUnusableFile kUnusableFiles[] = {
    {"a folder", [](const fs::path& path) { fs::create_directories(path / "inside"); }},
    {"garbage", [](const fs::path& path) { WriteFile(path, std::string(4096, '\x5A')); }},
    {"another program's database",
     [](const fs::path& path) {
         fs::create_directories(path.parent_path());
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('keep me')", nullptr, nullptr, nullptr);
         sqlite3_close(db);
     }},
};

TEST_F(RegistryStoreTest, AFileThatCannotBeUsedIsReportedOnceAndLeftAlone) {
    for (const TUnusableFile& file : kUnusableFiles) {
        SCOPED_TRACE(file.what);
        const fs::path path = FDir / file.what / "registry.sqlite3";
        file.make(path);
        const bool folder = fs::is_directory(path);
        const std::string before = folder ? std::string() : ReadFile(path);

        ScopedDebugSink sink;
        {
            TRegistryStore store(path);
            EXPECT_FALSE(store.IsOpen());
            for (int i = 0; i < 3; ++i) {
                const auto write = store.WriteValue("Software\\X", "v", TRegistryValue::DWord(1));
                ASSERT_FALSE(write.Ok());
                EXPECT_EQ(write.Failure().kind, TRegistryFailure::Kind::Unavailable);
                EXPECT_FALSE(store.ReadValue("Software\\X", "v").Ok());
                EXPECT_FALSE(store.KeyExists("Software").Ok());
            }
        }
        EXPECT_EQ(sink.Lines().size(), 1u);
        if (!sink.Lines().empty()) {
            EXPECT_NE(sink.Lines().front().find(path.string()), std::string::npos);
        }
        if (folder)
            EXPECT_TRUE(fs::is_directory(path / "inside"));
        else
            EXPECT_EQ(ReadFile(path), before);
        // Nothing was made beside it either.
        EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    }
}

// The store a user may read but not write. Root writes anything, so the
// check runs in a child process as another user.
TEST_F(RegistryStoreTest, AReadOnlyFileIsNotUsed) {
    const fs::path folder = FDir / "readonly";
    {
        TRegistryStore store(folder / "registry.sqlite3");
        Write(store, "Software\\X", "v", TRegistryValue::DWord(7));
    }
    const std::string before = ReadFile(folder / "registry.sqlite3");
    fs::permissions(FDir.Path(), fs::perms(0755));
    fs::permissions(folder, fs::perms(0755));
    for (const auto& entry : fs::directory_iterator(folder)) fs::permissions(entry.path(), fs::perms(0444));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ScopedDebugSink sink;
        TRegistryStore store(folder / "registry.sqlite3");
        const bool refused = !store.IsOpen() && !store.WriteValue("Software\\X", "v", TRegistryValue::DWord(8)).Ok();
        ::_exit(refused && sink.Lines().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(folder / "registry.sqlite3"), before);
}

// Runs `body` in a child process that exits with its result (0 is success).
pid_t Spawn(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    return child;
}

int ExitCode(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(RegistryStoreTest, TwoProcessesWritingTheSameKeyAtOnceKeepBothWrites) {
    // Neither finds the file: both also make it at once.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    constexpr int kWrites = 200;
    std::vector<pid_t> children;
    for (const std::string writer : {"one", "two"}) {
        children.push_back(Spawn([&, writer] {
            ::close(gate[1]);
            char go = 0;
            if (::read(gate[0], &go, 1) != 0) return 2; // released together when the parent closes the gate
            ScopedDebugSink sink;
            TRegistryStore store(DbPath());
            // Only the exit code reaches the test: the reason goes to standard error.
            const auto failed = [&sink](const TRegistryResult<std::monostate>& result) {
                if (result.Ok()) return false;
                std::fprintf(stderr, "%s\n", result.Failure().message.c_str());
                for (const std::string& line : sink.Lines()) std::fprintf(stderr, "%s\n", line.c_str());
                return true;
            };
            for (int i = 0; i < kWrites; ++i) {
                if (failed(store.WriteValue("Shared\\Key", writer + std::to_string(i), TRegistryValue::DWord(i))))
                    return 1;
                if (failed(store.WriteValue("shared\\KEY", "last", TRegistryValue::String(writer)))) return 1;
            }
            return 0;
        }));
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t child : children) EXPECT_EQ(ExitCode(child), 0);

    TRegistryStore store(DbPath());
    for (const std::string writer : {"one", "two"})
        for (int i = 0; i < kWrites; ++i)
            ASSERT_EQ(Read(store, "Shared\\Key", writer + std::to_string(i)), TRegistryValue::DWord(i)) << writer << i;
    const auto last = Read(store, "Shared\\Key", "last");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->Text() == "one" || last->Text() == "two");
    EXPECT_EQ(IntegrityOf(DbPath()), "ok");
}

// Each write of the child is a batch of several values; it reports a batch
// only after the store acknowledged it. Killed at an arbitrary moment, it
// leaves every reported batch whole and no batch half-written.
TEST_F(RegistryStoreTest, AProcessKilledWhileWritingLosesNothingAcknowledged) {
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    constexpr int kBatch = 5;
    const pid_t child = Spawn([&] {
        ::close(acks[0]);
        TRegistryStore store(DbPath());
        for (std::int32_t batch = 0;; ++batch) {
            std::vector<TRegistryWrite> writes;
            for (int i = 0; i < kBatch; ++i)
                writes.push_back({"Run\\" + std::to_string(batch % 7), std::to_string(batch) + "." + std::to_string(i),
                                  TRegistryValue::String(std::string(200, static_cast<char>('a' + i)))});
            if (!store.WriteValues(writes).Ok()) return 1;
            if (::write(acks[1], &batch, sizeof batch) != sizeof batch) return 1;
        }
    });
    ASSERT_GT(child, 0);
    ::close(acks[1]);
    std::int32_t acknowledged = -1;
    // Read until well into the run, then kill without warning.
    while (acknowledged < 400) ASSERT_EQ(::read(acks[0], &acknowledged, sizeof acknowledged), sizeof acknowledged);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Batches acknowledged between the last read and the kill.
    for (std::int32_t batch = 0; ::read(acks[0], &batch, sizeof batch) == sizeof batch;) acknowledged = batch;
    ::close(acks[0]);

    EXPECT_EQ(IntegrityOf(DbPath()), "ok");
    TRegistryStore store(DbPath());
    ASSERT_TRUE(store.IsOpen());
    for (std::int32_t batch = 0;; ++batch) {
        const std::string key = "Run\\" + std::to_string(batch % 7);
        int present = 0;
        for (int i = 0; i < kBatch; ++i)
            present += Read(store, key, std::to_string(batch) + "." + std::to_string(i)).has_value() ? 1 : 0;
        if (batch <= acknowledged) {
            ASSERT_EQ(present, kBatch) << "acknowledged batch " << batch;
        } else {
            // At most the batch in flight got through, and then whole.
            EXPECT_TRUE(present == 0 || present == kBatch) << "batch " << batch << " half-written";
            if (present == 0) break;
        }
    }
    // The store still takes writes.
    Write(store, "Run\\0", "after", TRegistryValue::DWord(1));
}

} // namespace
} // namespace tessaloom
