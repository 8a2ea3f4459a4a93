#pragma once
// A restarted instance (another style) starts while the instance it replaces
// is still shutting down its browser engine, and waits for it to end only
// where the two would share something: the browser profile, the data folder
// and the single-instance name. The start-up work before that point runs
// beside the old instance's shutdown instead of after it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessaloom {

// The environment variable that names the instance a new one replaces.
inline constexpr const char* kReplacesInstanceVariable = "TESSALOOM_REPLACES_PID";

// Starts `program` with `arguments` as the instance that replaces this one:
// in a session of its own, not waited for, with this environment plus
// kReplacesInstanceVariable naming this process, and with no descriptor of
// this process but standard input, output and error (this instance's browser
// engine would otherwise wait for its channels to close before it could end).
// False, with errno set, when it did not start.
bool StartReplacingInstance(const std::string& program, const std::vector<std::string>& arguments);

// Waits until process `pid` has ended, at most `limit`. True when it has
// ended (or never existed); false when it still runs at the limit.
bool WaitForProcessExit(pid_t pid, std::chrono::milliseconds limit);

// In a replacing instance: waits for the replaced one to end (at most
// `limit`) and removes the variable, so that programs this instance starts
// do not wait too. Nothing when the variable is absent or not a process id.
void WaitForReplacedInstance(std::chrono::milliseconds limit = std::chrono::seconds(10));

// In the instance being replaced, once its event loop has ended: puts every
// thread of this process (and so those its shutdown still starts) on the
// idle scheduling policy. The new instance's start-up then comes first; this
// shutdown runs on what that leaves, and at full speed once the new instance
// sits waiting for this one to end.
void YieldToReplacingInstance();

} // namespace tessaloom
