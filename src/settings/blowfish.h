// Blowfish block cipher: 16 rounds on a 64-bit block given as two 32-bit halves.
//
// The class knows nothing of bytes: how a block's bytes become halves is the caller's
// convention (the credential cipher reads them little-endian, see cipher.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zeklor {

// Zeroes `size` bytes through a volatile pointer, so the compiler cannot drop the writes
// as dead stores before the memory is released.
void secure_zero(void* data, std::size_t size);

class Blowfish {
  public:
    static constexpr std::size_t kRounds = 16;
    static constexpr std::size_t kSubkeys = kRounds + 2;
    static constexpr std::size_t kBoxes = 4;
    static constexpr std::size_t kBoxWords = 256;
    static constexpr std::size_t kStateWords = kSubkeys + kBoxes * kBoxWords;

    // Runs the key schedule over all bytes of `key`. Keys of 1 to 56 bytes are the
    // cipher's range; bytes beyond the 72nd cannot reach a subkey. An empty key has no
    // schedule and throws std::invalid_argument.
    explicit Blowfish(std::string_view key);
    // Wipes, so no schedule survives the object.
    ~Blowfish();
    Blowfish(const Blowfish&) = delete;
    Blowfish& operator=(const Blowfish&) = delete;

    void encrypt(std::uint32_t& left, std::uint32_t& right) const;
    void decrypt(std::uint32_t& left, std::uint32_t& right) const;

    // Overwrites every subkey and box word with zero; the object encrypts nothing useful
    // afterwards.
    void wipe();

    // The subkeys, then box 0 to box 3.
    std::span<const std::uint32_t, kStateWords> state() const { return words_; }

  private:
    std::uint32_t round_function(std::uint32_t half) const;
    std::uint32_t box(std::size_t index, std::uint32_t half, int shift) const;

    std::array<std::uint32_t, kStateWords> words_;
};

}  // namespace zeklor
