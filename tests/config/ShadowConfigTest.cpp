// The shadow fields of the configuration: defaults for numbers that do not
// read, and colours given as numbers.

#include "config/ProjectManager.h"
#include "config/ShadowConfig.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessaloom {
namespace {

TEST(ShadowConfigTest, ColoursAsNumbersWithRedInTheLowByte) {
    const struct {
        const char* text;
        std::optional<TRgb> colour;
    } cases[] = {
        {"$000C0C0C", TRgb{12, 12, 12}},
        {"$00FF8000", TRgb{.red = 0x00, .green = 0x80, .blue = 0xFF}},
        {" 255 ", TRgb{.red = 255, .green = 0, .blue = 0}},
        {"+3", TRgb{.red = 3, .green = 0, .blue = 0}},
        {"0x1f00", TRgb{.red = 0, .green = 31, .blue = 0}},
        // Not a decimal number: read again as hexadecimal digits.
        {"0000FF", TRgb{.red = 255, .green = 0, .blue = 0}},
        {"ff0000", TRgb{.red = 0, .green = 0, .blue = 255}},
        // Palette and system colours, negative numbers, words: none.
        {"$FF000000", std::nullopt},
        {"$8000000F", std::nullopt},
        {"-1", std::nullopt},
        {"-$10", std::nullopt},
        {"$-1", std::nullopt},
        {"--1", std::nullopt},
        {"1000000000", std::nullopt},
        {"$100000000", std::nullopt},
        {"10.5", std::nullopt},
        {"$", std::nullopt},
        {"grey", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorFromNumberText(c.text), c.colour) << '"' << c.text << '"';
}

TEST(ShadowConfigTest, FieldsFallBackToTheirDefaultsOneByOne) {
    TProjectItem item("p", "1.0", "{guid}");
    EXPECT_FALSE(ShadowConfigOf(item).use);

    item.FUseShadow = "true";
    item.FShadowColor = "clRed";
    item.FShadowAlpha = "10.5";
    item.FShadowOffsetX = " -4 ";
    item.FShadowOffsetY = "";
    item.FShadowBlur = "eight";
    const TShadowConfig config = ShadowConfigOf(item);
    EXPECT_TRUE(config.use);
    EXPECT_EQ(config.colorText, "clRed");
    EXPECT_EQ(config.opacity, 200);
    EXPECT_EQ(config.offsetX, -4);
    EXPECT_EQ(config.offsetY, 10);
    EXPECT_EQ(config.blur, 5);
}

} // namespace
} // namespace tessaloom
