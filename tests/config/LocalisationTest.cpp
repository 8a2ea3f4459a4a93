/*
 * Checks TLocalisation, the language-table loader, and the start-up and change-language choices
 * built on it. Each TLocalisation gets a lookup function that maps a resource name to its text.
 * ShippedResource reads the tables in the languages folder of the source tree. TFakeResources
 * serves tables that a test writes into a map, and it counts each lookup. A test loads a language
 * by name and then reads texts by four-digit id. The choice tests pass TChoiceRecorder's seams in
 * place of the settings store, the language dialog and the style step, and then compare the events
 * it recorded.
 */
#include "config/Localisation.h"

#include "common/FileIO.h"
#include "common/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace tessaloom::test {
namespace {
namespace fs = std::filesystem;

// The tables the host program carries, read from the source tree; a file's
// name without its extension is its resource name.
std::optional<std::string> ShippedResource(std::string_view name) {
    // The first directory entry whose stem equals the requested name, ignoring case, is read
    // whole, whatever its extension.
    for (const fs::directory_entry& entry : fs::directory_iterator(TESSALOOM_LANGUAGES_DIR))
        if (SameText(entry.path().stem().string(), name)) return ReadWholeFile(entry.path());
    // No match gives no text, which TLocalisation receives as a missing resource.
    return std::nullopt;
}

// Resources of a test's own, counting the look-ups.
struct TFakeResources {
    // Lookup lowers the requested name before searching, so a key holding any upper-case letter
    // could never be found.
    std::map<std::string, std::string> items; // keys in lower case
    // Counts every call of the returned lookup, found or not; tests reset it or compare it to 0 to
    // prove that a load never reached the resources.
    int lookups = 0;

