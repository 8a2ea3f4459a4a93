#pragma once
// The host's one error vocabulary. Every failure the host raises is a
// THostError (or a kind of it) carrying a text written for whoever reads it:
// the page, a debug line, a message box. System error numbers and error
// codes become texts here and nowhere else, so the same failure always reads
// the same.

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tessaloom {

class THostError : public std::runtime_error {
public:
    explicit THostError(const std::string& message) : std::runtime_error(message) {}
};

// What a failure that is no exception of ours reads as.
inline constexpr std::string_view kUnknownError = "Unknown error";

// The system's text for an error number (what strerror gives).
std::string SystemErrorText(int errorNumber);

// Raise THostError with the system's text.
[[noreturn]] void ThrowSystemError(int errorNumber);
[[noreturn]] void ThrowSystemError(const std::error_code& error);

// The text of the exception being handled: its message, or kUnknownError
// for what is not a std::exception. Call only inside a catch block.
std::string CurrentErrorText() noexcept;

} // namespace tessaloom
