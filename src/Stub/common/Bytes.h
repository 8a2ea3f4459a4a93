#pragma once
// An immutable, shared byte buffer. The file store hands the same buffer to
// every reader, so a file's bytes are held once however often it is served.
// The bytes are either owned or a view into memory kept alive by an owner
// (for example a mapped file), so a view outlives nothing it points into.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace tessaloom {

class Bytes {
public:
    Bytes() = default;

    // Uninitialised storage for `size` bytes, to be filled before Freeze.
    static std::unique_ptr<char[]> Allocate(std::size_t size) {
        return std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
    }
    static Bytes Freeze(std::unique_ptr<char[]> data, std::size_t size) {
        Bytes b;
        b.FData = std::shared_ptr<const char[]>(std::move(data));
        b.FSize = size;
        return b;
    }
    static Bytes View(std::shared_ptr<const void> owner, std::string_view bytes) {
        Bytes b;
        b.FData = std::shared_ptr<const char[]>(std::move(owner), bytes.data());
        b.FSize = bytes.size();
        return b;
    }
    static Bytes Copy(std::string_view bytes) {
        auto data = Allocate(bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.get());
        return Freeze(std::move(data), bytes.size());
    }

    const char* data() const { return FData.get(); }
    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    std::string_view view() const { return {FData.get(), FSize}; }
    // A view of part of these bytes that keeps all of them alive.
    Bytes Slice(std::string_view part) const { return View(FData, part); }

private:
    std::shared_ptr<const char[]> FData;
    std::size_t FSize = 0;
};

} // namespace tessaloom
