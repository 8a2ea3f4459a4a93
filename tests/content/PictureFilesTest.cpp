/*
 * Checks the picture helpers on bytes and names built by the test fixtures. PngPictureSize gives a
 * size only when the header passes every check. PictureSizeAllowed limits each side and the pixel
 * total. StoredPictureName joins a prefix to the last component of a configured path.
 */
#include "content/PictureFiles.h"

#include "support/PictureFixtures.h"

#include <gtest/gtest.h>

namespace tessaloom {
namespace {

TEST(PictureFilesTest, PngSizeIsReadFromAWellFormedHeaderOnly) {
    EXPECT_EQ(PngPictureSize(test::SolidPng(3, 2, {1, 2, 3})), (TPictureSize{3, 2}));
    EXPECT_EQ(PngPictureSize(test::PngDeclaring(70000, 1)), (TPictureSize{70000, 1}));

    std::string badCrc = test::PngDeclaring(10, 10);
    // Byte 29 is the first checksum byte of the header chunk (8 signature bytes, 4 length, 4 type,
    // 13 data), so only the checksum test can refuse this copy.
    badCrc[29] ^= 1;
    std::string zeroWide = test::PngDeclaring(0, 10);
    // The 32-byte prefix ends inside that checksum. The last input is the bare 8-byte signature
    // with no header chunk after it.
    for (const std::string& notPng : {std::string(), test::PngDeclaring(10, 10).substr(0, 32), badCrc, zeroWide,
                                      test::TwoFrameGif(), std::string("\x89PNG\r\n\x1A\n", 8)})
        EXPECT_EQ(PngPictureSize(notPng), std::nullopt);
}

TEST(PictureFilesTest, SizeLimitIsPerSideAndInAll) {
    // 16384 x 4096 and 8192 x 8192 are both exactly 67,108,864 pixels, right on the limit; one
    // more row gives 67,125,248 and is refused.
    EXPECT_TRUE(PictureSizeAllowed({16384, 4096}));
    EXPECT_TRUE(PictureSizeAllowed({8192, 8192}));
    EXPECT_FALSE(PictureSizeAllowed({16385, 1}));
    EXPECT_FALSE(PictureSizeAllowed({1, 16385}));
    EXPECT_FALSE(PictureSizeAllowed({16384, 4097})); // over 8192 x 8192 in all
    EXPECT_EQ(PictureTooLargeText({20000, 3}), "Picture too large: 20000 x 3 pixels");
}

TEST(PictureFilesTest, StoredNameIsThePrefixAndTheFileNamePart) {
    const struct {
        const char* configured;
        const char* stored;
    } cases[] = {
        {"back.png", "appback-back.png"},   {"C:\\Users\\me\\Pictures\\back.gif", "appback-back.gif"},
        {"C:back.png", "appback-back.png"}, {"images/back.png", "appback-back.png"},
        {"images\\", "appback-"},
    };
    // A backslash, a forward slash or a drive colon all end the directory part; "images\\" has an
    // empty file part and leaves only the prefix.
    for (const auto& c : cases) EXPECT_EQ(StoredPictureName("appback-", c.configured), c.stored) << c.configured;
}

} // namespace
} // namespace tessaloom
