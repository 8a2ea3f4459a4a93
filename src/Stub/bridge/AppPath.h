#pragma once
// Paths that the page gives to the host.

#include <string>
#include <string_view>

namespace tessaloom {

// The full, native path for a path from the page. "\" and "/" both separate
// folders; a path beginning with a separator is rooted, any other is taken
// relative to `appFolder` (the folder of the program, itself native). "."
// and ".." are resolved by the text alone, without looking at the disk, and
// a trailing separator is kept. A path that is blank after trimming or holds
// a NUL character raises TBridgeError("Invalid characters in path").
std::string ResolveAppPath(std::string_view path, std::string_view appFolder);

} // namespace tessaloom
