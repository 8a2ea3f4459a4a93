/*
 * Tests ZipReader on archives built in memory by BuildZipArchive, some of them then damaged.
 * Little-endian helpers find the end record and the central directory and patch their fields.
 * ReadAll opens an archive and reads every entry, so damage in any entry surfaces as a ZipError.
 * The cases cover stored and deflated entries, trailing bytes, input that is no archive, named
 * damages with their messages, and every cut and single-byte change of one archive.
 */
#include "content/ZipReader.h"

#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tessaloom {
namespace {

using pack::BuildZipArchive;

// Builds the value from the highest byte down: bytes 01 02 03 04 give 0x04030201. The caller keeps
// at + 3 inside d.
std::uint32_t Get32(const std::string& d, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return v;
}

// Low byte first: bytes 34 12 give 0x1234.
std::uint16_t Get16(const std::string& d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

// Writes v low byte first into four bytes that already exist in d.
void Put32(std::string& d, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put16(std::string& d, std::size_t at, std::uint16_t v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8);
}

// The last end-record signature in the data; npos when there is none.
std::size_t EndRecord(const std::string& zip) { return zip.rfind(std::string("PK\x05\x06", 4)); }
// Offset 16 of the end record holds where the central directory starts, counted from the first
// byte of the input.
std::size_t FirstCentralHeader(const std::string& zip) { return Get32(zip, EndRecord(zip) + 16); }
// The first local header sits at byte 0: 30 fixed bytes, then the name (its length at 26) and the
// extra field (its length at 28), then the data.
std::size_t FirstEntryData(const std::string& zip) { return 30 + Get16(zip, 26) + Get16(zip, 28); }

// Opens the archive and reads every entry; the first entry's bytes are returned.
std::string ReadAll(const std::string& zip) {
    // Construction checks the archive, so bad input throws before any entry is read.
    const ZipReader reader(Bytes::Copy(zip));
    std::string first;
    for (const ZipEntry& entry : reader.Entries()) {
        const Bytes bytes = reader.Read(entry);
        // Read runs each entry's checks even when its bytes are not kept; the first entry with
        // bytes is the one returned.
        if (first.empty()) first = std::string(bytes.view());
    }
    return first;
}

// 200 similar lines, several kilobytes that deflate shrinks well.
std::string Compressible() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of a page that compresses well\n";
    return text;
}

TEST(ZipReaderTest, ReadsStoredAndDeflatedEntries) {
    const std::string big = Compressible();
    // The "dir/" entry has no data; it still counts among the entries.
    const std::string zip = BuildZipArchive({{"dir/", "", false},
                                             {"dir/stored.bin", std::string("\0\x01\x02 stored", 10), false},
                                             {"deflated.txt", big, true},
                                             {"empty.txt", "", true}});
    const ZipReader reader(Bytes::Copy(zip));
    ASSERT_EQ(reader.Entries().size(), 4u);
    EXPECT_EQ(reader.Entries()[0].name, "dir/");
    EXPECT_EQ(reader.Entries()[1].name, "dir/stored.bin");
    EXPECT_EQ(reader.Read(reader.Entries()[1]).view(), std::string_view("\0\x01\x02 stored", 10));
    // For a stored entry the raw bytes equal the entry's content.
    EXPECT_EQ(reader.RawData(reader.Entries()[1]), std::string_view("\0\x01\x02 stored", 10));
    // Method 8 is deflate.
    EXPECT_EQ(reader.Entries()[2].method, 8);
    EXPECT_LT(reader.Entries()[2].compressedSize, big.size());
    EXPECT_EQ(reader.Read(reader.Entries()[2]).view(), big);
    EXPECT_TRUE(reader.Read(reader.Entries()[3]).empty());
}

TEST(ZipReaderTest, OffsetsCountFromTheFirstByteAndTrailingDataIsAllowed) {
    const std::string zip = BuildZipArchive({{"a.txt", "alpha", true}, {"b.txt", "beta", false}});
    // Offsets count from the first byte of the input, so bytes after the end record must not move
    // them; trailers of up to 65,000 bytes are tried.
    for (std::size_t trailing : {0u, 15840u, 65000u}) {
        std::string withTrailer = zip + std::string(trailing, '\x5A');
        EXPECT_EQ(ReadAll(withTrailer), "alpha") << trailing << " trailing bytes";
    }
}

TEST(ZipReaderTest, RejectsInputThatIsNoArchive) {
    // Empty input, a bare signature, 21 zero bytes (one fewer than the smallest end record), text
    // with no signature, and a local header with nothing after it.
    for (const std::string& input : {std::string(), std::string("PK"), std::string(21, '\0'), std::string(5000, 'x'),
                                     std::string("PK\x03\x04 a local header and nothing else")}) {
        EXPECT_THROW(ZipReader{Bytes::Copy(input)}, ZipError) << input.size() << " bytes";
    }
}

struct Damage {
    const char* label;
    bool stored; // damages the stored archive, else the deflated one
    std::function<void(std::string&)> apply;
    const char* messagePart; // expected within the ZipError's message
};

TEST(ZipReaderTest, DamagedArchivesRaiseZipError) {
    const std::string deflated = BuildZipArchive({{"page.txt", Compressible(), true}});
    const std::string stored = BuildZipArchive({{"page.txt", "stored bytes of a page", false}});
    // Field offsets inside the (only) central directory record.
    const auto field = [](const std::string& z, std::size_t offset) { return FirstCentralHeader(z) + offset; };
    constexpr std::size_t kFlags = 8, kMethod = 10, kCompressedSize = 20, kSize = 24, kLocalOffset = 42;

    const Damage damages[] = {
        {"archive cut before its end record", false, [](std::string& z) { z.resize(z.size() - 10); },
         "Not a ZIP archive"},
        {"central directory outside the archive", false,
         [](std::string& z) { Put32(z, EndRecord(z) + 16, 0x7FFFFFF0); }, "central directory lies outside"},
        {"more entries declared than recorded", false,
         [](std::string& z) {
             // Both entry counts say 2 while the directory holds one record, so reading the second
             // record runs into the end record.
             Put16(z, EndRecord(z) + 8, 2);
             Put16(z, EndRecord(z) + 10, 2);
         },
         "damaged"},
        {"bad CRC in stored data", true, [](std::string& z) { z[FirstEntryData(z) + 3] ^= 0x20; }, "bad CRC"},
        {"deflate data cut short", false,
         [&](std::string& z) { Put32(z, field(z, kCompressedSize), Get32(z, field(z, kCompressedSize)) / 2); },
         "truncated"},
        {"declared size far beyond the deflate data", false,
         [&](std::string& z) { Put32(z, field(z, kSize), 0x7FFFFFF0); }, "impossible size"},
        {"declared sizes far beyond the stored data", true,
         [&](std::string& z) {
             Put32(z, field(z, kCompressedSize), 0x7FFFFFF0);
             Put32(z, field(z, kSize), 0x7FFFFFF0);
         },
         "outside the archive"},
        {"declared size a little too large", false,
         [&](std::string& z) { Put32(z, field(z, kSize), Get32(z, field(z, kSize)) + 100); },
         "shorter than its declared size"},
        {"declared size a little too small", false,
         [&](std::string& z) { Put32(z, field(z, kSize), Get32(z, field(z, kSize)) - 100); },
         "more data than its declared size"},
        {"local header offset beyond the data", false,
         [&](std::string& z) { Put32(z, field(z, kLocalOffset), 0x7FFFFFF0); }, "outside the archive"},
        {"unsupported method", false, [&](std::string& z) { Put16(z, field(z, kMethod), 12); },
         "unsupported compression method (12)"},
        {"password-protected entry", false, [&](std::string& z) { Put16(z, field(z, kFlags), 1); },
         "password-protected"},
        {"ZIP64 size marker", false, [&](std::string& z) { Put32(z, field(z, kSize), 0xFFFFFFFF); }, "ZIP64"},
    };
    for (const Damage& d : damages) {
        // Each damage starts from a fresh copy of the intact archive.
        std::string zip = d.stored ? stored : deflated;
        d.apply(zip);
        try {
            ReadAll(zip);
            // Reached only when ReadAll threw nothing.
            ADD_FAILURE() << d.label << ": no ZipError";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find(d.messagePart), std::string::npos) << d.label << ": " << e.what();
        }
    }
}

// For an archive of N bytes, N cuts and 3N byte changes are read; a ZipError is accepted, and any
// other std::exception fails the test with its message.
TEST(ZipReaderTest, EveryTruncationOrFlippedByteIsReadOrRejectedCleanly) {
    // Each damaged copy either reads or gives ZipError; anything else (another
    // exception, a crash, a sanitizer report) is a fault.
    const std::string zip = BuildZipArchive({{"a.html", "<p>" + std::string(300, 'a') + "</p>", true},
                                             {"b.bin", std::string("\x89PNG\r\n\x1A\n", 8), false}});
    const auto check = [](const std::string& damaged, const std::string& label) {
        try {
            ReadAll(damaged);
        } catch (const ZipError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << label << ": " << e.what();
        }
    };
    for (std::size_t size = 0; size < zip.size(); ++size) check(zip.substr(0, size), "cut to " + std::to_string(size));
    for (std::size_t at = 0; at < zip.size(); ++at) {
        for (const unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string damaged = zip;
            // The three masks flip the lowest bit, the highest bit and all eight bits of one byte.
            damaged[at] = static_cast<char>(damaged[at] ^ mask);
            check(damaged, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
        }
    }
}

} // namespace
} // namespace tessaloom
