#include "platform/RegistryStore.h"

#include "common/DebugOutput.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "platform/XdgConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace tessaloom {

namespace fs = std::filesystem;

namespace {

// The limits of the registry the page API was written for.
constexpr std::size_t kMaxKeyNameUnits = 255;
constexpr std::size_t kMaxValueNameUnits = 16383;
constexpr std::size_t kMaxKeyDepth = 512;

// Marks the file as ours ("TSLR"), so another program's database found at
// the same place is never taken over.
constexpr int kApplicationId = 0x54534C52;
constexpr int kSchemaVersion = 1;
// How long an operation waits for another process's write to end. Writes
// are a few rows each, so only a stuck process makes anyone wait this long;
// the UI thread must not hang for longer.
constexpr int kBusyTimeoutMs = 5000;

// Documented in README.md ("The registry store"); keep the two in step.
constexpr const char* kSchema = R"sql(
CREATE TABLE reg_keys (
    id     INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name   TEXT NOT NULL,
    fold   TEXT NOT NULL,
    UNIQUE (parent, fold)
);
CREATE TABLE reg_values (
    key_id INTEGER NOT NULL,
    name   TEXT NOT NULL,
    fold   TEXT NOT NULL,
    type   INTEGER NOT NULL,
    data,
    PRIMARY KEY (key_id, fold)
) WITHOUT ROWID;
)sql";

constexpr std::int64_t kTopLevel = 0; // the parent of the keys at the top

// Raised inside the store only; every public operation turns it into a failure.
class TSqliteError : public THostError {
public:
    explicit TSqliteError(const std::string& message, int code = SQLITE_ERROR) : THostError(message), FCode(code) {}
    // Another connection holds a lock that its busy handler does not wait for.
    bool Busy() const { return (FCode & 0xFF) == SQLITE_BUSY; }

private:
    int FCode;
};

[[noreturn]] void ThrowLastError(sqlite3* db) { throw TSqliteError(sqlite3_errmsg(db), sqlite3_extended_errcode(db)); }

std::optional<std::string> NameProblem(std::string_view name, std::size_t maxUnits) {
    if (name.find('\0') != std::string_view::npos) return "NUL character in a name";
    if (!IsWellFormedUtf8(name) && !name.empty()) return "a name that is not UTF-8";
    if (Utf16Units(name) > maxUnits) return "a name longer than " + std::to_string(maxUnits) + " characters";
    return std::nullopt;
}

TRegistryFailure InvalidName(std::string message) { return {TRegistryFailure::Kind::InvalidName, std::move(message)}; }

struct TKeyPart {
    std::string_view name;
    std::string fold;
};

// The names of a key path from the top; "" is the top itself.
TRegistryResult<std::vector<TKeyPart>> SplitKeyPath(std::string_view path) {
    if (path.starts_with('\\')) path.remove_prefix(1);
    std::vector<TKeyPart> parts;
    if (path.empty()) return parts;
    for (;;) {
        const std::size_t cut = path.find('\\');
        const std::string_view name = path.substr(0, cut);
        if (name.empty()) return InvalidName("Invalid registry key path: empty key name");
        // They would read as steps up and across, which keys do not take.
        if (name == "." || name == "..") return InvalidName("Invalid registry key path: \"" + std::string(name) + "\"");
        if (auto problem = NameProblem(name, kMaxKeyNameUnits))
            return InvalidName("Invalid registry key path: " + *problem);
        parts.push_back({name, FoldCase(name)});
        if (parts.size() > kMaxKeyDepth) return InvalidName("Invalid registry key path: deeper than 512 keys");
        if (cut == std::string_view::npos) return parts;
        path.remove_prefix(cut + 1);
    }
}

std::optional<TRegistryFailure> CheckValueName(std::string_view name) {
    if (auto problem = NameProblem(name, kMaxValueNameUnits))
        return InvalidName("Invalid registry value name: " + *problem);
    return std::nullopt;
}

// Multi-strings are kept as a JSON array of texts, readable with sqlite3's
// json_each, and able to hold any item (an empty one too).
std::string ItemsToJson(const std::vector<std::string>& items) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const std::string& item : items) writer.String(item.data(), static_cast<rapidjson::SizeType>(item.size()));
    writer.EndArray();
    return {buffer.GetString(), buffer.GetSize()};
}

std::vector<std::string> ItemsFromJson(std::string_view json) {
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsArray()) throw TSqliteError("damaged multi-string value");
    std::vector<std::string> items;
    for (const auto& item : document.GetArray()) {
        if (!item.IsString()) throw TSqliteError("damaged multi-string value");
        items.emplace_back(item.GetString(), item.GetStringLength());
    }
    return items;
}

