/*
 * Encrypts and decrypts whole buffers in the IV-prefixed format and recovers the password from a
 * scrambled resource. Every entry point derives the AES key from SHA-256 of the password and
 * starts the feedback register as the 8 IV bytes followed by 8 zero bytes. Crypt then runs CBC
 * over the whole blocks and CFB-8 over any tail, so the ciphertext is as long as the plaintext.
 * The stream and file forms read all their input into memory, call the buffer forms and write the
 * result in one piece, turning file errors into EncryptionError.
 */
#include "content/HTMLEncryption.h"

#include "common/FileIO.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "content/ExeResources.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>

namespace tessaloom {
namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kIvPrefix = 8;

// Key and feedback register, wiped however the operation ends.
struct CipherState {
    unsigned char key[32];
    unsigned char reg[kBlock];
    ~CipherState() {
        OPENSSL_cleanse(key, sizeof key);
        OPENSSL_cleanse(reg, sizeof reg);
    }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Padding is off, so CBC takes only whole blocks and never writes more than it reads. Any failure
// throws, and the unique_ptr frees the context on the way out.
CipherContext NewContext(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv, bool encrypt) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw EncryptionError("Cipher initialisation failed");
    return ctx;
}

void CheckPassword(const std::string& password) {
    if (Trim(password).empty()) throw EncryptionError("Password cannot be empty");
}

void DeriveKey(const std::string& password, CipherState& state) {
    // SHA-256 yields exactly the 32 bytes of an AES-256 key; the password is hashed as given,
    // since the trim in CheckPassword is only a test.
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), state.key);
}

// CBC over the whole blocks, then CFB-8 over the 1 to 15 remaining bytes,
// continuing from the last whole ciphertext block (or the IV).
void Crypt(bool encrypt, const unsigned char* in, unsigned char* out, std::size_t n, CipherState& state) {
    // For 37 bytes, whole is 32: two CBC blocks, then 5 bytes of CFB-8 starting from the second
    // ciphertext block. Under 16 bytes only CFB-8 runs, straight from the IV register, and 0 bytes
    // returns at once, leaving just the IV.
    const std::size_t whole = n / kBlock * kBlock;
    if (whole > 0) {
        auto cbc = NewContext(EVP_aes_256_cbc(), state.key, state.reg, encrypt);
        // On decryption the next register is an input block: keep it before the
        // output could overwrite it.
        if (!encrypt) std::memcpy(state.reg, in + whole - kBlock, kBlock);
        constexpr std::size_t kChunk = std::size_t{1} << 30; // EVP lengths are int
        // A single context serves all chunks, so the CBC chain runs on across them as if in one
        // call.
        for (std::size_t done = 0; done < whole;) {
            const std::size_t len = std::min(kChunk, whole - done);
            int written = 0;
            if (EVP_CipherUpdate(cbc.get(), out + done, &written, in + done, static_cast<int>(len)) != 1)
                throw EncryptionError("Cipher operation failed");
            done += len;
        }
        // On encryption the next register is the last ciphertext block, which exists only after
        // the update.
        if (encrypt) std::memcpy(state.reg, out + whole - kBlock, kBlock);
    }
    if (whole == n) return;

    // At most 15 bytes remain, so the int cast cannot overflow; CFB-8 works byte by byte and needs
    // no padding.
    auto cfb8 = NewContext(EVP_aes_256_cfb8(), state.key, state.reg, encrypt);
    int written = 0;
    if (EVP_CipherUpdate(cfb8.get(), out + whole, &written, in + whole, static_cast<int>(n - whole)) != 1)
        throw EncryptionError("Cipher operation failed");
}

std::string ReadRest(std::istream& input) {
    // Raw bytes from the current position to the end, without the whitespace skipping of formatted
    // input.
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

void WriteAll(std::ostream& output, std::string_view bytes) {
    output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state after the write reports a failure anywhere in it.
    if (!output) throw EncryptionError("Cannot write the output stream");
}

// Complete or not at all: a failed run leaves no half-written output.
void WriteFile(const std::filesystem::path& dest, std::string_view bytes) {
    try {
        TPendingFile file(dest);
        file.Write(bytes);
        file.Commit(true);
    } catch (const EncryptionError&) {
        throw;
    } catch (const THostError& e) {
        throw EncryptionError("Cannot create file: " + dest.string() + ": " + e.what());
    }
}

std::string ReadFile(const std::filesystem::path& source) {
    try {
        return ReadWholeFile(source);
    } catch (const THostError& e) {
        throw EncryptionError("Cannot open file: " + source.string() + ": " + e.what());
    }
}

} // namespace

