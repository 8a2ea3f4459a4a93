#pragma once
// The current user's registry: a tree of keys, each holding typed values.
// Key and value names are compared ignoring case (all of Unicode, as
// FoldCase folds it) and keep the spelling they were created with. A key path
// is the names of its keys from the top, separated by "\"; one leading "\"
// makes no difference. A value named "" is the key's default value.
//
// IRegistry is what the rest of the host uses; TRegistryStore is the Linux
// realisation, one SQLite database per user. A Windows build would put the
// real registry behind the same interface.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessaloom {

// The registry's own type numbers, so that a value reads the same wherever it
// is listed.
enum class TRegistryType : int {
    String = 1,
    ExpandString = 2, // kept as written; expanding is the reader's choice
    Binary = 3,
    DWord = 4, // 32-bit
    MultiString = 7,
    QWord = 11, // 64-bit
};

class TRegistryValue {
public:
    static TRegistryValue String(std::string text) { return {TRegistryType::String, std::move(text)}; }
    static TRegistryValue ExpandString(std::string text) { return {TRegistryType::ExpandString, std::move(text)}; }
    static TRegistryValue Binary(std::string bytes) { return {TRegistryType::Binary, std::move(bytes)}; }
    static TRegistryValue DWord(std::uint32_t number) { return {TRegistryType::DWord, number}; }
    static TRegistryValue QWord(std::uint64_t number) { return {TRegistryType::QWord, number}; }
    static TRegistryValue MultiString(std::vector<std::string> items) {
        return {TRegistryType::MultiString, std::move(items)};
    }

    TRegistryType Type() const { return FType; }
    bool IsText() const { return FType == TRegistryType::String || FType == TRegistryType::ExpandString; }
    // The text of String and ExpandString, the bytes of Binary.
    const std::string& Text() const { return std::get<std::string>(FData); }
    // DWord and QWord.
    std::uint64_t Number() const { return std::get<std::uint64_t>(FData); }
    const std::vector<std::string>& Items() const { return std::get<std::vector<std::string>>(FData); }

    bool operator==(const TRegistryValue&) const = default;

private:
    using Data = std::variant<std::string, std::uint64_t, std::vector<std::string>>;
    TRegistryValue(TRegistryType type, Data data) : FType(type), FData(std::move(data)) {}

    TRegistryType FType;
    Data FData;
};

struct TRegistryFailure {
    enum class Kind {
        InvalidName, // a key path or value name the registry cannot hold
        Unavailable, // the store cannot be opened, read or written
    };
    Kind kind;
    std::string message;
};

// What an operation found, or why it could not run.
template <class T>
class TRegistryResult {
public:
    TRegistryResult(T value) : FOutcome(std::move(value)) {}
    TRegistryResult(TRegistryFailure failure) : FOutcome(std::move(failure)) {}

    bool Ok() const { return FOutcome.index() == 0; }
    // Only when Ok().
    const T& Value() const { return std::get<0>(FOutcome); }
    // Only when not Ok().
    const TRegistryFailure& Failure() const { return std::get<1>(FOutcome); }

private:
    std::variant<T, TRegistryFailure> FOutcome;
};

// One value to write; see IRegistry::WriteValues.
struct TRegistryWrite {
    std::string key;
    std::string name;
    TRegistryValue value;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    virtual TRegistryResult<bool> KeyExists(std::string_view key) = 0;
    // Nothing when the key or the value is missing.
    virtual TRegistryResult<std::optional<TRegistryValue>> ReadValue(std::string_view key, std::string_view name) = 0;
    // Writes every value, creating missing keys, replacing values of any
    // type: all of them or, on failure, none.
    virtual TRegistryResult<std::monostate> WriteValues(std::span<const TRegistryWrite> writes) = 0;
    // True when the value was there and is gone.
    virtual TRegistryResult<bool> DeleteValue(std::string_view key, std::string_view name) = 0;
    // Deletes the key with every key and value below it. True when it was there.
    virtual TRegistryResult<bool> DeleteKey(std::string_view key) = 0;

    TRegistryResult<std::monostate> WriteValue(std::string_view key, std::string_view name, TRegistryValue value);
};

// The user's store: "tessaloom/registry.sqlite3" in the XDG config home
// (XDG_CONFIG_HOME, else ~/.config); empty when the user has no home.
std::filesystem::path DefaultRegistryPath();

// The registry in one SQLite database file, shared safely by every host
// process of the user: each write is one transaction, so a process killed at
// any moment leaves the file whole. A file that cannot be used (a folder, an
// unreadable or damaged file, another program's database) is reported once on
// the debug channel and left exactly as it is; every operation then fails
// with Unavailable, and callers fall back to their defaults.
class TRegistryStore : public IRegistry {
public:
    // Opens or creates the database at `path`; its folder is created when missing.
    explicit TRegistryStore(std::filesystem::path path = DefaultRegistryPath());
    ~TRegistryStore() override;
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    // False when the file could not be opened as a registry store.
    bool IsOpen() const;

    TRegistryResult<bool> KeyExists(std::string_view key) override;
    TRegistryResult<std::optional<TRegistryValue>> ReadValue(std::string_view key, std::string_view name) override;
    TRegistryResult<std::monostate> WriteValues(std::span<const TRegistryWrite> writes) override;
    TRegistryResult<bool> DeleteValue(std::string_view key, std::string_view name) override;
    TRegistryResult<bool> DeleteKey(std::string_view key) override;

private:
    class TDatabase;
    std::unique_ptr<TDatabase> FDatabase;
};

} // namespace tessaloom
