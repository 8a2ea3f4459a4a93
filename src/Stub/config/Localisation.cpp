/*
 * Loads the host's interface-text tables from JSON resources fetched through the lookup, and
 * chooses which language is current. LoadLanguage checks the name, then reads either a
 * per-language resource or a member of the combined "Language" resource, and replaces the table
 * with its string members. TextById then reads from that table. ChooseStartLanguage and
 * ChangeLanguage drive LoadLanguage through the seams, which read, ask for and store the user's
 * choice. Every read goes through ReadResource, so the size cap and the byte-order-mark removal
 * apply to the index and to both table forms.
 */
#include "config/Localisation.h"

#include "common/DebugOutput.h"
#include "common/Text.h"
#include "config/StartUpValues.h"

#include <rapidjson/document.h>

#include <utility>

namespace tessaloom {
namespace {

// The limit counts bytes, not characters: a name of 64 bytes passes and one of 65 is refused.
constexpr std::size_t kMaxLanguageNameBytes = 64;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Language names become parts of resource names; a name that could pass for
// a path or carry control bytes is nobody's language.
bool IsPlainLanguageName(std::string_view name) {
    // Bytes at or above 0x80 pass the loop below once the UTF-8 check has passed, so non-ASCII
    // names are allowed. The dot is refused as well, so "en.US" names no table.
    if (name.empty() || name.size() > kMaxLanguageNameBytes || !IsWellFormedUtf8(name)) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' || c == '.') return false;
    }
    return true;
}

// The resource, unless it is too big to be a language table.
std::optional<std::string> ReadResource(const TResourceLookup& lookup, const std::string& name) {
    // An empty lookup function counts as no resource, rather than being called while empty.
    std::optional<std::string> text = lookup ? lookup(name) : std::nullopt;
    if (text && text->size() > kMaxLanguageResourceBytes) {
        DebugOutput::Write("Language resource too large: " + name + " (" + std::to_string(text->size()) + " bytes)");
        return std::nullopt;
    }
    // The size cap is checked on the raw resource, before the byte-order mark is removed.
    if (text && text->starts_with(kUtf8Bom)) text->erase(0, kUtf8Bom.size());
    return text;
}

// Nested documents are parsed without recursion, so that depth cannot
// exhaust the stack; the text must be well-formed UTF-8.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// Only string members are texts; anything else under an id reads as missing.
std::unordered_map<std::string, std::string> TableOf(const rapidjson::Value& object) {
    std::unordered_map<std::string, std::string> table;
    table.reserve(object.MemberCount());
    // A repeated id keeps its first value, because emplace leaves an existing key untouched.
    for (const auto& member : object.GetObject())
        if (member.value.IsString())
            table.emplace(std::string(member.name.GetString(), member.name.GetStringLength()),
                          std::string(member.value.GetString(), member.value.GetStringLength()));
    return table;
}

bool Differs(std::string_view a, std::string_view b) { return !SameText(a, b); }

} // namespace

std::vector<std::string> ParseLanguageIndex(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Past the last comma, find returns npos; clamping it to the size makes the last piece run
        // to the end. The loop runs while start <= size, so "English, German," yields English and
        // German, and an empty text yields nothing.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view name = Trim(text.substr(start, comma - start));
        if (!name.empty()) names.emplace_back(name);
        start = comma + 1;
    }
    return names;
}

TLocalisation::TLocalisation(TResourceLookup lookup) : FLookup(std::move(lookup)) {}

