#include "settings/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/blowfish.h"

namespace zeklor {
namespace {

// Takes two digits per byte, so "F0" becomes the single byte 240. A digit left over at the end is
// dropped by the loop condition.
std::string bytes_of(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// The first digit pair becomes the most significant byte. It uses stoul because a word such as
// FEDCBA98 does not fit the int that stoi returns.
std::uint32_t big_endian_word(std::string_view hex) {
    return static_cast<std::uint32_t>(std::stoul(std::string(hex), nullptr, 16));
}

// Reverses the bytes inside each 4-byte half: turns one half order into the other.
std::string swap_halves(std::string_view hex) {
    // For example 0123456789ABCDEF becomes 67452301EFCDAB89. The length has to be a multiple of 8
    // digits, or substr would be asked for a position past the end.
    std::string swapped;
    for (std::size_t half = 0; half < hex.size(); half += 8) {
        // The test comes before the decrement, so the unsigned counter runs 3, 2, 1, 0 and stops
        // without wrapping into the body.
        for (std::size_t byte = 4; byte-- > 0;) swapped += hex.substr(half + 2 * byte, 2);
    }
    return swapped;
}

// All three are hex digits. Plain and cipher are one block of 16 digits, while the key varies in
// length.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's ECB set and, from the same collection, one key of 1, 7 and 24 bytes.
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1D2C3B4A596", "FEDCBA9876543210", "8BB77032F960629D"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

TEST(BlowfishTest, PublishedVectorsHoldWithBigEndianHalves) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(std::string(v.key) + " / " + v.plain);
        const std::string plain = v.plain;
        const std::string cipher = v.cipher;
        Blowfish schedule(bytes_of(v.key));

        std::uint32_t left = big_endian_word(plain.substr(0, 8));
        std::uint32_t right = big_endian_word(plain.substr(8));
        // Both words are replaced in place, so the decryption below starts from this result and
        // has to lead back to the plain words.
        schedule.encrypt(left, right);
        EXPECT_EQ(left, big_endian_word(cipher.substr(0, 8)));
        EXPECT_EQ(right, big_endian_word(cipher.substr(8)));

        schedule.decrypt(left, right);
        EXPECT_EQ(left, big_endian_word(plain.substr(0, 8)));
        EXPECT_EQ(right, big_endian_word(plain.substr(8)));
    }
}

TEST(BlowfishTest, WipeLeavesEveryWordZero) {
    Blowfish schedule("Kq7#vT2");
    // The checks after wipe() read through this same object, so state() has to give a view of the
    // schedule's own words; a copy would keep the old values.
    const auto state = schedule.state();
    const auto is_zero = [](std::uint32_t word) { return word == 0; };
    // Without this a schedule that was zero from the start would pass.
    ASSERT_FALSE(std::all_of(state.begin(), state.end(), is_zero));
    schedule.wipe();
    EXPECT_TRUE(std::all_of(state.begin(), state.end(), is_zero));
}

// The class throws here, whereas the text functions answer an empty key with empty text, as
// EmptyKeyGivesEmptyTexts checks.
TEST(BlowfishTest, EmptyKeyHasNoSchedule) {
    EXPECT_THROW(Blowfish{""}, std::invalid_argument);
}

TEST(CipherTest, BlocksUseLittleEndianHalves) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(std::string(v.key) + " / " + v.plain);
        const std::string key = bytes_of(v.key);
        EXPECT_EQ(EncryptHex(bytes_of(swap_halves(v.plain)), key), swap_halves(v.cipher));
        // A plain text such as 1111111111111111 is the same in either byte order and cannot tell
        // the two apart.
        if (swap_halves(v.plain) != v.plain) {
            EXPECT_NE(EncryptHex(bytes_of(v.plain), key), v.cipher);
        }
    }
}

struct StoredValue {
    std::string plain;
    const char* cipher_hex;
};

// Computed with an independent Blowfish by reversing the bytes of each half, under the
// 7-character key of a deployment.
constexpr const char* kDeploymentKey = "Kq7#vT2";
// The lengths matter: 6 bytes are padded to one block, 8 fill a block exactly without gaining
// another, and 9 and 11 need two.
const StoredValue kStoredValues[] = {
    {"zeklor", "FB58E2384E5FED79"},
    {"exactly8", "E88E64E510C2F01F"},
    {"DSN=lager", "BCA54830AC506DD5F8E875DD8A833B9C"},
    {"s3cr3t pass", "CC256B9FAC7AED151A7D65DD1FB985E9"},
};

TEST(CipherTest, StoredValuesEncryptAndDecrypt) {
    for (const StoredValue& stored : kStoredValues) {
        SCOPED_TRACE(stored.plain);
        EXPECT_EQ(EncryptHex(stored.plain, kDeploymentKey), stored.cipher_hex);
        EXPECT_EQ(decrypt_value(stored.cipher_hex, kDeploymentKey), stored.plain);
    }
}

// Runs DecryptHex into a buffer of exactly the documented size, pre-filled with '#', so
// the sanitizers see any write beyond it and the test sees bytes left alone.
std::string decrypt_buffer(std::string_view cipher_hex, std::string_view key) {
    // Half the digit count plus one for the closing zero: 16 digits need 9 chars.
    std::vector<char> out(cipher_hex.size() / 2 + 1, '#');
    EXPECT_EQ(DecryptHex(cipher_hex, out.data(), key), 1);
    // Returns the whole buffer instead of stopping at the first zero, so padding and untouched '#'
    // bytes can be compared too.
    return {out.begin(), out.end()};
}

