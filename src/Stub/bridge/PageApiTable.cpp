/*
 * Holds the section list and namespace list for the page API table, and answers lookups over that
 * table. At compile time it checks that functions keep their sections' order and that no two
 * entries share a message type. The accessors expose the constant arrays as spans; CallbackPrefix
 * and FindPageFunction work from an entry's type text.
 */
#include "bridge/PageApiTable.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace tessaloom {
namespace {

// The order here is the order GroupedBySection demands of the function table; only App listens for
// the close query.
constexpr TSectionInfo kSections[] = {
    {TPageSection::Dialogs, "// Dialog API Functions", {}},
    {TPageSection::Files, "// File API Functions", {}},
    {TPageSection::Directory, "// Directory API Functions", {}},
    {TPageSection::System, "// System API Functions", "onNotificationClick"},
    {TPageSection::Window, "// Window API Functions", {}},
    {TPageSection::Variables, "// Variable API Functions", {}},
    {TPageSection::Registry, "// Registry API Functions", {}},
    {TPageSection::AppMenu, "// App Menu API Functions", "onAppMenuItemClick"},
    {TPageSection::TrayMenu, "// Tray Menu API Functions", "onTrayMenuItemClick"},
    {TPageSection::App, "// App Control API Functions", "onCloseQuery", true},
    {TPageSection::Styles, "// Style Management API Functions", {}},
};

constexpr std::string_view kNamespaces[] = {"dialogs", "files",     "directory", "shell",   "system",
                                            "window",  "variables", "registry",  "appMenu", "trayMenu",
                                            "app",     "browser",   "events",    "styles"};

// The generator writes the sections in table order, so a function out of its
// section's place would split the section in two.
constexpr bool GroupedBySection() {
    const auto& fns = page_api_detail::kFunctions;
    std::size_t section = 0;
    for (const TPageFunction& fn : fns) {
        while (section < std::size(kSections) && kSections[section].section != fn.section) ++section;
        if (section == std::size(kSections)) return false;
    }
    return true;
}
static_assert(GroupedBySection(), "page functions must follow the order of their sections");

constexpr bool TypesAreUnique() {
    const auto& fns = page_api_detail::kFunctions;
    // Compares every pair.
    for (std::size_t i = 0; i < std::size(fns); ++i)
        for (std::size_t j = i + 1; j < std::size(fns); ++j)
            if (fns[i].type == fns[j].type) return false;
    return true;
}
static_assert(TypesAreUnique(), "each message type names one page function");

std::string Capitalized(std::string_view name) {
    std::string text(name);
    // The cast to unsigned char keeps negative char values out of toupper; an empty name comes
    // back unchanged.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::span<const TPageFunction> PageFunctions() { return page_api_detail::kFunctions; }
std::span<const TSectionInfo> PageSections() { return kSections; }
std::span<const std::string_view> PageNamespaces() { return kNamespaces; }

std::string CallbackPrefix(const TPageFunction& fn) {
    // For "web.files.fileExists", the namespace is "files" and the name is "fileExists", giving
    // "webFilesFileExistsCallback".
    return "web" + Capitalized(fn.Namespace()) + Capitalized(fn.Name()) + "Callback";
}

const TPageFunction* FindPageFunction(std::string_view type) {
    const auto fns = PageFunctions();
    // A linear scan; the uniqueness check allows at most one match.
    const auto found = std::find_if(fns.begin(), fns.end(), [&](const TPageFunction& fn) { return fn.type == type; });
    return found == fns.end() ? nullptr : &*found;
}

} // namespace tessaloom
