#pragma once
// The host's own interface texts (menus, a few dialogs, the About box) in
// the user's language. The texts live in language tables built into the
// host: JSON objects keyed by four-digit text ids. One table is current at
// a time; every host text is fetched from it by id. The page's texts are
// not touched.
//
// The tables reach this module through a lookup function, so that the core
// knows nothing of where the host program keeps its resources and tests can
// hand it tables of their own.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaloom {

// The content of a resource by name ("LANGUAGE_INDEX", "LANGUAGE_GERMAN",
// "Language"), names compared ignoring case; nothing when there is none.
using TResourceLookup = std::function<std::optional<std::string>(std::string_view name)>;

// A language resource larger than this is refused. The shipped tables are
// a few kilobytes each; they are parsed on the user-interface thread before
// the window shows, so a damaged or planted resource of hundreds of
// megabytes must not stall the start or exhaust memory.
inline constexpr std::size_t kMaxLanguageResourceBytes = 4 * 1024 * 1024;

// The language names of "LANGUAGE_INDEX" in their order: comma-separated,
// each trimmed, empty names skipped.
std::vector<std::string> ParseLanguageIndex(std::string_view text);

class TLocalisation {
public:
    explicit TLocalisation(TResourceLookup lookup);

    // Makes the table of `name` current: the resource "Language_" + the name
    // in lower case; when there is no such resource, the member `name` of
    // the resource "Language". True when a table was loaded. A resource that
    // is not valid JSON leaves no table current; one that is JSON but no
    // object leaves the current table as it was. A name holding path
    // characters, control characters or ill-formed UTF-8 names no table.
    bool LoadLanguage(std::string_view name);

    // The text of a four-digit id with each backslash-n pair made a line
    // break ("\r\n"); empty when no table is loaded or the id is missing.
    std::string TextById(std::string_view id) const;

    bool HasTable() const { return FTable.has_value(); }

    // The names offered to the user, from "LANGUAGE_INDEX".
    std::vector<std::string> LanguageNames() const;

private:
    using TTable = std::unordered_map<std::string, std::string>;

    TResourceLookup FLookup;
    std::optional<TTable> FTable;
};

// The configuration fields the start-up choice reads.
struct TLanguageConfig {
    std::string allLanguages;   // "True" (any case): the user chooses
    std::string targetLanguage; // the application's language
};

// What the language choice needs from the window and the settings store.
struct TLanguageChoiceSeams {
    std::function<std::string()> readUserLanguage;
    // False when the store could not take it.
    std::function<bool(const std::string&)> writeUserLanguage;
    // The language choice dialog: the chosen name, or `preselected` when closed.
    std::function<std::string(const std::string& preselected)> askLanguage;
    // Styles the dialog like the application; called before the first question.
    std::function<void()> applyStyle;
};

// The language choice at start: asks a user who has not chosen yet (when
// the application lets users choose) and remembers the answer, then loads
// the first that loads of the user's language, `targetLanguage` and
// "English". The name loaded, or nothing when none did; the caller then
// says so.
std::optional<std::string> ChooseStartLanguage(TLocalisation& localisation, const TLanguageConfig& config,
                                               const TLanguageChoiceSeams& seams);

// The Language entries of the menus: asks with the stored choice (or
// `targetLanguage`) preselected; a different answer (ignoring case) is
// stored and loaded. The name loaded, when a new table came and the texts
// must be applied again; choosing the current language writes and loads
// nothing.
std::optional<std::string> ChangeLanguage(TLocalisation& localisation, const std::string& targetLanguage,
                                          const TLanguageChoiceSeams& seams);

} // namespace tessaloom
