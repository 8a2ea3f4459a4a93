/*
 * Turns the configuration's shadow texts into numbers and reads colours written as numbers.
 * ShadowConfigOf copies each shadow field and keeps the struct's default wherever ParseInteger
 * yields nothing. ColorFromNumberText passes text through ParseColorNumber, which gives a signed
 * 32-bit value. It then passes that value through ColorFromNumber, which accepts only 0 to
 * $00FFFFFF and splits it into bytes.
 */
#include "config/ShadowConfig.h"

#include "common/Text.h"
#include "config/ProjectManager.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace tessaloom {
namespace {

int IntegerOr(const std::string& text, int fallback) { return ParseInteger(text).value_or(fallback); }

// A 32-bit number as colour values are written: decimal, or hexadecimal up to
// $FFFFFFFF (wrapping to negative, as such values are stored).
std::optional<int> ParseColorNumber(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a second sign; the digits must be all that is left.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // Hexadecimal of up to eight digits is reread as a signed 32-bit pattern: $80000000 gives
    // -2147483648 and $FFFFFFFF gives -1, which ColorFromNumber then refuses as negative.
    if (base == 16 && magnitude <= 0xFFFFFFFF)
        magnitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Anything larger, such as decimal 4294967295 or $1FFFFFFFF, does not fit an int and yields
    // nothing.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<TRgb> ColorFromNumber(std::optional<int> number) {
    if (!number || *number < 0 || *number > 0xFFFFFF) return std::nullopt;
    const auto value = static_cast<std::uint32_t>(*number);
    // Red sits in the low byte: $0000FF is pure red and $FF0000 is pure blue.
    return TRgb{.red = static_cast<std::uint8_t>(value & 0xFF),
                .green = static_cast<std::uint8_t>(value >> 8 & 0xFF),
                .blue = static_cast<std::uint8_t>(value >> 16 & 0xFF)};
}

} // namespace

TShadowConfig ShadowConfigOf(const TProjectItem& item) {
    TShadowConfig config;
    config.use = SameText(Trim(item.FUseShadow), "True");
    config.colorText = item.FShadowColor;
    config.opacity = IntegerOr(item.FShadowAlpha, config.opacity);
    config.offsetX = IntegerOr(item.FShadowOffsetX, config.offsetX);
    config.offsetY = IntegerOr(item.FShadowOffsetY, config.offsetY);
    config.blur = IntegerOr(item.FShadowBlur, config.blur);
    return config;
}

std::optional<TRgb> ColorFromNumberText(std::string_view text) {
    if (auto colour = ColorFromNumber(ParseColorNumber(text))) return colour;
    const std::string_view digits = Trim(text);
    // The retry with "$" happens only when the first read failed: "FF8000" is no decimal, so
    // "$FF8000" is read, giving red 0, green $80 and blue $FF; text already starting with "$" has
    // nothing left to retry.
    if (digits.empty() || digits.front() == '$') return std::nullopt;
    return ColorFromNumber(ParseColorNumber("$" + std::string(digits)));
}

} // namespace tessaloom
