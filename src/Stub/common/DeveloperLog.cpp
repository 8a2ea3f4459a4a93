/*
 * Keeps the developer log's single sink behind a mutex. Deliver calls the sink while holding the
 * lock, so SetSink waits until a line in progress has finished.
 */
#include "common/DeveloperLog.h"

#include <mutex>
#include <utility>

namespace tessaloom {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

DeveloperLog::Sink& CurrentSink() {
    static DeveloperLog::Sink sink;
    return sink;
}

} // namespace

void DeveloperLog::SetSink(Sink sink) {
    const std::lock_guard guard(SinkLock());
    CurrentSink() = std::move(sink);
}

void DeveloperLog::Deliver(const std::string& line) {
    const std::lock_guard guard(SinkLock());
    if (CurrentSink()) CurrentSink()(line);
}

} // namespace tessaloom
