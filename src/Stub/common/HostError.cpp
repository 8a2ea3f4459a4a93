/*
 * Turns system error numbers and error codes into THostError texts, and recovers the text of
 * whatever exception is being handled.
 */
#include "common/HostError.h"

#include <exception>

namespace tessaloom {

std::string SystemErrorText(int errorNumber) { return std::system_category().message(errorNumber); }

void ThrowSystemError(int errorNumber) { throw THostError(SystemErrorText(errorNumber)); }

void ThrowSystemError(const std::error_code& error) { throw THostError(error.message()); }

std::string CurrentErrorText() noexcept {
    try {
        try {
            // Rethrows the exception in flight so the handlers below can test its type.
            throw;
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return std::string(kUnknownError);
        }
    } catch (...) {
        // Not even the text could be had (memory ran out).
        return {};
    }
}

} // namespace tessaloom
