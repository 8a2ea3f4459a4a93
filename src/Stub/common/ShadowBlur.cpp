#include "common/ShadowBlur.h"

#include "common/HostError.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tessaloom {
namespace {

constexpr int kChannels = 3;

// The weights are single precision and their sum is 1 only to within their
// rounding, so an even area of 255 sums to 254.99997 and truncation would
// darken it by a level in each pass: the whole white margin of the shadow
// would become faintly tinted. Sums this close below a whole level count as
// that level; no genuine weighted sum of whole levels comes this close.
constexpr float kRoundingSlack = 1.0f / 1024.0f;

std::uint8_t ToLevel(float sum) {
    const int level = static_cast<int>(sum + kRoundingSlack);
    return static_cast<std::uint8_t>(std::clamp(level, 0, 255));
}

void Require24Bit(const TBitmap& bitmap) {
    if (bitmap.bitsPerPixel != 24) throw THostError("GBlur only works for 24-bit bitmaps");
    if (bitmap.width < 0 || bitmap.height < 0 ||
        bitmap.bytes.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * kChannels) {
        throw THostError("The bitmap's bytes do not match its size");
    }
}

// One row: the row is first copied with k edge pixels repeated at either end,
// so that the weighted sums need no bounds checks, then summed a weight at a
// time over the whole row (each pixel's sum still runs from -k to k, and the
// loop over the row vectorises), and the scratch sums copied back.
void BlurRows(TBitmap& bitmap, const std::vector<float>& kernel) {
    const int k = static_cast<int>(kernel.size() / 2);
    const int width = bitmap.width;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * kChannels;
    std::vector<float> padded(static_cast<std::size_t>(width + 2 * k) * kChannels);
    std::vector<float> sums(rowBytes);
    for (int y = 0; y < bitmap.height; ++y) {
        std::uint8_t* row = bitmap.bytes.data() + static_cast<std::size_t>(y) * rowBytes;
        for (int x = -k; x < width + k; ++x) {
            const std::uint8_t* source = row + static_cast<std::size_t>(std::clamp(x, 0, width - 1)) * kChannels;
            float* target = padded.data() + static_cast<std::size_t>(x + k) * kChannels;
            for (int c = 0; c < kChannels; ++c) target[c] = source[c];
        }
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (std::size_t j = 0; j < kernel.size(); ++j) {
            const float weight = kernel[j];
            const float* window = padded.data() + j * kChannels;
            for (std::size_t i = 0; i < rowBytes; ++i) sums[i] += weight * window[i];
        }
        for (std::size_t i = 0; i < rowBytes; ++i) row[i] = ToLevel(sums[i]);
    }
}

// All columns at once, an output row at a time, which reads memory in order;
// each column still only sees its own input, so this equals blurring the
// columns one by one.
void BlurColumns(TBitmap& bitmap, const std::vector<float>& kernel) {
    const int k = static_cast<int>(kernel.size() / 2);
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * kChannels;
    std::vector<std::uint8_t> result(bitmap.bytes.size());
    std::vector<float> sums(rowBytes);
    for (int y = 0; y < bitmap.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int j = -k; j <= k; ++j) {
            const float weight = kernel[static_cast<std::size_t>(j + k)];
            const std::uint8_t* source =
                bitmap.bytes.data() + static_cast<std::size_t>(std::clamp(y + j, 0, bitmap.height - 1)) * rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) sums[i] += weight * source[i];
        }
        std::uint8_t* target = result.data() + static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i) target[i] = ToLevel(sums[i]);
    }
    bitmap.bytes = std::move(result);
}

} // namespace

TBitmap TBitmap::Filled(int width, int height, std::uint8_t level) {
    TBitmap bitmap;
    bitmap.width = std::max(width, 0);
    bitmap.height = std::max(height, 0);
    bitmap.bytes.assign(static_cast<std::size_t>(bitmap.width) * bitmap.height * kChannels, level);
    return bitmap;
}

TGaussianWeights GaussianWeights(int radius) {
    if (radius < 1) throw THostError("The blur radius must be at least 1");
    TGaussianWeights weights{};
    float sum = 0;
    for (int j = -kMaxBlurHalfWidth; j <= kMaxBlurHalfWidth; ++j) {
        const double t = static_cast<double>(j) / radius;
        weights[j + kMaxBlurHalfWidth] = static_cast<float>(std::exp(-t * t / 2));
    }
    for (const float w : weights) sum += w;
    for (float& w : weights) w /= sum;
    return weights;
}

int BlurHalfWidth(const TGaussianWeights& weights) {
    int k = kMaxBlurHalfWidth;
    float outside = 0;
    while (outside < 1.0 / 510 && k > 1) {
        outside += 2 * weights[k + kMaxBlurHalfWidth];
        --k;
    }
    return k;
}

std::vector<float> BlurKernel(int radius) {
    const TGaussianWeights weights = GaussianWeights(radius);
    const int k = BlurHalfWidth(weights);
    std::vector<float> kernel(weights.begin() + (kMaxBlurHalfWidth - k), weights.begin() + (kMaxBlurHalfWidth + k + 1));
    float sum = 0;
    for (const float w : kernel) sum += w;
    for (float& w : kernel) w /= sum;
    return kernel;
}

void GaussianBlur(TBitmap& bitmap, int radius) {
    Require24Bit(bitmap);
    if (radius < 1 || bitmap.width == 0 || bitmap.height == 0) return;
    const std::vector<float> kernel = BlurKernel(radius);
    BlurRows(bitmap, kernel);
    BlurColumns(bitmap, kernel);
}

void ShadowAlpha(const TBitmap& bitmap, TRgb colour, std::span<std::uint32_t> out) {
    Require24Bit(bitmap);
    const std::size_t pixels = static_cast<std::size_t>(bitmap.width) * bitmap.height;
    if (out.size() != pixels) throw THostError("The alpha picture's size does not match the bitmap");
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = bitmap.bytes.data() + i * kChannels;
        const unsigned blue = p[0], green = p[1], red = p[2];
        unsigned alpha;
        if (red == 0 && green == 0 && blue == 0) {
            alpha = 255;
        } else if (red == 255 && green == 255 && blue == 255) {
            alpha = 0;
        } else {
            alpha = 255 - (red + green + blue) / 3;
        }
        out[i] = alpha << 24 | (colour.red * alpha / 255) << 16 | (colour.green * alpha / 255) << 8 |
                 (colour.blue * alpha / 255);
    }
}

std::vector<std::uint32_t> ShadowAlpha(const TBitmap& bitmap, TRgb colour) {
    Require24Bit(bitmap);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    ShadowAlpha(bitmap, colour, out);
    return out;
}

} // namespace tessaloom
