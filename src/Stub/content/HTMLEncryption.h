#pragma once
// The one symmetric format of the host's packaged data: an 8-byte IV prefix
// followed by ciphertext exactly as long as the plaintext. AES-256 keyed with
// SHA-256 of the password; CBC over whole blocks, CFB-8 over the tail.
// No padding and no integrity check: a wrong password gives wrong bytes.

#include "common/HostError.h"

#include <array>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaloom {

class IResourceSource;

class EncryptionError : public THostError {
public:
    using THostError::THostError;
};

class THTMLEncryption {
public:
    using IvPrefix = std::array<unsigned char, 8>;

    // Scramble constant of the configuration password store; the packaging
    // tool scrambles with the same value.
    static constexpr unsigned char kPasswordScramble = 0xA7;

    // The configuration password from the resource "WEBVIEW2LOADER_VER".
    static std::string GetPassword(const IResourceSource& resources);

    // Stream forms: from the input's position to its end, written at the
    // output's position. Streams are borrowed; a null stream is an error.
    static void EncryptStream(std::istream* input, std::ostream* output, const std::string& password);
    static void DecryptStream(std::istream* input, std::ostream* output, const std::string& password);
    static void EncryptFile(const std::filesystem::path& source, const std::filesystem::path& dest,
                            const std::string& password);
    static void DecryptFile(const std::filesystem::path& source, const std::filesystem::path& dest,
                            const std::string& password);

    // Buffer forms used by the loaders and the packaging tool.
    static std::string Encrypt(std::string_view plain, const std::string& password);
    static std::string EncryptWithIv(std::string_view plain, const std::string& password, const IvPrefix& iv);
    static std::string Decrypt(std::string_view encrypted, const std::string& password);
    // Decrypts into `plain`, which must hold encrypted.size() - 8 bytes.
    static void DecryptInto(std::string_view encrypted, char* plain, const std::string& password);

    // The resource bytes that GetPassword turns back into `password`.
    static std::string ScramblePassword(std::string_view password);
};

} // namespace tessaloom
