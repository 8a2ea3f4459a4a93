/*
 * Tests ExtractAppendedZipToStream, which finds where a PE or ELF image ends and returns the bytes
 * after it as an in-memory stream. Images come from BuildPeImage, optionally shaped by a PeLayout
 * of section offsets, sizes and optional-header size. Each check compares the extracted bytes with
 * the appended archive and the log lines, which all carry the function's name as prefix. Headers
 * that end early or point outside the file throw ExeFileError, while a missing file, a bad
 * signature or an empty overlay return false.
 */
#include "content/OverlayJar.h"

#include "common/DebugOutput.h"
#include "content/ExeImage.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::BuildPeImage;
using test::PeLayout;
using test::TempDir;
using test::WriteFile;

const std::string kPrefix = "ExtractAppendedZipToStream: ";

// Adds the prefix every extraction line carries, so expected logs can be written without it.
std::vector<std::string> Prefixed(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(kPrefix + line);
    return out;
}

class OverlayJarTest : public testing::Test {
protected:
    // Writes the bytes to a file and extracts from it, capturing the debug lines.
    bool Extract(const std::string& bytes, const std::string& name = "app.exe") {
        // Each call overwrites FPath and clears the sink, so the lines checked belong to this
        // extraction alone; FStream is not reset here.
        FPath = FDir / name;
        WriteFile(FPath, bytes);
        FLines.Clear();
        return ExtractAppendedZipToStream(FPath, FStream);
    }

    TempDir FDir;
    std::filesystem::path FPath;
    ScopedDebugSink FLines;
    std::optional<Bytes> FStream;
    // A one-entry archive, built per fixture, used as the overlay in every test.
    const std::string FZip = pack::BuildZipArchive({{"index.html", "<html></html>", true}});
};

TEST_F(OverlayJarTest, ExtractsTheZipAppendedToAPeImage) {
    const std::string image = BuildPeImage(); // sections end at 0x500
    // The log reports the 224-byte optional header, two sections and the 0x500 end as 1280, then
    // the overlay size and its first four bytes in hex.
    ASSERT_TRUE(Extract(image + FZip));
    ASSERT_TRUE(FStream.has_value());
    EXPECT_EQ(FStream->view(), FZip);
    EXPECT_EQ(FLines.Lines(),
              Prefixed({"Checking file: " + FPath.string(), "File size: " + std::to_string(image.size() + FZip.size()),
                        "FileHeader.SizeOfOptionalHeader: 224", "Number of sections: 2", "Last section ends at: 1280",
                        "Overlay size: " + std::to_string(FZip.size()), "First 4 bytes of overlay: 50 4B 03 04",
                        "Successfully extracted overlay to memory stream"}));
}

TEST_F(OverlayJarTest, ImageEndIsTheFurthestSectionEndWhateverTheTableOrder) {
    // The furthest section comes first, a smaller optional header moves the table.
    PeLayout layout;
    // Ends are 0x680, 0x300 and 0x300, so the first section gives 1664; the zero-size section ends
    // at its own offset.
    layout.sections = {{0x600, 0x80}, {0x200, 0x100}, {0x300, 0x0}};
    layout.optionalHeaderSize = 0x60;
    ASSERT_TRUE(Extract(BuildPeImage(layout) + FZip));
    EXPECT_EQ(FStream->view(), FZip);
    EXPECT_TRUE(FLines.Contains(kPrefix + "FileHeader.SizeOfOptionalHeader: 96"));
    EXPECT_TRUE(FLines.Contains(kPrefix + "Number of sections: 3"));
    EXPECT_TRUE(FLines.Contains(kPrefix + "Last section ends at: 1664"));
}

