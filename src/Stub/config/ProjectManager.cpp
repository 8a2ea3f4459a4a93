/*
 * Holds the current project's settings as text fields and fills them from a project document kept
 * as an encrypted RCDATA resource. LoadProjectFromResource calls LoadDocument. That method
 * decrypts the resource, checks it is UTF-8 text and, when it opens like a JSON object, parses it
 * and passes it to JSONToProject. JSONToProject copies members into TProjectItem through the
 * member pointers of ProjectFields: first the top-level keys in kProjectOrder order, then one
 * section at a time. FCurrent is replaced with fresh defaults at the start of each load and again
 * after a failed one, so it holds an item after every load.
 */
#include "config/ProjectManager.h"

#include "common/DebugOutput.h"
#include "common/Guid.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "content/ExeResources.h"
#include "content/HTMLEncryption.h"

#include <filesystem>
#include <stdexcept>

namespace tessaloom {
namespace {

using P = TProjectItem;

// Default contents of the three script fields of a new project; each line is a JavaScript comment,
// so running them does nothing.
const char* const kScriptBeforeHead =
    "// Before <!DOCTYPE>,<html> and <head> tags:\r\n"
    "// Runs at the start of every page, before the page's own scripts.\r\n"
    "// Prepare globals the page expects here.\r\n"
    "// Press F11 for full screen.";
const char* const kScriptDomLoaded =
    "// DOM Loaded: Inside <head> code:\r\n"
    "// Runs once the document has been parsed.\r\n"
    "// The page's elements can be reached here.\r\n"
    "// Images and style sheets may still be loading.\r\n"
    "// Press F11 for full screen.";
const char* const kScriptEndOfBody =
    "// End of <body> code:\r\n"
    "// Runs when the page has finished loading.\r\n"
    "// Press F11 for full screen.";

// The plain members of "project", in the order they are copied.
constexpr std::string_view kProjectOrder[] = {"appTitle",    "titleType",      "version", "guid",     "contentHash",
                                              "builder",     "appCompileTime", "author",  "company",  "copyright",
                                              "description", "website",        "email",   "homePage", "appIconFile"};
// Sections are read in this order. A section missing from the document leaves its fields at their
// defaults.
constexpr std::string_view kSections[] = {"window", "ui", "browser", "advanced", "compiler"};

// The first member of that name (a repeated name counts once, first first).
const rapidjson::Value* Member(const rapidjson::Value& object, std::string_view name) {
    // This is a linear search over all members, because RapidJSON keeps repeated names; the first
    // one found wins.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == name) return &it->value;
    return nullptr;
}

// A member as text: strings and numbers as written, booleans as "true" and
// "false"; missing, null, objects and arrays as empty text.
std::string MemberText(const rapidjson::Value& object, std::string_view name) {
    const rapidjson::Value* value = Member(object, name);
    if (value == nullptr) return {};
    // When parsed with kParseNumbersAsStringsFlag, as LoadDocument does, numbers are strings here
    // and keep their written form, such as "1.0". In a document parsed otherwise, they fall
    // through to empty text.
    if (value->IsString()) return std::string(value->GetString(), value->GetStringLength());
    if (value->IsBool()) return value->GetBool() ? "true" : "false";
    return {};
}

std::string TProjectItem::*FieldOf(std::string_view section, std::string_view key) {
    for (const ProjectField& f : ProjectFields())
        if (f.section == section && f.key == key) return f.field;
    // The search over ProjectFields is linear. An unknown pair throws std::logic_error, which
    // JSONToProject's handler turns into a failed load; every key of kProjectOrder is listed with
    // the empty section.
    throw std::logic_error("unknown configuration field");
}

// Lines as a text list reads them: CR, LF and CR LF end a line; a final
// line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // A CR directly followed by LF is a single break: "a\r\nb\n" gives "a" and "b", while
        // "a\n\nb" gives "a", "" and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line; nothing is added when the text ends on a
    // break.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace

// Flags are kept as the texts "True" and "False" and numbers as decimal text. Each construction
// draws a new content hash from NewGuidText.
TProjectItem::TProjectItem(const std::string& name, const std::string& version, const std::string& guid)
    : FAppTitle(name),
      FVersion(version),
      FGUID(guid),
      FCompany("Your Company Name"),
      FAuthor("John Smith"),
      FCopyright("\xC2\xA9 Your Company Name"),
      FWebsite("https://www.example.com"),
      FEmail("support@example.com"),
      FWinWidth("900"),
      FWinHeight("500"),
      FWinTitle(name),
      FWinStayOnTop("False"),
      FWinShowMinBtn("True"),
      FWinShowMaxBtn("True"),
      FWinResizable("True"),
      FWinFullScreen("False"),
      FWinFrameless("False"),
      FUseTrayIcon("False"),
      FStyle("Charcoal Dark Slate"),
      FAppMargin("30"),
      FAutoPlay("False"),
      FDisableWebSecurity("False"),
      FSaveUserWinPos("True"),
      FCenterWin("False"),
      FClearCache("False"),
      FDelUserDataFolder("False"),
      FDeveloper("False"),
      FDisableAboutFrm("False"),
      FAllStyles("False"),
      FAllLanguages("False"),
      FEscExit("False"),
      FMinToTrayOnClose("False"),
      FStartupBehavior("0"),
      FUseShadow("False"),
      FShadowColor("$000C0C0C"),
      FShadowAlpha("200"),
      FShadowOffsetY("10"),
      FShadowOffsetX("10"),
      FShadowBlur("5"),
      FPopupAction("4"),
      FTargetLanguage("English"),
      FBrowserColorScheme("Auto"),
      FNoBranding("False"),
      FJavaScript(kScriptBeforeHead),
      FJavaScript2(kScriptDomLoaded),
      FJavaScript3(kScriptEndOfBody),
      FContextMenu("1"),
      FTitleType("0"),
      FOneInstance("False"),
      FWin32("True"),
      FWin64("True"),
      FUseStatusBar("False"),
      FUseSaveAsDownloader("False"),
      FZoomFactor("1.0"),
      FUseUrlInput("False"),
      FContentHash(NewGuidText()) {}

const std::vector<ProjectField>& ProjectFields() {
    // Built once, on the first call, and shared afterwards. The empty section marks members read
    // directly from "project". This order does not drive loading: top-level keys follow
    // kProjectOrder, and each section's fields are filtered out of this list.
    static const std::vector<ProjectField> fields{
        {"", "appTitle", &P::FAppTitle},
        {"", "version", &P::FVersion},
        {"", "guid", &P::FGUID},
        {"", "builder", &P::FBuilder},
        {"", "company", &P::FCompany},
        {"", "author", &P::FAuthor},
        {"", "copyright", &P::FCopyright},
        {"", "description", &P::FDescription},
        {"", "website", &P::FWebsite},
        {"", "email", &P::FEmail},
        {"", "homePage", &P::FHomePage},
        {"", "appIconFile", &P::FAppIconFile},
        {"window", "width", &P::FWinWidth},
        {"window", "height", &P::FWinHeight},
        {"window", "title", &P::FWinTitle},
        {"window", "stayOnTop", &P::FWinStayOnTop},
        {"window", "showMinBtn", &P::FWinShowMinBtn},
        {"window", "showMaxBtn", &P::FWinShowMaxBtn},
        {"window", "resizable", &P::FWinResizable},
        {"window", "fullScreen", &P::FWinFullScreen},
        {"window", "frameless", &P::FWinFrameless},
        {"ui", "useTrayIcon", &P::FUseTrayIcon},
        {"ui", "style", &P::FStyle},
        {"ui", "backgroundImg", &P::FBackgroundImg},
        {"ui", "appMargin", &P::FAppMargin},
        {"ui", "aboutBackImg", &P::FAboutBackImg},
        {"ui", "aboutBrandImage", &P::FAboutBrandImage},
        {"browser", "autoPlay", &P::FAutoPlay},
        {"browser", "disableWebSecurity", &P::FDisableWebSecurity},
        {"advanced", "saveUserWinPos", &P::FSaveUserWinPos},
        {"advanced", "centerWin", &P::FCenterWin},
        {"browser", "browserArgs", &P::FBrowserArgs},
        {"browser", "clearCache", &P::FClearCache},
        {"browser", "delUserDataFolder", &P::FDelUserDataFolder},
        {"advanced", "developer", &P::FDeveloper},
        {"advanced", "disableAboutFrm", &P::FDisableAboutFrm},
        {"advanced", "allStyles", &P::FAllStyles},
        {"advanced", "allLanguages", &P::FAllLanguages},
        {"advanced", "escExit", &P::FEscExit},
        {"advanced", "minToTrayOnClose", &P::FMinToTrayOnClose},
        {"advanced", "startupBehavior", &P::FStartupBehavior},
        {"advanced", "useStyleFontColor", &P::FUseStyleFontColor},
        {"advanced", "useShadow", &P::FUseShadow},
        {"advanced", "shadowColor", &P::FShadowColor},
        {"advanced", "shadowAlpha", &P::FShadowAlpha},
        {"advanced", "shadowOffsetY", &P::FShadowOffsetY},
        {"advanced", "shadowOffsetX", &P::FShadowOffsetX},
        {"advanced", "shadowBlur", &P::FShadowBlur},
        {"advanced", "popupAction", &P::FPopupAction},
        {"browser", "userAgent", &P::FUserAgent},
        {"advanced", "targetLanguage", &P::FTargetLanguage},
        {"browser", "colorScheme", &P::FBrowserColorScheme},
        {"advanced", "noBranding", &P::FNoBranding},
        {"browser", "javascript", &P::FJavaScript},
        {"browser", "javascript2", &P::FJavaScript2},
        {"browser", "javascript3", &P::FJavaScript3},
        {"browser", "contextmenu", &P::FContextMenu},
        {"", "titleType", &P::FTitleType},
        {"compiler", "oneInstance", &P::FOneInstance},
        {"compiler", "win32", &P::FWin32},
        {"compiler", "win64", &P::FWin64},
        {"browser", "useStatusBar", &P::FUseStatusBar},
        {"browser", "useSaveAsDownloader", &P::FUseSaveAsDownloader},
        {"browser", "zoomFactor", &P::FZoomFactor},
        {"browser", "useUrlInput", &P::FUseUrlInput},
        {"", "contentHash", &P::FContentHash},
        {"", "appCompileTime", &P::FAppCompileTime},
    };
    return fields;
}

std::string ContentIdOf(const TProjectItem& item) {
    // A content hash of blanks only counts as missing, and the GUID is used instead. Otherwise the
    // hash is returned untrimmed.
    return Trim(item.FContentHash).empty() ? item.FGUID : item.FContentHash;
}

TProjectManager::TProjectManager(const IResourceSource& resources)
    : FResources(resources), FCurrent(std::make_unique<TProjectItem>("", "Version: 1.00", "")) {}

bool TProjectManager::JSONToProject(const rapidjson::Value& json, TProjectItem& project) const {
    // Without an object root that holds "project", the call fails before touching the item.
    if (!json.IsObject()) return false;
    const rapidjson::Value* root = Member(json, "project");
    if (root == nullptr) return false;
    try {
        if (!root->IsObject()) throw THostError("\"project\" is not a JSON object");
        // Every top-level key is written, so a key missing from the document empties a field that
        // had a default, such as the company.
        for (std::string_view key : kProjectOrder) project.*FieldOf("", key) = MemberText(*root, key);
        // A relative home page is joined to the project's folder, so "site/index.html" under
        // "/work/proj" becomes "/work/proj/site/index.html". An absolute path, or an empty project
        // path, leaves it as written.
        if (!project.FHomePage.empty() && !FCurrentProjectPath.empty() &&
            std::filesystem::path(project.FHomePage).is_relative())
            project.FHomePage = (std::filesystem::path(FCurrentProjectPath) / project.FHomePage).string();

        for (std::string_view sectionName : kSections) {
            const rapidjson::Value* section = Member(*root, sectionName);
            if (section == nullptr) continue;
            // Fields copied before this throws keep their new values; the handler below only
            // reports failure.
            if (!section->IsObject()) throw THostError("\"" + std::string(sectionName) + "\" is not a JSON object");
            for (const ProjectField& f : ProjectFields())
                if (f.section == sectionName) project.*f.field = MemberText(*section, f.key);
            // Only startupBehavior gets its default back when the advanced section leaves it
            // empty.
            if (sectionName == "advanced" && project.FStartupBehavior.empty()) project.FStartupBehavior = "0";
        }
        return true;
    } catch (const std::exception& e) {
        DebugOutput::Write(std::string("JSONToProject Error: ") + e.what());
        return false;
    }
}

bool TProjectManager::LoadDocument(const std::string& resourceName) {
    // The item is reset first, so a document that fails partway does not keep fields from an
    // earlier load.
    FCurrent = std::make_unique<TProjectItem>("", "Version: 1.00", "");
    const auto resource = FResources.Find("RCDATA", resourceName);
    // This is thrown rather than returned; LoadProjectFromResource turns the exception into a
    // failed load.
    if (!resource) throw THostError("Resource not found: " + resourceName);
    // The decryption password is also taken from the resources.
    std::string plain = THTMLEncryption::Decrypt(*resource, THTMLEncryption::GetPassword(FResources));

    std::string_view text(plain);
    // The byte-order mark is skipped before the emptiness check, so a resource holding only the
    // mark counts as empty.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.empty()) return false;
    // The older form is still text; bytes that are not (as a wrong password
    // yields) are a failed load, not a document with every default. U+FFFD
    // is a character like any other here: only ill-formed UTF-8 fails.
    if (!IsWellFormedUtf8(text)) return false;
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty()) return false;

