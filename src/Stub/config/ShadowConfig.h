#pragma once
// The drop shadow's values as the configuration gives them: texts turned into
// numbers, each falling back to its default when it is not one.

#include "common/ShadowBlur.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaloom {

struct TProjectItem;

struct TShadowConfig {
    bool use = false;
    // Still text: colour names are the window toolkit's to read
    // (ShadowColorFromText in shell/ShadowBox.h).
    std::string colorText;
    int opacity = 200;
    int offsetX = 10;
    int offsetY = 10;
    int blur = 5;
};

TShadowConfig ShadowConfigOf(const TProjectItem& item);

// A whole number as the configuration writes them: decimal with an optional
// sign, or hexadecimal after "$" or "0x"; surrounding blanks ignored. Nothing
// when it is not one or does not fit 32 bits.
std::optional<int> ParseConfigInteger(std::string_view text);

// A colour given as a number, red in the low byte ($00BBGGRR), first as
// written, then as hexadecimal digits without their "$". Nothing when neither
// reads, or when the number lies outside 0 to $00FFFFFF (the high byte marks
// palette and system colours, which have no fixed value).
std::optional<TRgb> ColorFromNumberText(std::string_view text);

} // namespace tessaloom
