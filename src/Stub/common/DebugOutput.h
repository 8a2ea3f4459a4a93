#pragma once
// The host's diagnostic channel: one line per event. Lines reach standard
// error only when TESSALOOM_DEBUG=1; otherwise they go nowhere, like a debug
// channel with no debugger attached. Tests capture lines with a ScopedDebugSink.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

class DebugOutput {
public:
    using Sink = std::function<void(std::string_view)>;

    // True when someone listens; callers skip formatting expensive lines otherwise.
    static bool Enabled();
    static void Write(std::string_view line);
    // Writes to the shared sink whatever the calling thread's own sink: for
    // code that passes on lines a thread sink held back.
    static void WriteShared(std::string_view line);

    // Replaces the current sink; returns the previous one.
    static Sink SetSink(Sink sink);

    // Lines written on the calling thread go to `sink` instead, until it is
    // set back to an empty sink. Enabled() still answers for the shared sink,
    // so held-back lines are the ones the shared sink would have received.
    // Returns the thread's previous sink.
    static Sink SetThreadSink(Sink sink);
};

// Collects every debug line written while it is alive.
class ScopedDebugSink {
public:
    ScopedDebugSink();
    ~ScopedDebugSink();
    ScopedDebugSink(const ScopedDebugSink&) = delete;
    ScopedDebugSink& operator=(const ScopedDebugSink&) = delete;

    const std::vector<std::string>& Lines() const { return FLines; }
    bool Contains(std::string_view line) const;
    void Clear() { FLines.clear(); }

private:
    std::vector<std::string> FLines;
    DebugOutput::Sink FPrevious;
};

} // namespace tessaloom
