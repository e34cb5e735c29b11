// Reading a protected text from arbitrary bytes, with the built-in
// passphrase or with none: never a crash, and the string, stream and
// pushed forms agree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RSALib.h"
#include "text_reading.h"
#include "text_stages.h"
#include "errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string password = data[0] & 1 ? "" : "rxkB7Przesylanie";
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string viaString;
    const bool ok = protect::EncryptText(text, password, viaString, false);

    protect::MemoryStream in{text};
    protect::MemoryStream out;
    const bool streamOk = protect::ReadProtectedText(in, out, password);
    if (ok != streamOk || (ok && out.Data() != viaString) || (!ok && !viaString.empty())) {
        std::abort();
    }
    // Pushed in pieces of a size the input picks, it reads the same.
    const std::size_t piece = 1 + (data[0] >> 1);
    protect::ProtectedTextReader reader(password);
    protect::MemoryStream pushed;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        std::string part = text.substr(at, piece);
        reader.Push({reinterpret_cast<std::uint8_t*>(part.data()), part.size()}, pushed);
    }
    if (reader.Finish(pushed) != ok || (ok && pushed.Data() != viaString)) {
        std::abort();
    }
    try {
        if (protect::DecryptText(text, password) != viaString) {
            std::abort();
        }
    } catch (const protect::IntegrityError&) {
        if (ok) {
            std::abort();
        }
    }
    return 0;
}
