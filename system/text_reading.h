#pragma once

// The loop that reads a protected text from a stream and pushes it through
// the engine (protect::ProtectedTextReader), on two threads once the text
// outgrows its first blocks.

#include <string_view>

#include "byte_stream.h"

namespace sys {

// Reads a protected text from in and writes its payload to payload as it
// goes. Returns false when the text fails to decipher or its digest does
// not match; what reached payload is then not to be used. A text without a
// tag is passed on whole, unverified, with true; tagged, when given, tells
// whether the text had one. Errors of the streams themselves propagate.
// Once a text outgrows its first blocks, the calling thread deciphers (and
// hashes, where the cryptographic service does both at once), a helper
// hashes (elsewhere) and writes to payload, and reading in (and taking off
// the armour) falls to whichever of the two is free, one at a time.
bool ReadProtectedText(protect::ByteStream& in, protect::ByteStream& payload, std::string_view password,
                       bool* tagged = nullptr);

}  // namespace sys
