#pragma once
// Pictures that come with a packaged application: the window background and
// the About pictures it keeps in the file store, and the icon the packaging
// tool writes among the per-application resources. Nothing here decodes a
// picture; that is the window layer's work.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaloom {

// The application's icon: a PNG picture stored under this resource.
inline constexpr std::string_view kAppIconResourceType = "RCDATA";
inline constexpr std::string_view kAppIconResourceName = "APPICON";

// A picture larger than this on a side, or with more pixels in all, is
// refused before it is decoded: decoding it would cost gigabytes, and
// packaged pictures that big are mistakes or attacks.
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{8192} * 8192;

struct TPictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const TPictureSize&, const TPictureSize&) = default;
};

bool PictureSizeAllowed(TPictureSize size);
// "Picture too large: W x H pixels", the refusal a too-large picture reads as.
std::string PictureTooLargeText(TPictureSize size);

// The size a PNG file declares in its header chunk; nullopt when the bytes do
// not begin with a PNG signature and a well-formed header chunk.
std::optional<TPictureSize> PngPictureSize(std::string_view bytes);

// The store name of a configured picture: the prefix ("appback-",
// "abtbackimg-", ...) and the file-name part of the configured path, the text
// after its last "\", "/" or ":".
std::string StoredPictureName(std::string_view prefix, std::string_view configuredPath);

} // namespace tessaloom