    const std::string_view first = Trim(lines.front());
    // Only a trimmed first line of "{" alone, or one starting with a brace and a quote, is taken
    // for JSON. A first line such as a brace, a space and then "project" goes the older way.
    if (first == "{" || first.starts_with("{\"")) {
        std::string joined;
        // Rejoining with CR LF makes every line break the same; outside strings, JSON reads them
        // as whitespace.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) joined += "\r\n";
            joined += lines[i];
        }
        rapidjson::Document document;
        // Numbers are kept as strings so that MemberText can copy them as written, and iterative
        // parsing keeps deep nesting off the stack.
        document.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(joined.c_str(),
                                                                                               joined.size());
        if (document.HasParseError() || !document.IsObject()) return false;
        if (!JSONToProject(document, *FCurrent)) return false;
        DebugOutput::Write("LoadProjectFromResource: Loaded JSON resource: " + resourceName);
        return true;
    }

    // An older, non-JSON document: nothing is read from it.
    if (FCurrent->FGUID.empty()) FCurrent->FGUID = NewGuidText();
    if (FCurrent->FStyle.empty()) FCurrent->FStyle = "Charcoal Dark Slate";
    return true;
}

bool TProjectManager::LoadProjectFromResource(const std::string& resourceName) {
    bool loaded = false;
    // Every std::exception from the resource lookup, decryption or parsing counts as a failed
    // load.
    try {
        loaded = LoadDocument(resourceName);
    } catch (const std::exception&) {
        loaded = false;
    }
    // On failure, the item is replaced by a default "New Project" with version "1.0", rather than
    // being left as LoadDocument's empty-titled reset.
    if (!loaded) FCurrent = std::make_unique<TProjectItem>("New Project", "1.0", "");
    return loaded;
}

} // namespace tessaloom
