#pragma once
// Checks a configuration document against the way the host will read it, so
// that a package the host cannot load, or loads differently from what its
// author meant, is caught while packing.

#include <rapidjson/document.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::pack {

// The host refuses a configuration that is not UTF-8. Throws PackError.
void RequireUtf8(std::string_view text, const std::filesystem::path& file);

// The host names folders (one of which it deletes at close) after `guid`, so
// it must be one ordinary path component. Throws PackError.
void RequireUsableGuid(std::string_view guid);

// Values the host will read as something other than what they say, for
// example a JSON true for `oneInstance`, which the host only honours as the
// text "True". One readable line for each, saying what to write instead.
// `document` is parsed with numbers as numbers, so that they can be told
// from texts.
std::vector<std::string> ConfigurationWarnings(const rapidjson::Value& document);

} // namespace tessaloom::pack
