#pragma once
// The drop shadow's values as the configuration gives them: texts turned into
// numbers, each falling back to its default when it is not a decimal integer
// (read as every other number of the configuration is read).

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

// A colour given as a number, red in the low byte ($00BBGGRR): first as
// written (decimal with an optional sign, or hexadecimal after "$" or "0x";
// blanks around it ignored), then as hexadecimal digits without their "$".
// Nothing when neither reads, or when the number lies outside 0 to $00FFFFFF
// (the high byte marks palette and system colours, which have no fixed value).
std::optional<TRgb> ColorFromNumberText(std::string_view text);

} // namespace tessaloom