std::string THTMLEncryption::GetPassword(const IResourceSource& resources) {
    // The resource type and name are fixed; a missing entry and an empty one fail with different
    // messages.
    const auto stored = resources.Find("RCDATA", "WEBVIEW2LOADER_VER");
    if (!stored) throw EncryptionError("Encryption resource not found");
    if (stored->empty()) throw EncryptionError("Encryption resource is empty");
    std::string plain(*stored);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) ^ kPasswordScramble ^ (i & 0xFF));
    // The unscrambled bytes are UTF-16 text; once converted they are wiped, and the text is
    // returned trimmed.
    const std::string text = Utf16ToUtf8(plain, false);
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::string(Trim(text));
}

std::string THTMLEncryption::ScramblePassword(std::string_view password) {
    std::string bytes = Utf8ToUtf16Le(password);
    // Uses the same per-index mask as GetPassword, and XOR undoes itself, so GetPassword turns
    // these bytes back into the password, trimmed.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ kPasswordScramble ^ (i & 0xFF));
    return bytes;
}

std::string THTMLEncryption::EncryptWithIv(std::string_view plain, const std::string& password, const IvPrefix& iv) {
    CheckPassword(password);
    CipherState state;
    DeriveKey(password, state);
    // The register holds the 8 IV bytes and then 8 zero bytes, so the same IV, password and
    // plaintext always give the same ciphertext.
    std::memset(state.reg, 0, sizeof state.reg);
    std::memcpy(state.reg, iv.data(), kIvPrefix);
    std::string out(kIvPrefix + plain.size(), '\0');
    std::memcpy(out.data(), iv.data(), kIvPrefix);
    Crypt(true, reinterpret_cast<const unsigned char*>(plain.data()),
          reinterpret_cast<unsigned char*>(out.data()) + kIvPrefix, plain.size(), state);
    return out;
}

std::string THTMLEncryption::Encrypt(std::string_view plain, const std::string& password) {
    IvPrefix iv{};
    // Each call draws a fresh random IV.
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) throw EncryptionError("No random bytes available");
    std::string out = EncryptWithIv(plain, password, iv);
    OPENSSL_cleanse(iv.data(), iv.size());
    return out;
}

void THTMLEncryption::DecryptInto(std::string_view encrypted, char* plain, const std::string& password) {
    CheckPassword(password);
    // Exactly 8 bytes is valid and decrypts to nothing.
    if (encrypted.size() < kIvPrefix) throw EncryptionError("Invalid encrypted file: too small to contain IV");
    CipherState state;
    DeriveKey(password, state);
    std::memset(state.reg, 0, sizeof state.reg);
    std::memcpy(state.reg, encrypted.data(), kIvPrefix);
    Crypt(false, reinterpret_cast<const unsigned char*>(encrypted.data()) + kIvPrefix,
          reinterpret_cast<unsigned char*>(plain), encrypted.size() - kIvPrefix, state);
}

std::string THTMLEncryption::Decrypt(std::string_view encrypted, const std::string& password) {
    CheckPassword(password);
    // Checked here as well, because size - 8 would wrap before DecryptInto could check it.
    if (encrypted.size() < kIvPrefix) throw EncryptionError("Invalid encrypted file: too small to contain IV");
    std::string plain(encrypted.size() - kIvPrefix, '\0');
    DecryptInto(encrypted, plain.data(), password);
    return plain;
}

void THTMLEncryption::EncryptStream(std::istream* input, std::ostream* output, const std::string& password) {
    if (input == nullptr) throw EncryptionError("Input stream is nil");
    if (output == nullptr) throw EncryptionError("Output stream is nil");
    // The password is checked before any input is consumed.
    CheckPassword(password);
    WriteAll(*output, Encrypt(ReadRest(*input), password));
}

void THTMLEncryption::DecryptStream(std::istream* input, std::ostream* output, const std::string& password) {
    if (input == nullptr) throw EncryptionError("Input stream is nil");
    if (output == nullptr) throw EncryptionError("Output stream is nil");
    CheckPassword(password);
    WriteAll(*output, Decrypt(ReadRest(*input), password));
}

void THTMLEncryption::EncryptFile(const std::filesystem::path& source, const std::filesystem::path& dest,
                                  const std::string& password) {
    // A missing source gets its own message before any read is tried.
    if (!std::filesystem::exists(source)) throw EncryptionError("Source file does not exist: " + source.string());
    CheckPassword(password);
    WriteFile(dest, Encrypt(ReadFile(source), password));
}

void THTMLEncryption::DecryptFile(const std::filesystem::path& source, const std::filesystem::path& dest,
                                  const std::string& password) {
    if (!std::filesystem::exists(source)) throw EncryptionError("Encrypted file does not exist: " + source.string());
    CheckPassword(password);
    WriteFile(dest, Decrypt(ReadFile(source), password));
}

} // namespace tessaloom
