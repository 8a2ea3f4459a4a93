/*
 * Turns a page path into a native one by text alone. Backslashes become "/", and a relative path
 * is joined onto the app folder. The result is then split on "/", with "." and ".." collapsed, and
 * rebuilt keeping the root and a trailing separator.
 */
#include "bridge/AppPath.h"

#include "bridge/BridgeError.h"
#include "common/Text.h"

#include <vector>

namespace tessaloom {

std::string ResolveAppPath(std::string_view path, std::string_view appFolder) {
    if (Trim(path).empty() || path.find('\0') != std::string_view::npos)
        throw TBridgeError("Invalid characters in path");

    // Only the page's part is converted: "\" is an ordinary character in a
    // native folder name.
    const std::string given = ReplaceChar(path, '\\', '/');
    std::string joined;
    // given is never empty here, because a path that trims to blank was rejected above; so is
    // joined below.
    if (given.front() == '/') {
        joined = given;
    } else {
        joined.assign(appFolder);
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined += given;
    }

    const bool absolute = !joined.empty() && joined.front() == '/';
    const bool trailingSeparator = joined.back() == '/';
    std::vector<std::string_view> parts;
    const std::string_view text = joined;
    // The bound is "<=", so the text after the last "/" is still read; "a/b/" yields "a", "b",
    // then an empty part that is skipped.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // "/app/../../x" gives "/x", while a relative "../x" with an empty app folder stays
            // "../x".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part); // a relative folder keeps what it cannot resolve
            // above the root stays at the root
            continue;
        }
        parts.push_back(part);
    }

    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += '/';
        result += parts[i];
    }
    if (trailingSeparator && !parts.empty()) result += '/';
    // "a/.." leaves no parts, so the result is "."; a rooted path with no parts stays "/".
    if (result.empty()) result = ".";
    return result;
}

} // namespace tessaloom
