#pragma once

#include <filesystem>
#include <string>

#include "first_line.h"
#include "staged_file.h"
#include "streams.h"

namespace logivorn {

inline constexpr char16_t kBuiltInPassphrase[] = u"rxkB7Przesylanie";
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
inline constexpr char kDecodedMessage[] = "Plik zdekodowany prawidłowo: ";

// Where a log's decoded text goes: beside the log, with every ".zqs" in the
// file name (any letter case) replaced by ".txt", or ".txt" appended to a
// name without one, so that a decode never writes over its own input.
std::filesystem::path OutputPathFor(const std::filesystem::path& input);

// Writes the decoded text of a log to output: the UTF-8 byte-order mark,
// then the text in UTF-8. Raises "Wykryto błąd integralności" when the log
// fails to decipher or verify, after what it wrote so far.
void DecodeLogTo(const std::filesystem::path& input, protect::ByteStream& output,
                 const ReadProgress& progress = {});

// A decoded log's output file: complete, in place, and open until the
// object goes away.
class DecodedLog {
public:
    explicit DecodedLog(StagedFile file) : file_(std::move(file)) {}
    const std::filesystem::path& OutputPath() const { return file_.Destination(); }

private:
    StagedFile file_;
};

// Decodes a log into the file OutputPathFor names. On any failure the
// output path keeps what it held before.
DecodedLog DecodeLogFile(const std::filesystem::path& input, const ReadProgress& progress = {});

// The confirmation text for a decoded log.
std::string DecodedMessage(const std::filesystem::path& outputPath);

}  // namespace logivorn
