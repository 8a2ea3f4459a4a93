#pragma once
// A memory figure of a process from /proc/<pid>/status, in KiB ("VmRSS",
// "VmHWM", ...); -1 when the process or the field is not there.

#include <fstream>
#include <string>
#include <string_view>

namespace tessaloom::bench {

inline long StatusKiB(std::string_view field, const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

} // namespace tessaloom::bench
