#pragma once
// The user's configuration folder by the XDG base-directory rules.

#include <filesystem>

namespace tessaloom {

// XDG_CONFIG_HOME when it is an absolute path (the rules ignore a relative
// one), else ".config" in the user's home. Empty when the user has no home
// at all: a shared folder never stands in for it.
std::filesystem::path XdgConfigHome();

} // namespace tessaloom
