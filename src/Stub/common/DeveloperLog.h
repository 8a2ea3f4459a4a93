#pragma once
// The developer log: progress lines for whoever builds and tests an
// application, shown in a pane at the bottom of the main window. Whether it
// exists is decided when the host is built (the CMake option
// TESSALOOM_DEVELOPER_LOG, off for the delivered host); with it off, lines
// are dropped at once and the pane never shows. It is apart from the debug
// channel (DebugOutput), which is always there.

#include <functional>
#include <string>

#ifndef TESSALOOM_DEVELOPER_LOG_ON
#define TESSALOOM_DEVELOPER_LOG_ON 0
#endif

namespace tessaloom {

class DeveloperLog {
public:
    static constexpr bool kEnabled = TESSALOOM_DEVELOPER_LOG_ON != 0;
    // Called on the thread that appends; the pane's sink moves the line to
    // its own thread.
    using Sink = std::function<void(const std::string& line)>;

    // Where lines go from now on (the main window's pane); an empty sink
    // drops them.
    static void SetSink(Sink sink);
    // Any thread.
    static void Append(const std::string& line) {
        if constexpr (kEnabled) Deliver(line);
    }

private:
    static void Deliver(const std::string& line);
};

} // namespace tessaloom
