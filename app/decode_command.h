#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "first_line.h"
#include "staged_file.h"
#include "streams.h"

namespace logivorn {

inline constexpr char16_t kBuiltInPassphrase[] = u"rxkB7Przesylanie";
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
inline constexpr char kDecodedMessage[] = "Plik zdekodowany prawidłowo: ";

// Whether a file is named as a log: its extension is ".zqs", in any case.
bool IsLogName(const std::filesystem::path& path);

// Where a log's decoded text goes: beside the log, with every ".zqs" in the
// file name (any letter case) replaced by ".txt", or ".txt" appended to a
// name without one, so that a decode never writes over its own input.
std::filesystem::path OutputPathFor(const std::filesystem::path& input);

// Writes the decoded text of a log, read from a stream of the given size
// (0 when unknown), to output: the UTF-8 byte-order mark, then the text in
// UTF-8, as it is deciphered. Raises "Wykryto błąd integralności" when the
// log fails to decipher or verify, after what it wrote so far. Returns
// whether the text was verified: false for one without a digest, which is
// taken whole.
bool DecodeLog(protect::ByteStream& log, std::uint64_t size, protect::ByteStream& output,
               const ReadProgress& progress = {});
// The same for a log file.
bool DecodeLogTo(const std::filesystem::path& input, protect::ByteStream& output,
                 const ReadProgress& progress = {}, std::stop_token stop = {});

// A decoded log's output file: complete, in place, and open until the
// object goes away.
class DecodedLog {
public:
    DecodedLog(StagedFile file, bool verified) : file_(std::move(file)), verified_(verified) {}
    const std::filesystem::path& OutputPath() const { return file_.Destination(); }
    // False for a text without a digest, taken whole.
    bool Verified() const { return verified_; }

private:
    StagedFile file_;
    bool verified_;
};

// Decodes a log into the file OutputPathFor names, or into output when
// given. On any failure the output path keeps what it held before. An
// output that is the log itself, by any name, is refused. When the output
// cannot be created, the log is still read through, so that a log that
// fails to verify says so first. A stop request ends the decode, also while
// it waits for a pipe.
DecodedLog DecodeLogFile(const std::filesystem::path& input, const ReadProgress& progress = {},
                         std::stop_token stop = {});
DecodedLog DecodeLogFileTo(const std::filesystem::path& input, const std::filesystem::path& output,
                           const ReadProgress& progress = {}, std::stop_token stop = {});

// The confirmation text for a decoded log.
std::string DecodedMessage(const std::filesystem::path& outputPath);

}  // namespace logivorn
