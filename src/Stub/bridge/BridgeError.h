#pragma once
// The error a bridge handler raises while it works (a member that cannot be
// read as its type, a path the page may not give). Handlers catch it and
// answer their family's failure with its message, so the message is written
// for the page.

#include "common/HostError.h"

#include <string>

namespace tessaloom {

class TBridgeError : public THostError {
public:
    explicit TBridgeError(const std::string& message) : THostError(message) {}
};

} // namespace tessaloom
