/*
 * Keeps the whole cipher state, 18 subkeys then four boxes of 256 words, in one array. The
 * constructor seeds it from a fixed table, mixes in the key and replaces it with the cipher's own
 * output; encrypt and decrypt then only read it.
 */
#include "settings/blowfish.h"

#include <stdexcept>
#include <utility>

namespace zeklor {
namespace {

constexpr std::array<std::uint32_t, Blowfish::kStateWords> kPiWords = {
#include "settings/blowfish_tables.inc"
};
// A table one line short would still compile, its missing words silently zero.
static_assert(kPiWords.front() == 0x243F6A88 && kPiWords.back() == 0x3AC372E6);

}  // namespace

void secure_zero(void* data, std::size_t size) {
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

Blowfish::Blowfish(std::string_view key) : words_(kPiWords) {
    if (key.empty()) throw std::invalid_argument("Blowfish key is empty");

    std::size_t next = 0;
    // The key repeats cyclically, first byte highest: "abc" gives 0x61626361, then 0x62636162.
    for (std::size_t i = 0; i < kSubkeys; ++i) {
        std::uint32_t word = 0;
        for (int byte = 0; byte < 4; ++byte) {
            word = (word << 8) | static_cast<unsigned char>(key[next]);
            next = (next + 1) % key.size();
        }
        words_[i] ^= word;
    }

    std::uint32_t left = 0;
    std::uint32_t right = 0;
    // Order matters: each pass encrypts the previous output with the words already replaced.
    for (std::size_t i = 0; i < kStateWords; i += 2) {
        encrypt(left, right);
        words_[i] = left;
        words_[i + 1] = right;
    }
}

Blowfish::~Blowfish() {
    wipe();
}

void Blowfish::wipe() {
    secure_zero(words_.data(), sizeof words_);
}

std::uint32_t Blowfish::box(std::size_t index, std::uint32_t half, int shift) const {
    // For half 0x12345678, box 1 with shift 16 picks byte 0x34, so word 18 + 256 + 52 = 326.
    return words_[kSubkeys + index * kBoxWords + ((half >> shift) & 0xFFu)];
}

std::uint32_t Blowfish::round_function(std::uint32_t half) const {
    return ((box(0, half, 24) + box(1, half, 16)) ^ box(2, half, 8)) + box(3, half, 0);
}

void Blowfish::encrypt(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (std::size_t i = 0; i < kRounds; ++i) {
        l ^= words_[i];
        r ^= round_function(l);
        std::swap(l, r);
    }
    // Undoes the last round's swap before the final two subkeys are applied.
    std::swap(l, r);
    r ^= words_[kRounds];
    l ^= words_[kRounds + 1];
    left = l;
    right = r;
}

void Blowfish::decrypt(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left;
    std::uint32_t r = right;
    // Same rounds with the subkeys reversed, 17 down to 2; 1 and 0 follow the loop.
    for (std::size_t i = kRounds + 1; i > 1; --i) {
        l ^= words_[i];
        r ^= round_function(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= words_[1];
    l ^= words_[0];
    left = l;
    right = r;
}

}  // namespace zeklor
