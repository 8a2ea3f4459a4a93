/*
 * Answers the page's registry requests. Each handler reads the key and, where the function takes
 * one, the value name, then calls the injected registry store and turns its result into a status
 * or boolean reply through Answer. Found maps every store result to a value, an absent value or a
 * raised error, so all six handlers share one rule for which failures reach the page as text.
 * Handlers() builds the type-to-method table on first use, and TApiModule dispatches each request
 * through it.
 */
#include "bridge/RegistryApi.h"

#include "bridge/BridgeError.h"
#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "platform/RegistryStore.h"

#include <optional>

namespace tessaloom {

namespace {

// Raised from the work, these texts become the message of the status family's failure answer that
// RequestAnswer builds.
constexpr std::string_view kKeyRequired = "Registry key path is required";
constexpr std::string_view kNameRequired = "Registry value name is required";
constexpr std::string_view kReadFailed = "Failed to read registry value: ";

// Absent and null members read as empty; callbackId included.
constexpr TAnswerRules kRules{.typedCallbackId = true, .checkRequired = false};

// The target of one call; `name` stays empty for the key-only functions.
struct TTarget {
    std::string key;
    std::string name;
};

// The key and, for the functions that take one, the value name, each
// required in that order. `rootKey` and `valueType` are not read: every call
// works on the user's own registry with string values.
TTarget ReadTarget(const TRequestReader& reader, bool withName) {
    // ReadText raises for an array or object member, so a malformed key is reported before an
    // empty one. Null and absent members read as empty and fall to the checks below. These checks
    // are the only required-member test, since kRules turns checkRequired off.
    TTarget target{reader.ReadText("key"), withName ? reader.ReadText("name") : std::string()};
    if (target.key.empty()) throw TBridgeError(std::string(kKeyRequired));
    if (withName && target.name.empty()) throw TBridgeError(std::string(kNameRequired));
    return target;
}

// What the store found. A key path or name the registry cannot hold is the
// page's mistake and is answered as one; a store that cannot be used counts
// as a key that cannot be opened (nothing; the store has said why on the
// debug channel), so a page falls back to its defaults rather than taking an
// error text for a value.
template <class T>
std::optional<T> Found(const TRegistryResult<T>& result) {
    // Three outcomes: the value on success, a raised error for InvalidName, and nullopt for any
    // other failure. For example, a KeyExists call whose store cannot be opened answers false
    // rather than an error text.
    if (result.Ok()) return result.Value();
    if (result.Failure().kind == TRegistryFailure::Kind::InvalidName) throw TBridgeError(result.Failure().message);
    return std::nullopt;
}

// Wording for the read-failure message. The two string kinds break out of the switch and share the
// "text" after it.
std::string_view TypeDescription(TRegistryType type) {
    switch (type) {
        case TRegistryType::DWord:
            return "a 32-bit number";
        case TRegistryType::QWord:
            return "a 64-bit number";
        case TRegistryType::Binary:
            return "binary data";
        case TRegistryType::MultiString:
            return "a list of strings";
        case TRegistryType::String:
        case TRegistryType::ExpandString:
            break;
    }
    return "text";
}

} // namespace

// One pass writes LF for each CR and skips an LF that directly follows it, so "a\r\nb\rc" becomes
// "a\nb\nc". The output is never longer than the input, so reserving the input's size is enough.
std::string NormalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // The bound check lets a CR at the very end still become LF without reading past the text.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// The module keeps a reference to the registry, which must outlive it.
TRegistryApi::TRegistryApi(IBridgeHost& host, IRegistry& registry) : TApiModule(host), FRegistry(registry) {}

// A function-local static, so the table is built once, on the first call, with thread-safe
// initialisation. Its constructor asserts that each listed function is routed to the Registry
// module.
const TPageHandlers<TRegistryApi::Handler>& TRegistryApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Registry, {
                                 {PageFunction("web.registry.readValue"), &TRegistryApi::ReadValue},
                                 {PageFunction("web.registry.writeValue"), &TRegistryApi::WriteValue},
                                 {PageFunction("web.registry.deleteValue"), &TRegistryApi::DeleteValue},
                                 {PageFunction("web.registry.keyExists"), &TRegistryApi::KeyExists},
                                 {PageFunction("web.registry.deleteKey"), &TRegistryApi::DeleteKey},
                                 {PageFunction("web.registry.valueExists"), &TRegistryApi::ValueExists},
                             });
    return handlers;
}

void TRegistryApi::ReadValue(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            const TTarget target = ReadTarget(reader, true);
            // The outer optional is empty when the store could not be used, and the inner one is
            // empty when no value has that name. Both cases answer empty text, so a page cannot
            // tell them apart.
            const auto found = Found(FRegistry.ReadValue(target.key, target.name));
            if (!found || !*found) return StatusReply(id, TScriptLiteral::Text(""));
            const TRegistryValue& value = **found;
            // Expandable strings are given as stored, their variables unexpanded.
            if (!value.IsText())
                return FailureReply(id, ReplyFamily::Status,
                                    std::string(kReadFailed) + "the value \"" + target.name + "\" holds " +
                                        std::string(TypeDescription(value.Type())) + ", not a string");
            return StatusReply(id, TScriptLiteral::Text(NormalizeLineEnds(value.Text())));
        },
        kRules);
}

// A missing "value" member reads as empty text and writes an empty string. The answer is true only
// when the store reported success; any other failure gives false, except an invalid name, which
// raises.
void TRegistryApi::WriteValue(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            const TTarget target = ReadTarget(reader, true);
            const bool written =
                Found(FRegistry.WriteValue(target.key, target.name, TRegistryValue::String(reader.ReadText("value"))))
                    .has_value();
            return StatusReply(id, TScriptLiteral::Boolean(written));
        },
        kRules);
}

// value_or(false) folds a store that could not be used into false, the same answer the store gives
// when the delete returns false.
void TRegistryApi::DeleteValue(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            const TTarget target = ReadTarget(reader, true);
            return StatusReply(
                id, TScriptLiteral::Boolean(Found(FRegistry.DeleteValue(target.key, target.name)).value_or(false)));
        },
        kRules);
}

// Reads only the key; a `name` member in the request is ignored.
void TRegistryApi::KeyExists(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            const TTarget target = ReadTarget(reader, false);
            return StatusReply(id, TScriptLiteral::Boolean(Found(FRegistry.KeyExists(target.key)).value_or(false)));
        },
        kRules);
}

void TRegistryApi::DeleteKey(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            const TTarget target = ReadTarget(reader, false);
            return StatusReply(id, TScriptLiteral::Boolean(Found(FRegistry.DeleteKey(target.key)).value_or(false)));
        },
        kRules);
}

// Reads the value instead of using a separate existence check, so a value of any type counts as
// existing. True needs both a usable store and a value under that name.
void TRegistryApi::ValueExists(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(
        fn, request,
        [this](const TRequestReader& reader, const std::string& id) {
            const TTarget target = ReadTarget(reader, true);
            const auto found = Found(FRegistry.ReadValue(target.key, target.name));
            return StatusReply(id, TScriptLiteral::Boolean(found && found->has_value()));
        },
        kRules);
}

} // namespace tessaloom
