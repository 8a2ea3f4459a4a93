#pragma once
// Writes the per-application resources into a copy of the host program as a
// named, non-loaded ELF section. The result is still a runnable executable.

#include "content/ExeResources.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom::pack {

// The host program's image (anything appended to it left out) with the
// resource section added. Throws std::runtime_error for a file that is not a
// little-endian ELF executable or already carries resources.
std::string AddResourceSection(const std::filesystem::path& hostProgram, const std::vector<Resource>& resources);

} // namespace tessaloom::pack
