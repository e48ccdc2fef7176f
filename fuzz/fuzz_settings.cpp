// The settings file reader and the cipher on arbitrary file contents: every entry is read
// and its value decrypted, as a lookup that matches everything would do.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "settings/cipher.h"
#include "settings/ini_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::stringbuf in(std::string(reinterpret_cast<const char*>(data), size));
    zeklor::IniEntry entry;
    while (zeklor::read_ini_entry(in, entry)) {
        std::string plain = zeklor::decrypt_value(entry.value, "Fuzz!24");
        if (plain.size() > entry.value.size() / 2) __builtin_trap();
    }
    return 0;
}
