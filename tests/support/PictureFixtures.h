#pragma once
// Small picture files made byte by byte, so that tests hold exactly the
// pictures they need: valid ones, animated ones and lying ones.

#include <cstdint>
#include <string>

namespace tessaloom::test {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A complete PNG file: width x height pixels of one colour.
std::string SolidPng(std::uint32_t width, std::uint32_t height, Rgb colour);

// A PNG file whose header declares width x height but whose pixel data is a
// single byte.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height);

// An animated GIF of two 1 x 1 frames (red, then blue) that loops forever.
std::string TwoFrameGif();

// A GIF whose screen and frame claim width x height, with a one-pixel image.
std::string GifDeclaring(std::uint16_t width, std::uint16_t height);

} // namespace tessaloom::test
