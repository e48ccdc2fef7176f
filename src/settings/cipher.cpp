// The credential cipher of the settings file.
//
// Decisions where the stored form leaves room:
// - Hex digits: 0-9 and A-F as written by EncryptHex; a-f are read like A-F. Any other
//   character (blank, 'G', a NUL, a byte above 0x7F) counts as the digit 0, so a damaged
//   value decrypts to garbage rather than failing; it never changes how many bytes are
//   read or written.
// - A trailing group of fewer than 16 digits (including an odd digit count) is ignored:
//   only whole blocks are decrypted and the zero byte follows the last whole block. The
//   bytes of `out` after it are left as they were.
// - An empty key has no key schedule: the plain text is empty, zeros are written where the
//   blocks and the terminator would have gone, and EncryptHex gives an empty cipher text.
// - Keys longer than 56 bytes are used whole; the key schedule ignores bytes beyond the
//   72nd by its nature.
// The key schedule lives in a local Blowfish whose destructor wipes it before every
// function here returns; scratch copies of plain text are wiped too.
#include "settings/cipher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "settings/blowfish.h"

namespace zeklor {
namespace {

constexpr std::size_t kBlockBytes = 8;
constexpr std::size_t kBlockDigits = 2 * kBlockBytes;
constexpr char kUpperDigits[] = "0123456789ABCDEF";

using Block = std::array<unsigned char, kBlockBytes>;

unsigned hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<unsigned>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<unsigned>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f') return static_cast<unsigned>(digit - 'a' + 10);
    return 0;
}

Block decode_block(std::string_view digits) {
    Block block{};
    for (std::size_t i = 0; i < kBlockBytes; ++i) {
        block[i] = static_cast<unsigned char>(hex_value(digits[2 * i]) << 4 |
                                              hex_value(digits[2 * i + 1]));
    }
    return block;
}

void append_hex(std::string& text, const Block& block) {
    for (unsigned char byte : block) {
        text.push_back(kUpperDigits[byte >> 4]);
        text.push_back(kUpperDigits[byte & 0x0Fu]);
    }
}

std::uint32_t read_half(const Block& block, std::size_t at) {
    return std::uint32_t{block[at]} | std::uint32_t{block[at + 1]} << 8 |
           std::uint32_t{block[at + 2]} << 16 | std::uint32_t{block[at + 3]} << 24;
}

void write_half(Block& block, std::size_t at, std::uint32_t half) {
    for (std::size_t i = 0; i < 4; ++i) {
        block[at + i] = static_cast<unsigned char>(half >> (8 * i));
    }
}

// The system's block layout: bytes 0-3 the left half, bytes 4-7 the right half, each
// little-endian.
template <typename Operation>
Block transform(const Block& block, Operation operation) {
    std::uint32_t left = read_half(block, 0);
    std::uint32_t right = read_half(block, 4);
    operation(left, right);
    Block result{};
    write_half(result, 0, left);
    write_half(result, 4, right);
    return result;
}

}  // namespace

int DecryptHex(std::string_view cipher_hex, char* out, std::string_view key) {
    const std::size_t groups = cipher_hex.size() / kBlockDigits;
    if (key.empty()) {
        std::memset(out, 0, groups * kBlockBytes + 1);
        return 1;
    }
    const Blowfish schedule(key);
    for (std::size_t group = 0; group < groups; ++group) {
        Block plain =
            transform(decode_block(cipher_hex.substr(group * kBlockDigits)),
                      [&](std::uint32_t& l, std::uint32_t& r) { schedule.decrypt(l, r); });
        std::memcpy(out + group * kBlockBytes, plain.data(), kBlockBytes);
        secure_zero(plain.data(), plain.size());
    }
    out[groups * kBlockBytes] = '\0';
    return 1;
}

std::string decrypt_value(std::string_view cipher_hex, std::string_view key) {
    std::string buffer(cipher_hex.size() / 2 + 1, '\0');
    DecryptHex(cipher_hex, buffer.data(), key);
    std::string plain(buffer.c_str());
    secure_zero(buffer.data(), buffer.size());
    return plain;
}

bool well_formed_stored_value(std::string_view cipher_hex) {
    if (cipher_hex.size() % kBlockDigits != 0) return false;
    for (char digit : cipher_hex) {
        const bool hex = (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F') ||
                         (digit >= 'a' && digit <= 'f');
        if (!hex) return false;
    }
    return true;
}

bool decrypts_to_text(std::string_view cipher_hex, std::string_view key) {
    if (cipher_hex.empty()) return true;
    if (key.empty() || !well_formed_stored_value(cipher_hex)) return false;
    std::string buffer(cipher_hex.size() / 2 + 1, '\0');
    DecryptHex(cipher_hex, buffer.data(), key);
    const std::size_t bytes = cipher_hex.size() / 2;
    bool text = true;
    bool padding = false;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(buffer[i]);
        if (padding) {
            text = text && byte == 0;
        } else if (byte == 0) {
            padding = true;
        } else {
            text = text && byte >= 0x20 && byte != 0x7F;
        }
    }
    secure_zero(buffer.data(), buffer.size());
    return text;
}

std::string EncryptHex(std::string_view plain, std::string_view key) {
    std::string cipher_hex;
    if (key.empty()) return cipher_hex;
    const Blowfish schedule(key);
    const std::size_t blocks = (plain.size() + kBlockBytes - 1) / kBlockBytes;
    cipher_hex.reserve(blocks * kBlockDigits);
    for (std::size_t i = 0; i < blocks; ++i) {
        Block block{};
        std::memcpy(block.data(), plain.data() + i * kBlockBytes,
                    std::min(kBlockBytes, plain.size() - i * kBlockBytes));
        append_hex(cipher_hex, transform(block, [&](std::uint32_t& l, std::uint32_t& r) {
                       schedule.encrypt(l, r);
                   }));
        secure_zero(block.data(), block.size());
    }
    return cipher_hex;
}

}  // namespace zeklor