TEST(CipherTest, DecryptHexWritesWholeBlocksThenZero) {
    using namespace std::string_literals;
    struct Case {
        std::string cipher_hex;
        std::string buffer;
    };
    const Case cases[] = {
        {"", "\0"s},
        {"FB58E2384E5FED79", "zeklor\0\0\0"s},
        {"E88E64E510C2F01F", "exactly8\0"s},
        {"CC256B9FAC7AED151A7D65DD1FB985E9", "s3cr3t pass\0\0\0\0\0\0"s},
        // A trailing partial group is ignored; the bytes it would have filled stay.
        {"E88E64E510C2F01F"
         "0123A",
         "exactly8\0##"s},
        {"E88E64E510C2F01F"
         "7",
         "exactly8\0"s},
        {"123456789ABCDEF", "\0#######"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher_hex);
        EXPECT_EQ(decrypt_buffer(c.cipher_hex, kDeploymentKey), c.buffer);
    }
}

TEST(CipherTest, LowerCaseDigitsReadLikeUpperCase) {
    for (const StoredValue& stored : kStoredValues) {
        std::string lower = stored.cipher_hex;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        SCOPED_TRACE(lower);
        EXPECT_EQ(decrypt_value(lower, kDeploymentKey), stored.plain);
    }
}

TEST(CipherTest, NonHexCharactersCountAsZero) {
    const std::string base = "FB58E2384E5FED79BCA54830AC506DD5";
    // The positions cover the start, middle and end of the two blocks. Each one holds a nonzero
    // digit in base, otherwise putting a 0 there would change nothing and the last check could not
    // hold.
    const struct {
        std::size_t position;
        char damage;
    } cases[] = {{0, 'G'}, {5, ' '}, {15, '\0'}, {16, '\xFF'}, {24, '-'}, {31, 'g'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        std::string damaged = base;
        damaged[c.position] = c.damage;
        std::string zeroed = base;
        zeroed[c.position] = '0';
        EXPECT_EQ(decrypt_buffer(damaged, kDeploymentKey), decrypt_buffer(zeroed, kDeploymentKey));
        EXPECT_NE(decrypt_buffer(damaged, kDeploymentKey), decrypt_buffer(base, kDeploymentKey));
    }
}

TEST(CipherTest, EmptyKeyGivesEmptyTexts) {
    // All 9 bytes are zero, so the buffer is overwritten even though nothing can be decrypted.
    EXPECT_EQ(decrypt_buffer("E88E64E510C2F01F", ""), std::string(9, '\0'));
    EXPECT_EQ(decrypt_value("E88E64E510C2F01F", ""), "");
    EXPECT_EQ(EncryptHex("exactly8", ""), "");
}

TEST(CipherTest, EncryptHexPadsToWholeBlocksOfUpperCaseHex) {
    // The hex length is the plain length rounded up to a multiple of 8, times two: 9 bytes become
    // 16, which is 32 digits. Empty text stays empty instead of turning into a padding block.
    const struct {
        std::size_t plain_length;
        std::size_t hex_length;
    } cases[] = {{0, 0}, {1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain_length);
        const std::string plain(c.plain_length, 'p');
        const std::string hex = EncryptHex(plain, kDeploymentKey);
        EXPECT_EQ(hex.size(), c.hex_length);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
        EXPECT_EQ(decrypt_value(hex, kDeploymentKey), plain);
    }
}

TEST(CipherTest, RoundTripUnderKeysOfEveryLength) {
    using namespace std::string_literals;
    const std::string keys[] = {"k", kDeploymentKey, std::string(56, 'K'), "\x01\xFF\0key"s,
                                std::string(80, 'z')};
    const std::string plains[] = {
        "", "a", "pass word", "exactly8", std::string(200, 'v'), "\x80\xFE umlaut \xC3\xA4"};
    for (const std::string& key : keys) {
        for (const std::string& plain : plains) {
            SCOPED_TRACE(key.size());
            SCOPED_TRACE(plain);
            EXPECT_EQ(decrypt_value(EncryptHex(plain, key), key), plain);
        }
    }
}

// Short blocks are filled with zero bytes, so a zero inside the text cannot be told from padding
// and everything after it is lost on the way back.
TEST(CipherTest, PlainTextEndsAtItsFirstZeroByte) {
    using namespace std::string_literals;
    EXPECT_EQ(decrypt_value(EncryptHex("ab\0cd"s, kDeploymentKey), kDeploymentKey), "ab");
}

}  // namespace
}  // namespace zeklor

namespace zeklor {
namespace {

// A stored value counts as decryptable only when its key gives a text with its padding: the
// wrong key shows in the padding of every value that does not fill its last block.
TEST(DecryptsToTextTest, WholeBlocksOfDigitsGivingATextAndItsPadding) {
    const std::string key = "Demo!24";
    struct Case {
        std::string stored;
        bool decrypts;
    };
    const Case cases[] = {
        {"", true},
        {EncryptHex("QUORVALIS", key), true},
        {EncryptHex("exactly8", key), true},
        {EncryptHex("Gr\xfc\xdf"
                    "e",
                    key),
         true},  // Latin-1 letters are text
        {EncryptHex("QUORVALIS", "Other!1"), false},
        {EncryptHex("pw", "Other!1"), false},
        {EncryptHex("tab\there", key), false},                // a control character is no text
        {EncryptHex("QUORVALIS", key).substr(0, 31), false},  // not whole blocks
        {std::string(16, 'G'), false},                        // not hexadecimal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decrypts_to_text(c.stored, key), c.decrypts) << c.stored;
    }
    EXPECT_FALSE(decrypts_to_text(EncryptHex("QUORVALIS", key), ""));
}

}  // namespace
}  // namespace zeklor
