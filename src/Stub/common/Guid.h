#pragma once
#include <string>

namespace tessaloom {

// A new random GUID in its registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper-case hexadecimal digits.
std::string NewGuidText();

} // namespace tessaloom