bool TLocalisation::LoadLanguage(std::string_view name) {
    if (!IsPlainLanguageName(name)) {
        DebugOutput::Write("Language name refused: " + SanitizeUtf8(name));
        return false;
    }
    // Only the resource name is lowered: "German" asks for "Language_german", and the lookup
    // compares ignoring case.
    const std::string resourceName = "Language_" + ToLowerAscii(name);
    if (const std::optional<std::string> text = ReadResource(FLookup, resourceName)) {
        rapidjson::Document document;
        document.Parse<kParseFlags>(text->data(), text->size());
        if (document.HasParseError()) {
            // A parse error clears the current table, so TextById then returns empty text for
            // every id; a non-object below keeps the previous table instead.
            FTable.reset();
            DebugOutput::Write("Language table is not valid JSON: " + resourceName);
            return false;
        }
        if (!document.IsObject()) {
            DebugOutput::Write("Language table is not a JSON object: " + resourceName);
            return false;
        }
        FTable = TableOf(document);
        return true;
    }

    // Tables may also come together, one member per language.
    const std::optional<std::string> all = ReadResource(FLookup, "Language");
    // The combined form is tried only when no per-language resource exists, not when one exists
    // but fails to parse. Failures from here on leave the current table as it was.
    if (!all) return false;
    rapidjson::Document document;
    document.Parse<kParseFlags>(all->data(), all->size());
    if (document.HasParseError() || !document.IsObject()) return false;
    const rapidjson::Value& tables = document;
    // The member is found by the name exactly as given, so here its case must match the member's.
    const auto member = tables.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    if (member == tables.MemberEnd() || !member->value.IsObject()) return false;
    FTable = TableOf(member->value);
    return true;
}

std::string TLocalisation::TextById(std::string_view id) const {
    // Having no table, including one cleared by a parse error, gives the same empty text as a
    // missing id.
    if (!FTable) return {};
    const auto found = FTable->find(std::string(id));
    if (found == FTable->end()) return {};
    const std::string& text = found->second;
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only backslash followed by n becomes CR LF: a stored backslash-n between "Line" and
        // "Two" comes back as two lines. A backslash before any other character, or at the end, is
        // copied as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += "\r\n";
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::vector<std::string> TLocalisation::LanguageNames() const {
    const std::optional<std::string> index = ReadResource(FLookup, "LANGUAGE_INDEX");
    return index ? ParseLanguageIndex(*index) : std::vector<std::string>{};
}

std::optional<std::string> ChooseStartLanguage(TLocalisation& localisation, const TLanguageConfig& config,
                                               const TLanguageChoiceSeams& seams) {
    std::vector<std::string> candidates;
    if (IsTrue(config.allLanguages)) {
        std::string userLanguage = seams.readUserLanguage();
        // A user with a stored language is never asked; the style is applied before the dialog
        // appears.
        if (userLanguage.empty()) {
            seams.applyStyle();
            userLanguage = seams.askLanguage(config.targetLanguage);
            if (!userLanguage.empty() && !seams.writeUserLanguage(userLanguage))
                DebugOutput::Write("UserLanguage not stored: " + userLanguage);
        }
        // This is pushed even when empty; the loop below skips empty names.
        candidates.push_back(userLanguage);
    }
    candidates.push_back(config.targetLanguage);
    candidates.emplace_back("English");
    // The first name that loads wins. With a stored language that has no table and a target of
    // "German", German is tried next, then English. The name is returned as given, while the log
    // line lowers it.
    for (const std::string& name : candidates)
        if (!name.empty() && localisation.LoadLanguage(name)) {
            DebugOutput::Write("Language loaded: " + ToLowerAscii(name));
            return name;
        }
    return std::nullopt;
}

std::optional<std::string> ChangeLanguage(TLocalisation& localisation, const std::string& targetLanguage,
                                          const TLanguageChoiceSeams& seams) {
    std::string current = seams.readUserLanguage();
    if (current.empty()) current = targetLanguage;
    const std::string answer = seams.askLanguage(current);
    // Since askLanguage returns the preselected name when the dialog is closed, closing it
    // compares equal and nothing is returned.
    if (answer.empty() || !Differs(answer, current)) return std::nullopt;
    // The answer is written before its table is loaded, so a name whose table fails to load stays
    // stored while nothing is returned.
    if (!seams.writeUserLanguage(answer)) DebugOutput::Write("UserLanguage not stored: " + answer);
    if (!localisation.LoadLanguage(answer)) return std::nullopt;
    DebugOutput::Write("Language loaded: " + ToLowerAscii(answer));
    return answer;
}

} // namespace tessaloom
