#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "first_line.h"
#include "log_decoder.h"
#include "log_text.h"
#include "staged_file.h"
#include "streams.h"

namespace logivorn {

// The first line of the file, converted from the code page.
std::u16string LoadFileToStr(const std::filesystem::path& FileName);

// Where a log's decoded text goes: beside the log, named by OutputNameFor.
std::filesystem::path OutputPathFor(const std::filesystem::path& input);

// DecodeLog (log_reading.h) for a log file.
LogVerdict DecodeLogTo(const std::filesystem::path& input, protect::ByteStream& output,
                       const ReadProgress& progress = {}, std::stop_token stop = {});

// A decoded log's output: complete, in place, and open until the object
// goes away.
class DecodedLog {
public:
    DecodedLog(std::filesystem::path outputPath, sys::StagedFile file, LogVerdict verdict);
    DecodedLog(std::filesystem::path outputPath, std::unique_ptr<sys::FileStream> device, LogVerdict verdict);
    // As the output was named.
    const std::filesystem::path& OutputPath() const { return outputPath_; }
    // False for a text without a digest, taken whole.
    bool Verified() const { return verdict_.Verified(); }
    const LogVerdict& Verdict() const { return verdict_; }

private:
    std::filesystem::path outputPath_;
    std::optional<sys::StagedFile> file_;
    std::unique_ptr<sys::FileStream> device_;
    LogVerdict verdict_;
};

// What a symbolic link at the output path stands for: the link itself,
// replaced by the text like a file (for outputs the program names, which
// another may have planted), or the file it leads to, replaced in its own
// folder while the link stays (for outputs the user names).
enum class OutputLink { Replace, Follow };

// Decodes a log into the file OutputPathFor names, or into output when
// given. On any failure the output path keeps what it held before. An
// output that is the log itself, by any name, is refused. An existing
// output that is no file or folder (a device, a pipe) is written into as it
// is, never replaced. When the output cannot be created, the log is still
// read through, so that a log that fails to verify says so first. A stop
// request ends the decode, also while it waits for a pipe.
DecodedLog DecodeLogFile(const std::filesystem::path& input, const ReadProgress& progress = {},
                         std::stop_token stop = {});
// How a window decodes a log to the text beside it, DecodeLogFile; tests
// may slow it down or watch it.
using Decoder = std::function<DecodedLog(const std::filesystem::path&, const ReadProgress&, std::stop_token)>;
// With in, the output is made in that folder, held open, under output's
// file name.
DecodedLog DecodeLogFileTo(const std::filesystem::path& input, const std::filesystem::path& output,
                           OutputLink link, const ReadProgress& progress = {}, std::stop_token stop = {},
                           std::shared_ptr<const sys::Folder> in = nullptr);
// The same for a log read from a stream of the given size (0 when
// unknown); a new output then takes the rights of the file the log comes
// from (an archive), when given, or else the system's default rights.
// With in, the output is made in that folder, held open, under output's
// file name.
DecodedLog DecodeLogStreamTo(protect::ByteStream& log, std::uint64_t size,
                             const std::filesystem::path& output, OutputLink link,
                             const sys::File* from = nullptr, const ReadProgress& progress = {},
                             std::shared_ptr<const sys::Folder> in = nullptr);

// The confirmation text for a decoded log.
std::string DecodedMessage(const std::filesystem::path& outputPath);

// Said of a text without a digest: a line of logivorn-cli's, and the
// windows' text in place of the confirmation.
// note, when given, tells why the text has none.
std::string UnverifiedMessage(const std::filesystem::path& outputPath, std::string_view note = {});

}  // namespace logivorn
