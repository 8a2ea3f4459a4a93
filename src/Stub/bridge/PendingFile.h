#pragma once
// A file that appears at its final path only once it is complete. The bytes
// go to a hidden temporary file beside the target; Commit renames it into
// place, and a file that is never committed is removed again. A failed or
// interrupted write therefore neither leaves a partial file behind nor
// destroys the file it was meant to replace.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaloom {

class TPendingFile {
public:
    // Creates the temporary file in the target's folder, which must exist.
    // Raises TBridgeError with the system's error text when it cannot, and
    // "Not a regular file: <target>" when the target is a pipe, a device or
    // a socket.
    explicit TPendingFile(std::filesystem::path target);
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // Appends bytes; raises TBridgeError with the system's error text.
    void Write(std::string_view bytes);
    std::uint64_t Size() const { return FSize; }

    // Moves the finished file to the target. With `replace` false an
    // existing target is kept and the commit fails with "File already
    // exists" (the check and the move are one step where the file system
    // allows it). Raises TBridgeError with the system's error text.
    void Commit(bool replace);

private:
    void CloseHandle() noexcept;

    std::filesystem::path FTarget;
    std::filesystem::path FTemporary;
    int FHandle = -1;
    std::uint64_t FSize = 0;
    bool FCommitted = false;
};

} // namespace tessaloom