    TResourceLookup Lookup() {
        // The lambda captures this, so the TFakeResources must outlive every TLocalisation holding
        // the lookup, and changes to items are seen by later loads.
        return [this](std::string_view name) -> std::optional<std::string> {
            ++lookups;
            const auto found = items.find(ToLowerAscii(name));
            if (found == items.end()) return std::nullopt;
            return found->second;
        };
    }
};

// Each shipped table must load under a name in any case and give the same four texts; the trailing
// blanks of 0459 and 0460 must survive loading.
TEST(LocalisationTest, EveryShippedLanguageHasItsTexts) {
    const struct {
        const char* name;
        const char* about;    // 0001
        const char* compiled; // 0459, with its trailing blank
        const char* created;  // 0460, with its trailing blank
        const char* language; // 0807
    } cases[] = {
        {"English", "About", "Compiled ", "Created with ", "Language..."},
        {"chinese", "关于", "编译于 ", "创建者 ", "语言..."},
        {"German", "Info", "Kompiliert ", "Erstellt von ", "Sprache..."},
        {"portuguese", "Sobre", "Compilado ", "Criado por ", "Idioma..."},
        {"RUSSIAN", "О программе", "Скомпилировано ", "Создано ", "Язык..."},
        {"spanish", "Sobre", "Compilado ", "Creado por ", "Idioma..."},
    };
    // One instance serves every case, loading each language over the one before it.
    TLocalisation localisation(ShippedResource);
    for (const auto& c : cases) {
        ASSERT_TRUE(localisation.LoadLanguage(c.name)) << c.name;
        EXPECT_EQ(localisation.TextById("0001"), c.about) << c.name;
        EXPECT_EQ(localisation.TextById("0459"), c.compiled) << c.name;
        EXPECT_EQ(localisation.TextById("0460"), c.created) << c.name;
        EXPECT_EQ(localisation.TextById("0807"), c.language) << c.name;
    }
    // The expected list is lower case and sorted, while the loads above used mixed case.
    EXPECT_EQ(localisation.LanguageNames(),
              (std::vector<std::string>{"chinese", "english", "german", "portuguese", "russian", "spanish"}));
}

// Every id in this list must give non-empty text in every language that LanguageNames reports, so
// a language file lacking one of them fails here.
TEST(LocalisationTest, EveryLanguageCarriesEveryIdTheHostUses) {
    const char* const ids[] = {"0001", "0127", "0433", "0459", "0460", "0463", "0464", "0465", "0466",
                               "0467", "0468", "0469", "0470", "0471", "0472", "0473", "0474", "0475",
                               "0477", "0478", "0479", "0480", "0481", "0482", "0483", "0484", "0485",
                               "0486", "0487", "0488", "0543", "0544", "0658", "0659", "0660", "0807"};
    TLocalisation localisation(ShippedResource);
    // LanguageNames drives the loop, so a listed language that no table serves fails the ASSERT.
    for (const std::string& name : localisation.LanguageNames()) {
        ASSERT_TRUE(localisation.LoadLanguage(name)) << name;
        for (const char* id : ids) EXPECT_FALSE(localisation.TextById(id).empty()) << name << " " << id;
    }
}

TEST(LocalisationTest, BackslashNBecomesALineBreak) {
    TLocalisation shipped(ShippedResource);
    ASSERT_TRUE(shipped.LoadLanguage("english"));
    // The shipped English text for 0127 holds the two-character escape, and loading turns it into
    // CR LF.
    EXPECT_EQ(shipped.TextById("0127"), "Do you really want to leave?\r\nUnsaved changes will be lost.");

    TFakeResources resources;
    // In the raw string, \\n is JSON for a backslash followed by n. Loading replaces only that
    // pair, so a lone backslash and \t stay as written, and a trailing pair is replaced too.
    resources.items["language_test"] = R"({"0001": "a\\nb\\n", "0002": "\\", "0003": "no break\\t"})";
    TLocalisation localisation(resources.Lookup());
    // The fake resolves test through the key language_test, the name the loader asks for.
    ASSERT_TRUE(localisation.LoadLanguage("test"));
    EXPECT_EQ(localisation.TextById("0001"), "a\r\nb\r\n");
    EXPECT_EQ(localisation.TextById("0002"), "\\");
    EXPECT_EQ(localisation.TextById("0003"), "no break\\t");
}

TEST(LocalisationTest, MissingTextsAreEmpty) {
    TFakeResources resources;
    resources.items["language_test"] = R"({"0001": "About", "0002": 42, "0003": null})";
    TLocalisation localisation(resources.Lookup());
    // Before any LoadLanguage there is no table, so every id reads empty rather than failing.
    EXPECT_EQ(localisation.TextById("0001"), ""); // no table yet
    ASSERT_TRUE(localisation.LoadLanguage("TEST"));
    EXPECT_EQ(localisation.TextById("0001"), "About");
    EXPECT_EQ(localisation.TextById("9999"), "");
    // A number or null where text is expected reads as empty, the same as an unknown or empty id.
    EXPECT_EQ(localisation.TextById("0002"), "");
    EXPECT_EQ(localisation.TextById("0003"), "");
    EXPECT_EQ(localisation.TextById(""), "");
}

// The order of the loops matters: each bad load follows a good one, so the checks can tell
// dropping the table apart from keeping it.
TEST(LocalisationTest, BadTablesLoadNothing) {
    TFakeResources resources;
    resources.items["language_good"] = R"({"0001": "Good"})";
    resources.items["language_notjson"] = R"({"0001": "cut off)";
    resources.items["language_array"] = R"(["0001", "About"])";
    resources.items["language_badutf8"] = "{\"0001\": \"\xC3\x28\"}";
    // Valid JSON nested 100000 deep must be refused without exhausting the stack.
    resources.items["language_deep"] = std::string(100000, '[') + std::string(100000, ']');
    // The text alone has kMaxLanguageResourceBytes bytes, so the whole resource exceeds the limit
    // by the size of its wrapper.
    resources.items["language_huge"] =
        "{\"0001\": \"" + std::string(kMaxLanguageResourceBytes, 'x') + "\"}"; // valid, but too big
    resources.items["language_bom"] = "\xEF\xBB\xBF{\"0001\": \"With mark\"}";
    TLocalisation localisation(resources.Lookup());

    // Text that is no JSON leaves no table at all.
    for (const char* name : {"notjson", "badutf8"}) {
        ASSERT_TRUE(localisation.LoadLanguage("good"));
        EXPECT_FALSE(localisation.LoadLanguage(name)) << name;
        // After a failed parse HasTable is false, so TextById returns empty for every id.
        EXPECT_FALSE(localisation.HasTable()) << name;
    }
    // JSON that is no object, and what is too big to read, keep the table.
    for (const char* name : {"array", "deep", "huge"}) {
        ASSERT_TRUE(localisation.LoadLanguage("good"));
        EXPECT_FALSE(localisation.LoadLanguage(name)) << name;
        // These loads fail but leave the good table in place.
        EXPECT_EQ(localisation.TextById("0001"), "Good") << name;
    }
    // The bom resource has bytes before its opening brace and still loads its object.
    EXPECT_TRUE(localisation.LoadLanguage("bom"));
    EXPECT_EQ(localisation.TextById("0001"), "With mark");
}

