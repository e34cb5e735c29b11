#pragma once

// The loop that reads a protected text from a stream and runs it through
// the engine's two stages (text_stages.h), on two threads once the text
// outgrows its first blocks.

#include <string_view>

#include "byte_stream.h"

namespace protect {

// Reads a protected text from in and writes its payload to payload as it
// goes. Returns false when the text fails to decipher or its digest does
// not match; what reached payload is then not to be used. A text without a
// tag is passed on whole, unverified, with true; tagged, when given, tells
// whether the text had one. Errors of the streams themselves propagate.
// Once a text outgrows its first blocks, the calling thread deciphers (and
// hashes, where the cryptographic service does both at once), a helper
// (block_relay.h) hashes (elsewhere) and writes to payload, and reading
// in (and taking off the armour) falls to whichever of the two is free,
// one at a time.
bool ReadProtectedText(ByteStream& in, ByteStream& payload, std::string_view password,
                       bool* tagged = nullptr);

}  // namespace protect
