#pragma once
// The one way the tests make temporary folders.

#include <filesystem>

namespace tessaloom::test {

// A fresh folder under the system's temporary folder (a name no one else
// can hold), removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return FPath / relative; }

private:
    std::filesystem::path FPath;
};

} // namespace tessaloom::test
