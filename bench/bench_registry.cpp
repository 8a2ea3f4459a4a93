// Writing to the registry store from the page, handler side: 10,000
// web.registry.writeValue calls against 10,000 plain SQLite upserts into a
// table of name and value, each in a transaction of its own, with the store's
// own durability settings (WAL, synchronous NORMAL). Each run starts from a
// new database file. The requests are parsed beforehand, as the dispatcher
// hands them over parsed.

#include "bridge/RegistryApi.h"
#include "bridge/RequestReader.h"
#include "platform/RegistryStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tessaloom;
namespace fs = std::filesystem;

namespace {

constexpr int kWrites = 10000;

// Each answered write is counted by the script it sends; the handler benchmark expects exactly one
// per request.
class ScriptCountingHost : public IBridgeHost {
public:
    std::size_t scripts = 0;
    void ExecuteScript(std::string) override { ++scripts; }
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}
};

// A folder of its own for one run's database, removed afterwards.
class ScratchFolder {
public:
    // mkdtemp replaces the XXXXXX in place, which is why the string's writable buffer is passed.
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "bench-registry-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
    }
    // The error_code overload keeps the destructor from throwing if removal fails.
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    // Copying is disabled so that only one object ever removes the folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path File() const { return FPath / "registry.sqlite3"; }

private:
    fs::path FPath;
};

std::string ValueText(int i) { return "value number " + std::to_string(i) + " of the benchmark run"; }

void WriteValueHandler(benchmark::State& state) {
    // All 10,000 requests (names v0 to v9999, one key) are parsed before the loop, so parsing is
    // never timed.
    std::vector<rapidjson::Document> requests(kWrites);
    for (int i = 0; i < kWrites; ++i) {
        const std::string json = R"({"type":"web.registry.writeValue","callbackId":"cb","rootKey":"HKEY_CURRENT_USER",)"
                                 R"("key":"Software\\Bench\\Values","name":"v)" +
                                 std::to_string(i) + R"(","value":")" + ValueText(i) + R"(","valueType":"string"})";
        ParseRequest(json, requests[static_cast<std::size_t>(i)]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            ScratchFolder folder;
            TRegistryStore store(folder.File());
            ScriptCountingHost host;
            TRegistryApi api(host, store);
            state.ResumeTiming();
            // Each run starts from an empty database, so all 10,000 writes insert new rows rather
            // than update.
            for (const rapidjson::Document& request : requests) api.Handle("web.registry.writeValue", request);
            state.PauseTiming();
            if (host.scripts != kWrites) state.SkipWithError("a write went unanswered");
        }
        state.ResumeTiming();
    }
    // Reporting 10,000 items per iteration turns the result into writes per second.
    state.SetItemsProcessed(state.iterations() * kWrites);
}

// The store alone, without the request and the reply: where the handler's
// time goes.
void StoreWriteValue(benchmark::State& state) {
    // Only the names are prepared beforehand; building each value text stays inside the timed
    // loop.
    std::vector<std::string> names;
    for (int i = 0; i < kWrites; ++i) names.push_back("v" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        {
            ScratchFolder folder;
            TRegistryStore store(folder.File());
            state.ResumeTiming();
            // A single failed write marks the whole run as skipped.
            for (int i = 0; i < kWrites; ++i)
                if (!store
                         .WriteValue("Software\\Bench\\Values", names[static_cast<std::size_t>(i)],
                                     TRegistryValue::String(ValueText(i)))
                         .Ok())
                    state.SkipWithError("a write failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}

void RawUpsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            ScratchFolder folder;
            sqlite3* raw = nullptr;
            sqlite3_open(folder.File().c_str(), &raw);
            const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, sqlite3_close_v2);
            // Waits up to 5,000 ms for a lock instead of failing at once.
            sqlite3_busy_timeout(raw, 5000);
            sqlite3_exec(raw,
                         "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE kv (name TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID",
                         nullptr, nullptr, nullptr);
            sqlite3_stmt* statement = nullptr;
            // Inserts the pair, or on an existing name overwrites its value; the length -1 reads
            // the SQL up to its terminating NUL.
            sqlite3_prepare_v2(raw,
                               "INSERT INTO kv (name, value) VALUES (?1, ?2) "
                               "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                               -1, &statement, nullptr);
            // Declared after the connection, so the statement is finalized before the connection
            // closes.
            const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> upsert(statement, sqlite3_finalize);
            state.ResumeTiming();
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "v" + std::to_string(i);
                const std::string value = ValueText(i);
                // SQLITE_TRANSIENT makes SQLite copy the text, because name and value are
                // destroyed at the end of each pass; with no explicit BEGIN, each step commits on
                // its own.
                sqlite3_bind_text(statement, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(statement, 2, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(statement) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(raw));
                // Resetting lets the same prepared statement run again; the next pass overwrites
                // both bindings.
                sqlite3_reset(statement);
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}

} // namespace

// Throughput by the clock: the writes wait for the file as much as for the processor.
BENCHMARK(WriteValueHandler)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// Each benchmark runs for at least 2 seconds of wall-clock time.
BENCHMARK(StoreWriteValue)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(RawUpsert)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Supplies a main that initialises Google Benchmark and runs these three; unlike the widgets entry
// point, it creates no QApplication.
BENCHMARK_MAIN();
