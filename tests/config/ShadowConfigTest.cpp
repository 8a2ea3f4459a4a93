// The shadow fields of the configuration: numbers as the configuration writes
// them, defaults for what does not read, and colours given as numbers.

#include "config/ProjectManager.h"
#include "config/ShadowConfig.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessaloom {
namespace {

TEST(ShadowConfigTest, IntegersInTheConfigurationsNotations) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"200", 200},
        {" -7 ", -7},
        {"+3", 3},
        {"$1F", 31},
        {"0x1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"10.5", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
        {"$-1", std::nullopt},
        {"ten", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseConfigInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ShadowConfigTest, ColoursAsNumbersWithRedInTheLowByte) {
    const struct {
        const char* text;
        std::optional<TRgb> colour;
    } cases[] = {
        {"$000C0C0C", TRgb{12, 12, 12}},
        {"$00FF8000", TRgb{.red = 0x00, .green = 0x80, .blue = 0xFF}},
        {"255", TRgb{.red = 255, .green = 0, .blue = 0}},
        // Not a decimal number: read again as hexadecimal digits.
        {"0000FF", TRgb{.red = 255, .green = 0, .blue = 0}},
        {"ff0000", TRgb{.red = 0, .green = 0, .blue = 255}},
        // Palette and system colours, negative numbers, words: none.
        {"$FF000000", std::nullopt},
        {"$8000000F", std::nullopt},
        {"-1", std::nullopt},
        {"1000000000", std::nullopt},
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
    item.FShadowAlpha = "x";
    item.FShadowOffsetX = "-4";
    item.FShadowOffsetY = "";
    item.FShadowBlur = "$8";
    const TShadowConfig config = ShadowConfigOf(item);
    EXPECT_TRUE(config.use);
    EXPECT_EQ(config.colorText, "clRed");
    EXPECT_EQ(config.opacity, 200);
    EXPECT_EQ(config.offsetX, -4);
    EXPECT_EQ(config.offsetY, 10);
    EXPECT_EQ(config.blur, 8);
}

} // namespace
} // namespace tessaloom
