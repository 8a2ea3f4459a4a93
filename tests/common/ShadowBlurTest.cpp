// The shadow's blur and alpha step against numbers worked out apart from the
// code (by hand and with a few lines of Python using single-precision floats
// where the weights are single precision), so that a slip in the kernel, the
// half-width loop, the edge handling or the truncation shows as a wrong level.

#include "common/HostError.h"
#include "common/ShadowBlur.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessaloom {
namespace {

// A picture of one channel level per pixel, the same in blue, green and red.
TBitmap Grey(int width, int height, const std::vector<std::uint8_t>& levels) {
    TBitmap bitmap = TBitmap::Filled(width, height, 0);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        for (int c = 0; c < 3; ++c) bitmap.bytes[i * 3 + c] = levels[i];
    }
    return bitmap;
}

std::vector<std::uint8_t> Channel(const TBitmap& bitmap, int channel) {
    std::vector<std::uint8_t> levels;
    for (std::size_t i = channel; i < bitmap.bytes.size(); i += 3) levels.push_back(bitmap.bytes[i]);
    return levels;
}

TEST(ShadowBlurTest, KernelWeightsForRadiusFive) {
    const TGaussianWeights weights = GaussianWeights(5);
    // exp(-(j/5)^2/2) / 12.5331..., over all 201 offsets.
    EXPECT_NEAR(weights[100], 0.0797884613, 1e-8);
    EXPECT_NEAR(weights[101], 0.0782085434, 1e-8);
    EXPECT_NEAR(weights[99], 0.0782085434, 1e-8);
    EXPECT_NEAR(weights[105], 0.0483941510, 1e-8);
    // Beyond ~40 the weights are below single-precision resolution of the sum.
    EXPECT_LT(weights[200], 1e-30);

    // A huge radius makes the kernel flat: 1/201 everywhere.
    const TGaussianWeights flat = GaussianWeights(1'000'000);
    EXPECT_NEAR(flat[0], 1.0 / 201, 1e-8);
    EXPECT_NEAR(flat[100], 1.0 / 201, 1e-8);

    EXPECT_THROW(GaussianWeights(0), THostError);
}

TEST(ShadowBlurTest, HalfWidthDropsOuterWeightsUntilHalfALevelIsGone) {
    // Worked out with the loop run by hand over the weights above.
    const struct {
        int radius;
        int halfWidth;
    } cases[] = {{1, 2}, {2, 5}, {5, 14}, {10, 30}, {20, 61}, {50, 99}, {1'000'000, 99}};
    for (const auto& c : cases) {
        EXPECT_EQ(BlurHalfWidth(GaussianWeights(c.radius)), c.halfWidth) << c.radius;
    }
    // The kept weights are summed to one again.
    const std::vector<float> kernel = BlurKernel(5);
    ASSERT_EQ(kernel.size(), 29u);
    EXPECT_NEAR(kernel[14], 0.0800827071, 1e-8);
    EXPECT_NEAR(kernel[15], 0.0784969628, 1e-8);
    EXPECT_NEAR(kernel[0], 0.0015889286, 1e-8);
    EXPECT_FLOAT_EQ(kernel[0], kernel[28]);
}

