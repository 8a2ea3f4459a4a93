/*
 * Routes debug lines either to one process-wide sink, guarded by a mutex, or to a per-thread sink
 * that diverts the calling thread's lines. The shared sink starts out from the environment, and a
 * thread's diverted lines still depend on the shared sink being set. ScopedDebugSink swaps in a
 * collector and restores the previous sink when destroyed.
 */
#include "common/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace tessaloom {
namespace {

DebugOutput::Sink StandardErrorSinkFromEnvironment() {
    const char* flag = std::getenv("TESSALOOM_DEBUG");
    if (flag == nullptr || std::strcmp(flag, "1") != 0) return {};
    return [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    };
}

DebugOutput::Sink& CurrentSink() {
    // Initialised once, on first use; later changes to the variable have no effect.
    static DebugOutput::Sink sink = StandardErrorSinkFromEnvironment();
    return sink;
}

// The loopback server writes from its own threads: lines must not interleave.
std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

thread_local DebugOutput::Sink tThreadSink;

} // namespace

bool DebugOutput::Enabled() {
    const std::lock_guard lock(SinkMutex());
    return static_cast<bool>(CurrentSink());
}

void DebugOutput::Write(std::string_view line) {
    if (tThreadSink) {
        // The thread sink is called outside the mutex, and the line is dropped unless the shared
        // sink is set.
        if (Enabled()) tThreadSink(line);
        return;
    }
    WriteShared(line);
}

void DebugOutput::WriteShared(std::string_view line) {
    const std::lock_guard lock(SinkMutex());
    if (auto& sink = CurrentSink()) sink(line);
}

DebugOutput::Sink DebugOutput::SetSink(Sink sink) {
    const std::lock_guard lock(SinkMutex());
    std::swap(CurrentSink(), sink);
    return sink;
}

DebugOutput::Sink DebugOutput::SetThreadSink(Sink sink) { return std::exchange(tThreadSink, std::move(sink)); }

// The collector runs under the sink mutex, so lines from several threads are appended one at a
// time.
ScopedDebugSink::ScopedDebugSink()
    : FPrevious(DebugOutput::SetSink([this](std::string_view line) { FLines.emplace_back(line); })) {}

ScopedDebugSink::~ScopedDebugSink() { DebugOutput::SetSink(std::move(FPrevious)); }

bool ScopedDebugSink::Contains(std::string_view line) const {
    return std::find(FLines.begin(), FLines.end(), line) != FLines.end();
}

} // namespace tessaloom