struct TConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TStatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TConnection = std::unique_ptr<sqlite3, TConnectionCloser>;
using TStatementHandle = std::unique_ptr<sqlite3_stmt, TStatementCloser>;

// One use of a prepared statement: bind, step, read; reset when it goes so
// that the statement holds no lock. Every use binds all its parameters.
class TQuery {
public:
    TQuery(sqlite3* db, sqlite3_stmt* statement) : FDb(db), FStatement(statement) {}
    ~TQuery() { sqlite3_reset(FStatement); }
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    TQuery& Bind(int index, std::int64_t number) {
        Check(sqlite3_bind_int64(FStatement, index, number));
        return *this;
    }
    // Texts and bytes are copied: a bound temporary (a folded name, a
    // value's JSON) is gone by the time the statement steps.
    TQuery& Bind(int index, std::string_view text) {
        Check(sqlite3_bind_text64(FStatement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    TQuery& BindBlob(int index, std::string_view bytes) {
        Check(sqlite3_bind_blob64(FStatement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
        return *this;
    }

    // True while there is a row to read.
    bool Step() {
        const int rc = sqlite3_step(FStatement);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        ThrowLastError(FDb);
    }
    void Run() {
        while (Step()) {
        }
    }

    std::int64_t Integer(int column) const { return sqlite3_column_int64(FStatement, column); }
    std::string Bytes(int column) const {
        const void* data = sqlite3_column_blob(FStatement, column);
        const int size = sqlite3_column_bytes(FStatement, column);
        return data == nullptr ? std::string()
                               : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) ThrowLastError(FDb);
    }

    sqlite3* FDb;
    sqlite3_stmt* FStatement;
};

} // namespace

// The connection, its prepared statements, and the problems already reported.
class TRegistryStore::TDatabase {
public:
    explicit TDatabase(fs::path path) : FPath(std::move(path)) {
        try {
            Open();
        } catch (const TSqliteError& error) {
            Report(error.what());
            FStatements.clear();
            FConnection.reset();
        }
    }

    bool IsOpen() const { return FConnection != nullptr; }

    // Runs `work` inside one transaction and turns every error into a
    // failure. Writes take the write lock at once (waiting for other
    // processes up to the busy time-out) rather than on their first change,
    // when waiting could no longer help.
    template <class T, class Work>
    TRegistryResult<T> Transaction(bool write, Work&& work) {
        if (!IsOpen()) return Unavailable("The registry store " + FPath.string() + " cannot be used");
        try {
            // Prepared once: a write is a handful of short statements, and
            // compiling these two each time would be a good part of its cost.
            Query(write ? "BEGIN IMMEDIATE" : "BEGIN").Run();
            try {
                if (write && DataVersion() != FKeyIdsVersion) FKeyIds.clear();
                T result = work();
                Query("COMMIT").Run();
                if (write) FKeyIdsVersion = DataVersion();
                return result;
            } catch (...) {
                sqlite3_exec(FConnection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
                // Keys it made are gone again.
                FKeyIds.clear();
                throw;
            }
        } catch (const TSqliteError& error) {
            Report(error.what());
            return Unavailable(error.what());
        } catch (const std::exception& error) {
            return Unavailable(error.what());
        }
    }

    TQuery Query(const char* sql) {
        auto& slot = FStatements[sql];
        if (!slot) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v3(FConnection.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
                SQLITE_OK)
                ThrowLastError(FConnection.get());
            slot.reset(statement);
        }
        return TQuery(FConnection.get(), slot.get());
    }

    // The ids of keys this connection has found or made, by folded path
    // ("a\b"). Writes look keys up here first: a write is a handful of
    // statements, and finding each key of its path again was a good part of
    // its cost. The ids are good while no other connection has written since
    // this one's last write (SQLite's data version tells), and until this one
    // deletes keys or rolls back; writes check at their start.
    std::optional<std::int64_t> CachedKeyId(const std::string& path) const {
        const auto it = FKeyIds.find(path);
        return it == FKeyIds.end() ? std::nullopt : std::optional(it->second);
    }
    void CacheKeyId(std::string path, std::int64_t id) { FKeyIds.insert_or_assign(std::move(path), id); }
    void ForgetKeyIds() { FKeyIds.clear(); }

    std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(FConnection.get()); }
    // Rows the last statement changed.
    std::int64_t Changes() const { return sqlite3_changes64(FConnection.get()); }

private:
    void Open() {
        if (FPath.empty()) throw TSqliteError("the user has no home folder");
        std::error_code ec;
        const fs::path folder = FPath.parent_path();
        if (!folder.empty() && !fs::exists(folder, ec)) {
            // The store may hold what pages keep about the user: a folder of
            // the user alone.
            fs::create_directories(folder, ec);
            if (ec) throw TSqliteError("cannot create " + folder.string() + ": " + ec.message());
            ::chmod(folder.c_str(), 0700);
        }
        if (fs::is_directory(FPath, ec)) throw TSqliteError("the path is a folder, not a file");
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(FPath.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        FConnection.reset(raw);
        if (rc != SQLITE_OK) throw TSqliteError(raw ? sqlite3_errmsg(raw) : "out of memory");
        sqlite3_extended_result_codes(raw, 1);
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        Execute("PRAGMA trusted_schema=OFF");
        // SQLite quietly opens a file it may not write read-only; a store
        // that takes no writes would lose every setting saved, so it is
        // reported and not used.
        if (sqlite3_db_readonly(raw, "main") == 1) throw TSqliteError("the file is read-only");
        // Nothing is changed before the file is known to be ours or new: a
        // damaged file or another program's database stays exactly as it is.
        const bool created = NeedsSchemaInOneSnapshot();
        // WAL lets readers and one writer of several processes work side by
        // side; NORMAL syncs at checkpoints only, which keeps every committed
        // transaction through a crash of the process (not through a power
        // failure, where the last ones may roll back, the file still whole).
        SwitchToWal();
        Execute("PRAGMA synchronous=NORMAL");
        if (!created) return;
        Execute("BEGIN IMMEDIATE");
        try {
            // Another process may have made it while this one waited.
            if (NeedsSchema()) {
                Execute(kSchema);
                Execute("PRAGMA application_id=" + std::to_string(kApplicationId));
                Execute("PRAGMA user_version=" + std::to_string(kSchemaVersion));
            }
            Execute("COMMIT");
        } catch (...) {
            sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // A new file is switched to WAL once, by whichever process gets there
    // first. The switch needs the file to itself for a moment, and SQLite
    // answers "busy" at once rather than through its busy handler when
    // another process is reading it then; so it is tried again for as long
    // as any other wait may take.
    void SwitchToWal() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            try {
                if (PragmaText("PRAGMA journal_mode=WAL") != "wal")
                    throw TSqliteError("cannot switch to the WAL journal");
                return;
            } catch (const TSqliteError& error) {
                if (!error.Busy() || std::chrono::steady_clock::now() >= deadline) throw;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }

    // NeedsSchema's two reads must see the same state of the file: another
    // process making the schema between them would make it look foreign.
    bool NeedsSchemaInOneSnapshot() {
        Execute("BEGIN");
        try {
            const bool needed = NeedsSchema();
            Execute("COMMIT");
            return needed;
        } catch (...) {
            sqlite3_exec(FConnection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // True for a new, empty file; raises for a file that is not a store this
    // host can use, which is then left untouched.
    bool NeedsSchema() {
        const std::int64_t applicationId = PragmaNumber("PRAGMA application_id");
        const std::int64_t version = PragmaNumber("PRAGMA user_version");
        if (applicationId == kApplicationId) {
            if (version != kSchemaVersion)
                throw TSqliteError("registry store of an unknown version " + std::to_string(version));
            return false;
        }
        TQuery tables = Query("SELECT count(*) FROM sqlite_schema");
        tables.Step();
        if (applicationId != 0 || tables.Integer(0) != 0) throw TSqliteError("not a registry store");
        return true;
    }

    std::int64_t PragmaNumber(const std::string& pragma) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(FConnection.get(), pragma.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            ThrowLastError(FConnection.get());
        const TStatementHandle statement(raw);
        TQuery query(FConnection.get(), raw);
        return query.Step() ? query.Integer(0) : 0;
    }

    std::string PragmaText(const std::string& pragma) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(FConnection.get(), pragma.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            ThrowLastError(FConnection.get());
        const TStatementHandle statement(raw);
        TQuery query(FConnection.get(), raw);
        return query.Step() ? query.Bytes(0) : std::string();
    }

    // Changes whenever the file changes, by this connection or another.
    unsigned DataVersion() {
        unsigned version = 0;
        if (sqlite3_file_control(FConnection.get(), "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
            ThrowLastError(FConnection.get());
        return version;
    }

    void Execute(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(FConnection.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return;
        const std::string text = message ? message : sqlite3_errmsg(FConnection.get());
        sqlite3_free(message);
        throw TSqliteError(text, sqlite3_extended_errcode(FConnection.get()));
    }

    TRegistryFailure Unavailable(std::string message) const {
        return {TRegistryFailure::Kind::Unavailable, std::move(message)};
    }

    // Each problem is written once: a damaged file would otherwise fill the
    // channel with one line per setting read.
    void Report(const std::string& problem) {
        if (FReported.insert(problem).second) DebugOutput::Write("Registry store " + FPath.string() + ": " + problem);
    }

    const fs::path FPath;
    // Destroyed after the statements (members go in reverse order), so they
    // are finalised before it closes.
    TConnection FConnection;
    std::map<const char*, TStatementHandle> FStatements;
    std::unordered_map<std::string, std::int64_t> FKeyIds;
    // The data version after this connection's last write; 0 before one.
    unsigned FKeyIdsVersion = 0;
    std::set<std::string> FReported;
};

namespace {

// The key's id; nothing when a key on the way is missing.
std::optional<std::int64_t> FindKey(auto& db, const std::vector<TKeyPart>& parts) {
    std::int64_t id = kTopLevel;
    for (const TKeyPart& part : parts) {
        TQuery query = db.Query("SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2");
        query.Bind(1, id).Bind(2, part.fold);
        if (!query.Step()) return std::nullopt;
        id = query.Integer(0);
    }
    return id;
}

std::int64_t CreateKey(auto& db, const std::vector<TKeyPart>& parts) {
    std::int64_t id = kTopLevel;
    std::string path;
    for (const TKeyPart& part : parts) {
        // "\" cannot be in a name, so the joined path is unambiguous.
        if (!path.empty()) path += '\\';
        path += part.fold;
        if (const auto cached = db.CachedKeyId(path)) {
            id = *cached;
            continue;
        }
        {
            TQuery query = db.Query("SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2");
            query.Bind(1, id).Bind(2, part.fold);
            if (query.Step()) {
                id = query.Integer(0);
                db.CacheKeyId(path, id);
                continue;
            }
        }
        TQuery insert = db.Query("INSERT INTO reg_keys (parent, name, fold) VALUES (?1, ?2, ?3)");
        insert.Bind(1, id).Bind(2, part.name).Bind(3, part.fold).Run();
        id = db.LastInsertId();
        db.CacheKeyId(path, id);
    }
    return id;
}

void BindData(TQuery& query, int index, const TRegistryValue& value) {
    switch (value.Type()) {
        case TRegistryType::String:
        case TRegistryType::ExpandString:
            query.Bind(index, value.Text());
            break;
        case TRegistryType::DWord:
        case TRegistryType::QWord:
            query.Bind(index, std::bit_cast<std::int64_t>(value.Number()));
            break;
        case TRegistryType::MultiString:
            query.Bind(index, ItemsToJson(value.Items()));
            break;
        case TRegistryType::Binary:
            query.BindBlob(index, value.Text());
            break;
    }
}

TRegistryValue ReadData(const TQuery& query, int typeColumn, int dataColumn) {
    const auto type = static_cast<TRegistryType>(query.Integer(typeColumn));
    switch (type) {
        case TRegistryType::String:
            return TRegistryValue::String(query.Bytes(dataColumn));
        case TRegistryType::ExpandString:
            return TRegistryValue::ExpandString(query.Bytes(dataColumn));
        case TRegistryType::DWord:
            return TRegistryValue::DWord(static_cast<std::uint32_t>(query.Integer(dataColumn)));
        case TRegistryType::QWord:
            return TRegistryValue::QWord(std::bit_cast<std::uint64_t>(query.Integer(dataColumn)));
        case TRegistryType::MultiString:
            return TRegistryValue::MultiString(ItemsFromJson(query.Bytes(dataColumn)));
        case TRegistryType::Binary:
            return TRegistryValue::Binary(query.Bytes(dataColumn));
    }
    throw TSqliteError("value of unknown type " + std::to_string(static_cast<int>(type)));
}

} // namespace

TRegistryResult<std::monostate> IRegistry::WriteValue(std::string_view key, std::string_view name,
                                                      TRegistryValue value) {
    const TRegistryWrite write{std::string(key), std::string(name), std::move(value)};
    return WriteValues(std::span(&write, 1));
}

fs::path DefaultRegistryPath() {
    const fs::path config = XdgConfigHome();
    return config.empty() ? fs::path() : config / "tessaloom" / "registry.sqlite3";
}

TRegistryStore::TRegistryStore(fs::path path) : FDatabase(std::make_unique<TDatabase>(std::move(path))) {}

TRegistryStore::~TRegistryStore() = default;

bool TRegistryStore::IsOpen() const { return FDatabase->IsOpen(); }

TRegistryResult<bool> TRegistryStore::KeyExists(std::string_view key) {
    auto parts = SplitKeyPath(key);
    if (!parts.Ok()) return parts.Failure();
    return FDatabase->Transaction<bool>(false, [&] { return FindKey(*FDatabase, parts.Value()).has_value(); });
}

TRegistryResult<std::optional<TRegistryValue>> TRegistryStore::ReadValue(std::string_view key, std::string_view name) {
    auto parts = SplitKeyPath(key);
    if (!parts.Ok()) return parts.Failure();
    if (auto failure = CheckValueName(name)) return *failure;
    return FDatabase->Transaction<std::optional<TRegistryValue>>(false, [&]() -> std::optional<TRegistryValue> {
        const auto id = FindKey(*FDatabase, parts.Value());
        if (!id) return std::nullopt;
        TQuery query = FDatabase->Query("SELECT type, data FROM reg_values WHERE key_id = ?1 AND fold = ?2");
        query.Bind(1, *id).Bind(2, FoldCase(name));
        if (!query.Step()) return std::nullopt;
        return ReadData(query, 0, 1);
    });
}

TRegistryResult<std::monostate> TRegistryStore::WriteValues(std::span<const TRegistryWrite> writes) {
    std::vector<std::vector<TKeyPart>> keys;
    keys.reserve(writes.size());
    for (const TRegistryWrite& write : writes) {
        auto parts = SplitKeyPath(write.key);
        if (!parts.Ok()) return parts.Failure();
        if (auto failure = CheckValueName(write.name)) return *failure;
        keys.push_back(parts.Value());
    }
    return FDatabase->Transaction<std::monostate>(true, [&] {
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const std::int64_t id = CreateKey(*FDatabase, keys[i]);
            // A value keeps the spelling of its name from when it was made,
            // as its key does.
            TQuery upsert = FDatabase->Query(
                "INSERT INTO reg_values (key_id, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT (key_id, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
            const std::string fold = FoldCase(writes[i].name);
            upsert.Bind(1, id).Bind(2, writes[i].name).Bind(3, fold);
            upsert.Bind(4, static_cast<std::int64_t>(writes[i].value.Type()));
            BindData(upsert, 5, writes[i].value);
            upsert.Run();
        }
        return std::monostate{};
    });
}

TRegistryResult<bool> TRegistryStore::DeleteValue(std::string_view key, std::string_view name) {
    auto parts = SplitKeyPath(key);
    if (!parts.Ok()) return parts.Failure();
    if (auto failure = CheckValueName(name)) return *failure;
    return FDatabase->Transaction<bool>(true, [&] {
        const auto id = FindKey(*FDatabase, parts.Value());
        if (!id) return false;
        TQuery query = FDatabase->Query("DELETE FROM reg_values WHERE key_id = ?1 AND fold = ?2");
        query.Bind(1, *id).Bind(2, FoldCase(name)).Run();
        return FDatabase->Changes() > 0;
    });
}

TRegistryResult<bool> TRegistryStore::DeleteKey(std::string_view key) {
    auto parts = SplitKeyPath(key);
    if (!parts.Ok()) return parts.Failure();
    if (parts.Value().empty()) return InvalidName("The top of the registry cannot be deleted");
    return FDatabase->Transaction<bool>(true, [&] {
        const auto id = FindKey(*FDatabase, parts.Value());
        if (!id) return false;
        FDatabase->ForgetKeyIds();
        FDatabase
            ->Query(
                "WITH RECURSIVE branch (id) AS (SELECT ?1 UNION ALL "
                "SELECT reg_keys.id FROM reg_keys JOIN branch ON reg_keys.parent = branch.id) "
                "DELETE FROM reg_values WHERE key_id IN branch")
            .Bind(1, *id)
            .Run();
        FDatabase
            ->Query(
                "WITH RECURSIVE branch (id) AS (SELECT ?1 UNION ALL "
                "SELECT reg_keys.id FROM reg_keys JOIN branch ON reg_keys.parent = branch.id) "
                "DELETE FROM reg_keys WHERE id IN branch")
            .Bind(1, *id)
            .Run();
        return true;
    });
}

} // namespace tessaloom
