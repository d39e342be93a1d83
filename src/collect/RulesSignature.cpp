/*
 * Checks a minisign signature over a file's bytes with libsodium's Ed25519. Lines splits the key
 * and signature texts, Base64 decodes a line to an exact byte count, and ReadPublicKey takes out
 * the key's 8-byte number and its 32 key bytes. VerifyMinisign then checks the layout, the
 * algorithm tag, the key number, the file signature and the signature over that signature and the
 * comment. It returns a reason for the first check that fails.
 */
#include "collect/RulesSignature.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace quillmarsh {

namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The bytes of one base64 text (standard alphabet, with padding); nothing when it is not that or
// not exactly `size` bytes long.
std::optional<std::vector<unsigned char>> Base64(std::string_view text, std::size_t size)
{
    // Three spare bytes beyond `size`. Decoding must consume the whole text and yield exactly
    // `size` bytes, so any other length is refused.
    std::vector<unsigned char> bytes(size + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size() || length != size)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// The lines of a text, each without its line end (LF or CR LF).
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // An empty text gives no lines, and a final line end adds no empty line: "a\r\nb\n" gives "a"
    // and "b".
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

struct PublicKey {
    std::array<unsigned char, kKeyIdBytes> id;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

std::optional<PublicKey> ReadPublicKey(std::string_view text)
{
    // A whole minisign.pub: the key is its second line.
    std::vector<std::string_view> lines = Lines(text);
    if (lines.size() == 2 && lines[0].substr(0, kUntrusted.size()) == kUntrusted)
        text = lines[1];
    else if (lines.size() == 1)
        text = lines[0];
    else
        return std::nullopt;
    // A key decodes to 42 bytes: the algorithm tag "Ed", the 8-byte key number, then the 32-byte
    // Ed25519 key.
    const auto bytes = Base64(text, 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::nullopt;
    PublicKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, kKeyIdBytes);
    std::memcpy(key.key.data(), bytes->data() + 2 + kKeyIdBytes, key.key.size());
    return key;
}

} // namespace

SignatureCheck VerifyMinisign(std::string_view file, std::string_view signature, std::string_view publicKey)
{
    // sodium_init returns 0, or 1 when it has already run, so only a negative value is a failure.
    if (sodium_init() < 0)
        return {false, "签名检查库不能启动", {}};
    const std::optional<PublicKey> key = ReadPublicKey(publicKey);
    if (!key)
        return {false, "公钥格式不对", {}};
    std::vector<std::string_view> lines = Lines(signature);
    // Blank lines after the four, as an editor or a server may leave them, are nothing minisign reads.
    while (lines.size() > 4 && lines.back().find_first_not_of(" \t") == std::string_view::npos)
        lines.pop_back();
    if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted
        || lines[2].substr(0, kTrusted.size()) != kTrusted)
        return {false, "签名文件格式不对", {}};
    // The second line holds the tag, the key number and a 64-byte signature (74 bytes). The fourth
    // holds only the 64-byte signature of the comment.
    const auto sig = Base64(lines[1], 2 + kKeyIdBytes + crypto_sign_BYTES);
    const auto global = Base64(lines[3], crypto_sign_BYTES);
    if (!sig || !global)
        return {false, "签名文件格式不对", {}};
    const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
    const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
    if (!prehashed && !legacy)
        return {false, "签名的算法不认识", {}};
    // A key number other than the key's means another key made the signature, and this is reported
    // before any signature is checked.
    if (std::memcmp(sig->data() + 2, key->id.data(), kKeyIdBytes) != 0)
        return {false, "签名不是用程序的公钥对应的密钥做的", {}};
    const unsigned char* signatureBytes = sig->data() + 2 + kKeyIdBytes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    int verified = -1;
    if (prehashed) {
        // The prehashed form signs the unkeyed 64-byte BLAKE2b hash of the file
        // (crypto_generichash at its largest size).
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
        crypto_generichash(hash.data(), hash.size(), bytes, file.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signatureBytes, hash.data(), hash.size(), key->key.data());
    } else {
        verified = crypto_sign_verify_detached(signatureBytes, bytes, file.size(), key->key.data());
    }
    if (verified != 0)
        return {false, "签名不对", {}};
    const std::string_view comment = lines[2].substr(kTrusted.size());
    // The comment's signature covers the 64 file-signature bytes followed by the comment text
    // after "trusted comment: ", so neither can be swapped alone.
    std::vector<unsigned char> signedComment(signatureBytes, signatureBytes + crypto_sign_BYTES);
    signedComment.insert(signedComment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signedComment.data(), signedComment.size(), key->key.data()) != 0)
        return {false, "可信注释的签名不对", {}};
    return {true, {}, std::string(comment)};
}

} // namespace quillmarsh
