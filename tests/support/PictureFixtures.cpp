/*
 * Assembles PNG and GIF files in memory from hand-written headers. A PNG is a signature, an IHDR
 * chunk from PngStart, IDAT data and IEND. AppendChunk frames each chunk with a big-endian length
 * and a zlib CRC-32. SolidPng deflates real pixel rows, while PngDeclaring pairs any declared size
 * with a fixed one-byte stream. A GIF is GifStart's screen, palette and looping block, then the
 * GifFrame images, then the ';' trailer.
 */
#include "support/PictureFixtures.h"

#include <zlib.h>

#include <string_view>

namespace tessaloom::test {

namespace {

// Big-endian, the byte order PNG uses for lengths, sizes and CRCs.
void Append32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Little-endian, the byte order of GIF's 16-bit fields.
void Append16Le(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void AppendChunk(std::string& png, std::string_view type, const std::string& data) {
    Append32(png, static_cast<std::uint32_t>(data.size()));
    const std::string typeAndData = std::string(type) + data;
    png += typeAndData;
    // The CRC covers the chunk type and data but not the length.
    Append32(png, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size())));
}

std::string PngStart(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    Append32(header, width);
    Append32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    AppendChunk(png, "IHDR", header);
    return png;
}

// The GIF frames: a graphic control block (10/100 s) and a 1 x 1 image whose
// one pixel has colour index `index` (LZW: clear, index, end, at 3 bits).
std::string GifFrame(std::uint16_t width, std::uint16_t height, int index) {
    std::string frame("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    frame += '\x2C';
    // The frame's position (0, 0), followed by its size.
    Append16Le(frame, 0);
    Append16Le(frame, 0);
    Append16Le(frame, width);
    Append16Le(frame, height);
    frame += '\x00';
    // Three-bit codes are packed from the lowest bit: clear code 4 in bits 0-2, the index in bits
    // 3-5, end code 5 in bits 6-8. For index 1 that is 4 | 8 | 320 = 332, sent as 0x4C then 0x01.
    const unsigned codes = 4u | (static_cast<unsigned>(index) << 3) | (5u << 6);
    frame += std::string("\x02\x02", 2);
    frame += static_cast<char>(codes & 0xFF);
    frame += static_cast<char>(codes >> 8);
    frame += '\x00';
    return frame;
}

std::string GifStart(std::uint16_t width, std::uint16_t height) {
    std::string gif = "GIF89a";
    Append16Le(gif, width);
    Append16Le(gif, height);
    gif += std::string("\x80\x00\x00", 3);                                 // two-colour global table
    gif += std::string("\xFF\x00\x00\x00\x00\xFF", 6);                     // red, blue
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop forever
    return gif;
}

} // namespace

std::string SolidPng(std::uint32_t width, std::uint32_t height, Rgb colour) {
    std::string png = PngStart(width, height);
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row is one filter byte followed by three bytes per pixel, so 48 x 48 gives 48 × 145
        // = 6960 bytes before compression.
        rows += '\x00'; // no filter
        for (std::uint32_t x = 0; x < width; ++x) {
            rows += static_cast<char>(colour.r);
            rows += static_cast<char>(colour.g);
            rows += static_cast<char>(colour.b);
        }
    }
    // compressBound sizes the buffer for any input of this length; compress writes the real output
    // length back into `size`, which then trims the string.
    uLongf size = compressBound(rows.size());
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             rows.size());
    compressed.resize(size);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", "");
    return png;
}

std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
    std::string png = PngStart(width, height);
    AppendChunk(png, "IDAT", std::string("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9)); // one zero byte
    AppendChunk(png, "IEND", "");
    return png;
}

// The frame indices 0 and 1 pick the first and second entries of the global palette.
std::string TwoFrameGif() { return GifStart(1, 1) + GifFrame(1, 1, 0) + GifFrame(1, 1, 1) + ";"; }

std::string GifDeclaring(std::uint16_t width, std::uint16_t height) {
    return GifStart(width, height) + GifFrame(width, height, 0) + ";";
}

} // namespace tessaloom::test
