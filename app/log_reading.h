#pragma once

// A log's decode from a stream, as the programs read their logs: files,
// archives' members and standard input.

#include <cstdint>

#include "byte_stream.h"
#include "first_line.h"
#include "log_decoder.h"

namespace logivorn {

// Writes the decoded text of a log, read from a stream of the given size
// (0 when unknown), to output: the UTF-8 byte-order mark, then the text in
// UTF-8. A first line that fails, or has no digest, within the log's first
// kLogHeadBytes is told apart before anything is written: the log is then
// read again leniently (log_repair.h), its text kept aside until its digest
// verifies, and taken as repaired. Otherwise, or for a longer first line,
// the line is read as every log is, its text written as it is deciphered.
// Raises LogIntegrityError, with its diagnosis, when the log fails to
// decipher or verify (after what it wrote so far of a long line); a text
// without a digest is taken whole, with the diagnosis as its note.
LogVerdict DecodeLog(protect::ByteStream& log, std::uint64_t size, protect::ByteStream& output,
                     const ReadProgress& progress = {});

}  // namespace logivorn
