/*
 * Checks THTMLEncryption's format: an 8-byte IV prefix followed by ciphertext exactly as long as
 * the plaintext, the key coming from the password as given. The same bytes are decrypted through
 * the string, buffer, stream and file entry points, compared with vectors made outside this code
 * and round-tripped across block boundaries. Errors surface as EncryptionError and their messages
 * are compared verbatim, and the password resource is built by ScramblePassword and recovered by
 * GetPassword.
 */
#include "content/HTMLEncryption.h"

#include "content/ExeResources.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tessaloom {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Takes two hex digits per byte; a trailing odd digit is ignored.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// Returns the message of the EncryptionError the operation throws, or a marker no expected message
// equals; other exception types are not caught and fail the test.
template <typename F>
std::string ErrorOf(F&& operation) {
    try {
        operation();
    } catch (const EncryptionError& e) {
        return e.what();
    }
    return "(no EncryptionError)";
}

// Reference vectors made with the OpenSSL command line, independently of this code:
//   key = $(printf '%s' 'Woven key 42' | openssl dgst -sha256)
//       = 078fec3bb44042b2377ee46972843f2e1141c01732030828d2792fbcac8bc49e
//   IV  = 0123456789abcdef0000000000000000 (the 8-byte prefix and 8 zero bytes)
// 37 bytes: the first 32 with
//   openssl enc -aes-256-cbc -nopad -K $key -iv $IV
// and the last 5 with
//   openssl enc -aes-256-cfb8 -K $key -iv f1d908e3856a2770a6b37a6a6728581f
// (the last whole ciphertext block). 5 bytes: CFB-8 alone, the register being the IV.
const std::string kVectorPassword = "Woven key 42";
// These eight bytes open every vector's hex, ahead of the ciphertext.
const THTMLEncryption::IvPrefix kVectorIv{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

struct Vector {
    std::string plain;
    std::string encryptedHex;
};

// 37 bytes exercise two whole blocks plus a 5-byte tail; "short" stays under one block, so only
// the tail mode applies.
const Vector kVectors[] = {
    {"Packaged pages load from memory: 37 B",
     "0123456789abcdef"
     "af4a91f149bddafad2fe71375e2ce675f1d908e3856a2770a6b37a6a6728581f"
     "6220a9e420"},
    {"short", "0123456789abcdef94904049f2"},
};

TEST(HTMLEncryptionTest, MatchesIndependentReferenceVectors) {
    for (const Vector& v : kVectors) {
        const std::string encrypted = FromHex(v.encryptedHex);
        // A fixed prefix makes the output deterministic, so it can be compared byte for byte.
        EXPECT_EQ(THTMLEncryption::EncryptWithIv(v.plain, kVectorPassword, kVectorIv), encrypted) << v.plain;

        std::istringstream in(encrypted);
        std::ostringstream out;
        THTMLEncryption::DecryptStream(&in, &out, kVectorPassword);
        EXPECT_EQ(out.str(), v.plain);

        // The caller sizes the buffer: the input less the 8-byte prefix, since nothing is padded.
        std::string into(encrypted.size() - 8, '\0');
        THTMLEncryption::DecryptInto(encrypted, into.data(), kVectorPassword);
        EXPECT_EQ(into, v.plain);
    }
}

TEST(HTMLEncryptionTest, RoundTripsAroundBlockBoundaries) {
    // 15 is tail only, 16 one whole block, 17 a block plus one byte, and 32 and 33 the same at two
    // blocks.
    for (std::size_t size : {1u, 15u, 16u, 17u, 32u, 33u, 1000u}) {
        std::string plain;
        for (std::size_t i = 0; i < size; ++i) plain += static_cast<char>(i * 7 + 3);
        const std::string encrypted = THTMLEncryption::Encrypt(plain, "pw");
        // No padding and no tag: the output is the input plus the 8 prefix bytes.
        ASSERT_EQ(encrypted.size(), size + 8);
        // The IV is random: one byte comes out unchanged once in 256 runs.
        if (size >= 4) {
            EXPECT_NE(encrypted.substr(8), plain);
        }
        EXPECT_EQ(THTMLEncryption::Decrypt(encrypted, "pw"), plain) << size << " bytes";
    }
}

TEST(HTMLEncryptionTest, PasswordIsUsedUntrimmed) {
    const std::string plain = "same text, different keys";
    // Both calls share the IV, so any difference comes from the trailing space alone;
    // whitespace-only passwords are rejected, but a password with text keeps its spaces.
    const std::string plainKey = THTMLEncryption::EncryptWithIv(plain, "secret", kVectorIv);
    const std::string blankKey = THTMLEncryption::EncryptWithIv(plain, "secret ", kVectorIv);
    EXPECT_NE(plainKey, blankKey);
    EXPECT_EQ(THTMLEncryption::Decrypt(blankKey, "secret "), plain);
    EXPECT_NE(THTMLEncryption::Decrypt(blankKey, "secret"), plain); // no integrity check: just wrong bytes
}

TEST(HTMLEncryptionTest, RejectsBlankPasswordsAndShortInput) {
    std::istringstream in("x");
    std::ostringstream out;
    // Whitespace-only passwords fail exactly like the empty one.
    for (const std::string blank : {"", "   ", "\t\r\n"}) {
        EXPECT_EQ(ErrorOf([&] { THTMLEncryption::Encrypt("x", blank); }), "Password cannot be empty");
        // Twenty bytes clear the 8-byte minimum, so the input's length is not at issue.
        EXPECT_EQ(ErrorOf([&] { THTMLEncryption::Decrypt(std::string(20, 'x'), blank); }), "Password cannot be empty");
        EXPECT_EQ(ErrorOf([&] { THTMLEncryption::DecryptStream(&in, &out, blank); }), "Password cannot be empty");
    }
    EXPECT_EQ(ErrorOf([&] { THTMLEncryption::EncryptStream(nullptr, &out, "pw"); }), "Input stream is nil");
    EXPECT_EQ(ErrorOf([&] { THTMLEncryption::DecryptStream(&in, nullptr, "pw"); }), "Output stream is nil");
    // Seven bytes cannot hold the prefix; eight hold it with nothing after and decrypt to an empty
    // string.
    EXPECT_EQ(ErrorOf([&] { THTMLEncryption::Decrypt("1234567", "pw"); }),
              "Invalid encrypted file: too small to contain IV");
    EXPECT_EQ(THTMLEncryption::Decrypt("12345678", "pw"), "");
}

TEST(HTMLEncryptionTest, StreamsWorkFromTheirCurrentPosition) {
    const std::string header = "HEADER:";
    const std::string encrypted = THTMLEncryption::Encrypt("only the rest is decrypted", "pw");
    std::istringstream in(header + encrypted);
    // Decryption starts where the stream is positioned, not at its start, and the output is
    // appended after what the stream already holds.
    in.seekg(static_cast<std::streamoff>(header.size()));
    std::ostringstream out;
    out << "kept|";
    THTMLEncryption::DecryptStream(&in, &out, "pw");
    EXPECT_EQ(out.str(), "kept|only the rest is decrypted");

    std::istringstream plainIn("round trip through streams");
    // One stringstream is the encrypted output and then the input; its read position is still at
    // the start, so decryption sees the whole result.
    std::stringstream cipher;
    THTMLEncryption::EncryptStream(&plainIn, &cipher, "pw");
    std::ostringstream back;
    THTMLEncryption::DecryptStream(&cipher, &back, "pw");
    EXPECT_EQ(back.str(), "round trip through streams");
}

TEST(HTMLEncryptionTest, FileFormsRoundTripAndReportMissingFiles) {
    TempDir dir;
    WriteFile(dir / "page.html", "<p>file form</p>");
    THTMLEncryption::EncryptFile(dir / "page.html", dir / "page.html.enc", "pw");
    // The 16-byte page plus the 8-byte prefix.
    EXPECT_EQ(ReadFile(dir / "page.html.enc").size(), 16u + 8u);
    THTMLEncryption::DecryptFile(dir / "page.html.enc", dir / "back.html", "pw");
    EXPECT_EQ(ReadFile(dir / "back.html"), "<p>file form</p>");

    const auto missing = dir / "missing.html";
    // Each message carries the missing path, and the two forms name the file differently.
    EXPECT_EQ(ErrorOf([&] { THTMLEncryption::EncryptFile(missing, dir / "out", "pw"); }),
              "Source file does not exist: " + missing.string());
    EXPECT_EQ(ErrorOf([&] { THTMLEncryption::DecryptFile(missing, dir / "out", "pw"); }),
              "Encrypted file does not exist: " + missing.string());
}

TEST(HTMLEncryptionTest, PasswordResourceRoundTrip) {
    // The packaging tool writes UTF-16LE code units, byte i XOR 0xA7 XOR i.
    EXPECT_EQ(THTMLEncryption::ScramblePassword("ab"), "\xC6\xA6\xC7\xA4");

    // A non-ASCII UTF-8 password checks that the UTF-16 form round-trips beyond plain ASCII.
    for (const std::string password : {"pw", "p\xC3\xA4sswort \xF0\x9F\x94\x91 2"}) {
        // GetPassword finds the password by this resource type and name.
        const ResourceList resources({{"RCDATA", "WEBVIEW2LOADER_VER", THTMLEncryption::ScramblePassword(password)}});
        EXPECT_EQ(THTMLEncryption::GetPassword(resources), password);
    }

    // No resource and an empty resource give distinct messages.
    EXPECT_EQ(ErrorOf([] { THTMLEncryption::GetPassword(ResourceList{}); }), "Encryption resource not found");
    EXPECT_EQ(ErrorOf([] {
                  THTMLEncryption::GetPassword(ResourceList({{"RCDATA", "WEBVIEW2LOADER_VER", ""}}));
              }),
              "Encryption resource is empty");
}

} // namespace
} // namespace tessaloom