TEST(ShadowBlurTest, RowsRepeatTheirEdgePixelsAndSumsAreTruncated) {
    // Radius 1: weights 0.05449, 0.24420, 0.40262, 0.24420, 0.05449. The first
    // pixel sees 0, 0, [0], 255, 0 = 62.27; the last 0, 0, [100], 100, 100 = 70.13.
    TBitmap row = Grey(5, 1, {0, 255, 0, 0, 100});
    GaussianBlur(row, 1);
    const std::vector<std::uint8_t> expected = {62, 102, 67, 43, 70};
    EXPECT_EQ(Channel(row, 0), expected);
    EXPECT_EQ(Channel(row, 2), expected);

    // The same levels down a column give the same result.
    TBitmap column = Grey(1, 5, {0, 255, 0, 0, 100});
    GaussianBlur(column, 1);
    EXPECT_EQ(Channel(column, 1), expected);

    // Channels are blurred apart: only blue carries anything here.
    TBitmap blue = TBitmap::Filled(3, 1, 0);
    blue.bytes[3] = 200;
    GaussianBlur(blue, 1);
    EXPECT_EQ(Channel(blue, 0), (std::vector<std::uint8_t>{48, 80, 48}));
    EXPECT_EQ(Channel(blue, 1), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(Channel(blue, 2), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(ShadowBlurTest, ColumnsAreBlurredFromTheTruncatedRows) {
    TBitmap picture = Grey(4, 3, {255, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 40});
    GaussianBlur(picture, 1);
    EXPECT_EQ(Channel(picture, 0),
              (std::vector<std::uint8_t>{239, 229, 236, 243, 229, 209, 210, 204, 239, 221, 194, 145}));
}

TEST(ShadowBlurTest, EvenAreasKeepTheirLevel) {
    // Single-precision weights sum to slightly under one; plain truncation
    // turned white into 254 and then 253, tinting the shadow's whole margin.
    for (const int radius : {1, 2, 3, 5, 7, 10, 33, 100}) {
        for (const std::uint8_t level : {255, 254, 128, 12, 1, 0}) {
            TBitmap picture = TBitmap::Filled(40, 30, level);
            GaussianBlur(picture, radius);
            EXPECT_EQ(picture.bytes, TBitmap::Filled(40, 30, level).bytes) << radius << " " << int(level);
        }
    }
}

TEST(ShadowBlurTest, OnlyPlain24BitPicturesAreBlurred) {
    TBitmap wide = TBitmap::Filled(2, 2, 255);
    wide.bitsPerPixel = 32;
    wide.bytes.resize(16);
    try {
        GaussianBlur(wide, 5);
        FAIL() << "a 32-bit picture was blurred";
    } catch (const THostError& e) {
        EXPECT_STREQ(e.what(), "GBlur only works for 24-bit bitmaps");
    }
    EXPECT_THROW(ShadowAlpha(wide, TRgb{}), THostError);

    TBitmap shortBytes = TBitmap::Filled(4, 4, 255);
    shortBytes.bytes.pop_back();
    EXPECT_THROW(GaussianBlur(shortBytes, 5), THostError);

    // Nothing to blur is no failure, and radius 0 leaves the picture alone.
    TBitmap empty = TBitmap::Filled(0, 7, 0);
    EXPECT_NO_THROW(GaussianBlur(empty, 5));
    TBitmap sharp = Grey(3, 1, {0, 255, 0});
    GaussianBlur(sharp, 0);
    EXPECT_EQ(Channel(sharp, 0), (std::vector<std::uint8_t>{0, 255, 0}));
}

TEST(ShadowBlurTest, AlphaFromDarknessAndColourScaledByIt) {
    const struct {
        std::uint8_t blue, green, red;
        std::uint32_t argb;
    } cases[] = {
        // Colour 12, 100, 255 (red, green, blue).
        {0, 0, 0, 0xFF0C64FF},       // black: fully the colour
        {255, 255, 255, 0x00000000}, // white: nothing
        {254, 254, 254, 0x01000001}, // 255 - 254 = 1: 12/255, 100/255 round down to 0
        {31, 20, 10, 0xEB0B5CEB},    // 255 - 61/3 = 235: 12*235/255 = 11, 100*235/255 = 92, 255
        {255, 255, 254, 0x01000001}, // 255 - 764/3 = 1
        {0, 0, 255, 0xAA0842AA},     // 255 - 85 = 170: 12*170/255 = 8, 66, 170
    };
    TBitmap picture = TBitmap::Filled(std::size(cases), 1, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        picture.bytes[i * 3] = cases[i].blue;
        picture.bytes[i * 3 + 1] = cases[i].green;
        picture.bytes[i * 3 + 2] = cases[i].red;
    }
    const std::vector<std::uint32_t> argb = ShadowAlpha(picture, TRgb{.red = 12, .green = 100, .blue = 255});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(argb[i], cases[i].argb) << i;
    }
}

} // namespace
} // namespace tessaloom
