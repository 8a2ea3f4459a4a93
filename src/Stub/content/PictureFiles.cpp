/*
 * Checks packaged pictures without decoding them: reads the size a PNG declares in its header
 * chunk, tests a size against the side and pixel limits, and builds store names for configured
 * pictures. PngPictureSize supplies the size that PictureSizeAllowed judges.
 */
#include "content/PictureFiles.h"

#include <zlib.h>

namespace tessaloom {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1A\n", 8};

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

bool PictureSizeAllowed(TPictureSize size) {
    // The product is widened to 64 bits before multiplying; e.g. 16384 x 16384 passes the side
    // test but, at about 268 million pixels, exceeds the 67 million limit.
    return size.width <= kMaxPictureSide && size.height <= kMaxPictureSide &&
           std::uint64_t{size.width} * size.height <= kMaxPicturePixels;
}

std::string PictureTooLargeText(TPictureSize size) {
    return "Picture too large: " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
}

std::optional<TPictureSize> PngPictureSize(std::string_view bytes) {
    // Signature, then the header chunk: length 13, "IHDR", width, height,
    // five one-byte fields, and the CRC over type and data.
    constexpr std::size_t kHeaderEnd = 8 + 4 + 4 + 13 + 4;
    // kHeaderEnd is 33 bytes: the 8-byte signature, 4-byte length, 4-byte type, 13 data bytes and
    // 4-byte CRC.
    if (bytes.size() < kHeaderEnd || !bytes.starts_with(kPngSignature)) return std::nullopt;
    if (BigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    const std::string_view typeAndData = bytes.substr(12, 4 + 13);
    // zlib's crc32, started from 0, over bytes 12..28 (type and data), compared with the
    // big-endian CRC stored at byte 29.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size());
    if (crc != BigEndian32(bytes, 29)) return std::nullopt;
    const TPictureSize size{BigEndian32(bytes, 16), BigEndian32(bytes, 20)};
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

std::string StoredPictureName(std::string_view prefix, std::string_view configuredPath) {
    // E.g. prefix "appback-" with "C:\pics\back.png" gives "appback-back.png"; a path with no
    // separator is used whole, and a trailing separator leaves only the prefix.
    const std::size_t cut = configuredPath.find_last_of("\\/:");
    return std::string(prefix) +
           std::string(cut == std::string_view::npos ? configuredPath : configuredPath.substr(cut + 1));
}

} // namespace tessaloom
