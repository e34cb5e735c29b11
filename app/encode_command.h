#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "streams.h"

namespace logivorn {

// UTF-8 text in the code page. Raises an error naming the line and the
// first character the code page cannot hold, or the first malformed byte.
std::string Utf8ToAnsi(std::string_view utf8);

// Writes the protected text of a UTF-8 text (a leading byte-order mark is
// dropped) as the first line of output, under the built-in passphrase.
void EncodeLog(std::string_view utf8Text, protect::ByteStream& output);

}  // namespace logivorn