TEST_F(OverlayJarTest, SectionEndsWrapTo32Bits) {
    // 0xFFFFF000 + 0x1800 wraps to 0x800, beyond the other section's 0x400:
    // the overlay starts at 0x800, not at 0x400 and not past the end of the file.
    PeLayout layout;
    layout.sections = {{0x200, 0x200}, {0xFFFFF000, 0x1800}};
    const std::string image = BuildPeImage(layout);
    // The image is exactly 0x800 bytes, so the zip begins where the wrapped end points.
    ASSERT_EQ(image.size(), 0x800u);
    ASSERT_TRUE(Extract(image + FZip));
    EXPECT_EQ(FStream->view(), FZip);
    EXPECT_TRUE(FLines.Contains(kPrefix + "Last section ends at: 2048"));
}

TEST_F(OverlayJarTest, ReportsFilesWithoutOverlay) {
    // A missing file returns false after two lines, without throwing.
    EXPECT_FALSE(ExtractAppendedZipToStream(FDir / "missing.exe", FStream));
    EXPECT_EQ(FLines.Lines(), Prefixed({"Checking file: " + (FDir / "missing.exe").string(), "File does not exist"}));

    // A bare zip fails at the DOS signature check.
    EXPECT_FALSE(Extract(FZip, "plain.zip"));
    EXPECT_TRUE(FLines.Contains(kPrefix + "Invalid DOS signature"));

    std::string noPe = BuildPeImage() + FZip;
    // Breaking the signature's first byte is reported and returns false rather than throwing.
    noPe[test::kPeSignatureOffset] = 'X';
    EXPECT_FALSE(Extract(noPe));
    EXPECT_TRUE(FLines.Contains(kPrefix + "Invalid PE signature"));

    // An image with nothing after its last section returns false and produces no stream.
    EXPECT_FALSE(Extract(BuildPeImage()));
    EXPECT_FALSE(FStream.has_value());
    EXPECT_TRUE(test::ContainsInOrder(
        FLines.Lines(), Prefixed({"Last section ends at: 1280", "Overlay size: 0", "No overlay data found"})));
}

TEST_F(OverlayJarTest, FileEndingInsideTheHeadersRaisesExeFileError) {
    const std::string image = BuildPeImage();
    const std::size_t table = test::PeSectionTableOffset();
    // Setting the top byte of the little-endian 32-bit field to 0x80 makes it negative when read
    // as signed.
    std::string negativeLfanew = image;
    negativeLfanew[test::kPeLfanewField + 3] = '\x80';
    std::string farLfanew = image;
    farLfanew[test::kPeLfanewField + 2] = '\x01'; // 0x10040: beyond the file

    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"shorter than the DOS header", image.substr(0, 40)},
        {"ends inside the PE signature", image.substr(0, test::kPeSignatureOffset + 2)},
        {"ends inside the file header", image.substr(0, test::kPeSignatureOffset + 12)},
        {"ends inside the section table", image.substr(0, table + 50)},
        {"negative e_lfanew", negativeLfanew},
        {"e_lfanew beyond the file", farLfanew},
    };
    // Each truncation or bad offset throws ExeFileError rather than returning false, unlike the
    // signature checks.
    for (const auto& c : cases) EXPECT_THROW(Extract(c.bytes), ExeFileError) << c.label;
}

TEST_F(OverlayJarTest, ElfHostProgramWithAndWithoutAppendedZip) {
    // The host program is an ELF file, so this goes through the non-PE path.
    const std::string host = test::ReadFile(TESSALOOM_HOST_PROGRAM);
    ASSERT_TRUE(HasElfMagic(host));

    EXPECT_FALSE(Extract(host, "host"));
    EXPECT_FALSE(FStream.has_value());
    EXPECT_TRUE(FLines.Contains(kPrefix + "No overlay data found"));

    ASSERT_TRUE(Extract(host + FZip, "packaged"));
    EXPECT_EQ(FStream->view(), FZip);
    // For the ELF host the computed image end equals the host's full size, so every appended byte
    // belongs to the overlay.
    EXPECT_TRUE(FLines.Contains(kPrefix + "Last section ends at: " + std::to_string(host.size())));
}

} // namespace
} // namespace tessaloom