// Names with separators, dot segments, a line break, a NUL, non-ASCII bytes, 65 characters or no
// characters at all are rejected before any lookup, as lookups of 0 shows, and no table gets
// loaded.
TEST(LocalisationTest, NamesThatCouldBePathsAreNoLanguage) {
    TFakeResources resources;
    resources.items["language_english"] = R"({"0001": "About"})";
    TLocalisation localisation(resources.Lookup());
    const std::vector<std::string> names{"../english",
                                         "..\\english",
                                         "english/",
                                         "eng\nlish",
                                         std::string("english\0", 8),
                                         std::string("\xFF\xFE"),
                                         std::string(65, 'e'),
                                         std::string()};
    for (const std::string& name : names) EXPECT_FALSE(localisation.LoadLanguage(name)) << name;
    EXPECT_EQ(resources.lookups, 0);
    EXPECT_FALSE(localisation.HasTable());
}

// When no language_<name> resource exists, the loader falls back to the combined language
// resource, an object whose members are tables.
TEST(LocalisationTest, TheCombinedResourceServesMissingTables) {
    TFakeResources resources;
    resources.items["language"] =
        R"({"klingon": {"0001": "Qel"}, "vulcan": "not a table", "Elvish": {"0001": "Elen"}})";
    resources.items["language_german"] = R"({"0001": "Info"})";
    TLocalisation localisation(resources.Lookup());
    EXPECT_TRUE(localisation.LoadLanguage("klingon"));
    EXPECT_EQ(localisation.TextById("0001"), "Qel");
    // A member that is not an object counts as no table.
    EXPECT_FALSE(localisation.LoadLanguage("vulcan"));
    EXPECT_FALSE(localisation.LoadLanguage("elvish")); // members are matched exactly
    EXPECT_TRUE(localisation.LoadLanguage("Elvish"));
    EXPECT_EQ(localisation.TextById("0001"), "Elen");
    // An unknown language fails and keeps the table that was loaded before it.
    EXPECT_FALSE(localisation.LoadLanguage("martian"));
    EXPECT_EQ(localisation.TextById("0001"), "Elen");

    // The combined resource is read again on each load, so replacing it with non-JSON makes even
    // klingon fail, yet the loaded table stays, unlike a bad per-language table.
    resources.items["language"] = "no json";
    EXPECT_FALSE(localisation.LoadLanguage("klingon"));
    EXPECT_EQ(localisation.TextById("0001"), "Elen");
}

TEST(LocalisationTest, TheIndexListsTrimmedNamesInOrder) {
    // Entries are split at commas, trimmed of spaces and line ends, and empty ones are dropped,
    // keeping the order of the text.
    EXPECT_EQ(ParseLanguageIndex(" chinese, ,english ,,\r\ngerman,"),
              (std::vector<std::string>{"chinese", "english", "german"}));
    EXPECT_TRUE(ParseLanguageIndex("").empty());
    EXPECT_TRUE(ParseLanguageIndex(" , ").empty());
}

// A user and a settings store that remember what was asked and written.
struct TChoiceRecorder {
    // Holds the stored user language; a write replaces it, so a later read in the same test sees
    // the new choice.
    std::string stored;
    std::string answer; // the dialog's answer; empty: closed
    std::vector<std::string> events;

    TLanguageChoiceSeams Seams() {
        // Only asks, writes and the style step record an event; reads record nothing, so events
        // lists the side effects in call order.
        return {.readUserLanguage = [this] { return stored; },
                .writeUserLanguage =
                    [this](const std::string& name) {
                        events.push_back("write " + name);
                        stored = name;
                        // Writes always report success.
                        return true;
                    },
                .askLanguage =
                    [this](const std::string& preselected) {
                        events.push_back("ask " + preselected);
                        return answer.empty() ? preselected : answer;
                    },
                .applyStyle = [this] { events.push_back("style"); }};
    }
};

