// Credential cipher: the stored form of the settings file's values.
//
// Blowfish (16 rounds, ECB) whose 64-bit blocks are split into two 32-bit halves read
// little-endian (byte 0 least significant), written as upper-case hexadecimal, 16 digits
// per block. The plain text is zero-padded to whole blocks and ends at its first zero byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeklor {

// Decrypts `cipher_hex` under `key` into `out`, which must hold cipher_hex.size() / 2 + 1
// bytes. Writes the decrypted blocks and a terminating zero byte; returns 1.
// Digits other than 0-9 and A-F, and a trailing group of fewer than 16 digits: see cipher.cpp.
int DecryptHex(std::string_view cipher_hex, char* out, std::string_view key);

// Convenience form: the plain text up to its first zero byte.
std::string decrypt_value(std::string_view cipher_hex, std::string_view key);

// Whether `cipher_hex` has the shape of a value the suite stores, whatever the key: whole
// blocks of 16 hexadecimal digits (or nothing).
bool well_formed_stored_value(std::string_view cipher_hex);

// Whether `cipher_hex` is a value the suite stores that decrypts under `key` to a text: whole
// blocks of hexadecimal digits, whose plain text holds no control character and is followed
// by nothing but the zero bytes of its padding. A wrong key fails it for every value whose
// length is not a multiple of 8, and for most others (a value that fills its blocks has no
// padding to show the key was wrong). An empty value passes.
bool decrypts_to_text(std::string_view cipher_hex, std::string_view key);

// The inverse, as the suite stores a value: zero-padded to a multiple of 8 bytes (no extra
// block when already a multiple), each byte as two upper-case hexadecimal digits.
std::string EncryptHex(std::string_view plain, std::string_view key);

}  // namespace zeklor
