#pragma once
// The pixel work behind the drop shadow, free of any toolkit so that it can be
// checked number by number: a separable Gaussian blur of 24-bit pictures, and
// the step that turns the blurred grey picture into a coloured, pre-multiplied
// alpha picture ready to be blended.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaloom {

// A picture held as plain bytes: rows top to bottom, no padding between them.
// At 24 bits a pixel is blue, green, red, in that order.
struct TBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    std::vector<std::uint8_t> bytes;

    // A 24-bit picture filled with one grey level.
    static TBitmap Filled(int width, int height, std::uint8_t level);
};

struct TRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const TRgb&, const TRgb&) = default;
};

// The widest the kernel gets: offsets -100 to 100.
inline constexpr int kMaxBlurHalfWidth = 100;
using TGaussianWeights = std::array<float, 2 * kMaxBlurHalfWidth + 1>;

// exp(-(j/r)^2 / 2) for j = -100..100, divided by their sum; index j + 100.
// A radius below 1 fails.
TGaussianWeights GaussianWeights(int radius);

// How many offsets either side carry weight: the outer weights are dropped
// while what has been dropped stays below half a grey level (1/510).
int BlurHalfWidth(const TGaussianWeights& weights);

// The 2k + 1 central weights, divided by their sum again; index j + k.
std::vector<float> BlurKernel(int radius);

// Blurs every row, then every column; pixels beyond an edge repeat the edge
// pixel. A radius below 1 leaves the picture as it is. Fails with
// "GBlur only works for 24-bit bitmaps" for any other picture, and fails for
// a picture whose bytes do not match its size.
void GaussianBlur(TBitmap& bitmap, int radius);

// Alpha from how dark each pixel is (black 255, white 0, else 255 minus the
// mean of the three channels), and the colour scaled by that alpha. The result
// is one 0xAARRGGBB value per pixel, row by row. `out` holds width × height
// values. Fails as GaussianBlur does for a picture that is not 24-bit.
void ShadowAlpha(const TBitmap& bitmap, TRgb colour, std::span<std::uint32_t> out);
std::vector<std::uint32_t> ShadowAlpha(const TBitmap& bitmap, TRgb colour);

} // namespace tessaloom