// The first config field, read as true in any case, lets the stored or asked choice win over the
// second field, the target language; a false or empty flag loads the target directly.
TEST(LocalisationTest, StartUpChoiceFollowsTheConfiguration) {
    const struct {
        const char* label;
        TLanguageConfig config;
        std::string stored;
        std::string answer;
        std::optional<std::string> loaded;
        std::vector<std::string> events;
        const char* about;
    } cases[] = {
        {"fixed language", {"False", "German"}, "spanish", "", "German", {}, "Info"},
        {"unknown target", {"", "Klingon"}, "", "", "English", {}, "About"},
        {"path as target", {"", "../../etc/passwd"}, "", "", "English", {}, "About"},
        {"first start asks",
         {"TRUE", "German"},
         "",
         "spanish",
         "spanish",
         {"style", "ask German", "write spanish"},
         "Sobre"},
        {"closed dialog keeps target",
         {"true", "German"},
         "",
         "",
         "German",
         {"style", "ask German", "write German"},
         "Info"},
        {"stored choice", {"True", "German"}, "russian", "", "russian", {}, "О программе"},
        {"stored unknown", {"True", "German"}, "klingon", "", "German", {}, "Info"},
        {"nothing known", {"True", ""}, "klingon", "", "English", {}, "About"},
    };
    // With nothing stored, the style is applied before the dialog opens and the target is
    // preselected. The answer, or the target when the dialog is closed, is written and loaded. A
    // stored unknown name falls back to the target without asking, and an unknown target falls
    // back to English.
    for (const auto& c : cases) {
        TChoiceRecorder recorder{c.stored, c.answer, {}};
        TLocalisation localisation(ShippedResource);
        // The returned name keeps the case it arrived in: German from the configuration, russian
        // from the store.
        EXPECT_EQ(ChooseStartLanguage(localisation, c.config, recorder.Seams()), c.loaded) << c.label;
        EXPECT_EQ(recorder.events, c.events) << c.label;
        EXPECT_EQ(localisation.TextById("0001"), c.about) << c.label;
    }
}

// Without any table even the English fallback fails, so the result is empty and TextById stays
// empty.
TEST(LocalisationTest, NoLanguageLoadsWithoutTables) {
    TChoiceRecorder recorder;
    TLocalisation localisation([](std::string_view) { return std::nullopt; });
    EXPECT_EQ(ChooseStartLanguage(localisation, {"False", "German"}, recorder.Seams()), std::nullopt);
    EXPECT_FALSE(localisation.HasTable());
    EXPECT_EQ(localisation.TextById("0001"), "");
}

TEST(LocalisationTest, ChangingTheLanguageWritesOnlyWhatDiffers) {
    TFakeResources resources;
    resources.items["language_german"] = R"({"0001": "Info"})";
    resources.items["language_spanish"] = R"({"0001": "Sobre"})";
    TLocalisation localisation(resources.Lookup());
    ASSERT_TRUE(localisation.LoadLanguage("german"));

    // The same language, in another case: nothing is written or loaded.
    TChoiceRecorder recorder{"german", "GERMAN", {}};
    // Reset so that the check below counts only the lookups made by ChangeLanguage.
    resources.lookups = 0;
    // ChangeLanguage preselects the stored choice. An answer equal to it, ignoring case, ends the
    // call with nothing written, nothing looked up and no name returned.
    EXPECT_EQ(ChangeLanguage(localisation, "spanish", recorder.Seams()), std::nullopt);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"ask german"}));
    EXPECT_EQ(resources.lookups, 0);

    // Nothing stored yet: the application's language is preselected.
    recorder = {"", "spanish", {}};
    // With nothing stored, the second argument is preselected as given, and the answer is written,
    // loaded and returned.
    EXPECT_EQ(ChangeLanguage(localisation, "German", recorder.Seams()), "spanish");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"ask German", "write spanish"}));
    EXPECT_EQ(localisation.TextById("0001"), "Sobre");

    // A choice without a table is remembered, but the texts stay.
    recorder = {"spanish", "klingon", {}};
    // The write comes before the load, so the unknown name is stored even though loading it fails,
    // and the Sobre table stays.
    EXPECT_EQ(ChangeLanguage(localisation, "German", recorder.Seams()), std::nullopt);
    EXPECT_EQ(recorder.stored, "klingon");
    EXPECT_EQ(localisation.TextById("0001"), "Sobre");
}

} // namespace
} // namespace tessaloom::test
