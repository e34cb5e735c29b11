// Writing then reading a protected text gives the payload back, for any
// payload and any password (the first byte gives the password's length).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RSALib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t passwordLength = std::min<std::size_t>(data[0] % 64, size - 1);
    const std::string password(reinterpret_cast<const char*>(data + 1), passwordLength);
    const std::string payload(reinterpret_cast<const char*>(data + 1 + passwordLength),
                              size - 1 - passwordLength);

    std::string text;
    protect::EncryptText(payload, password, text, true);
    const std::size_t expectedLength = password.empty() ? 37 + payload.size() : 74 + 2 * payload.size();
    if (text.size() != expectedLength || protect::DecryptText(text, password) != payload) {
        std::abort();
    }
    return 0;
}
