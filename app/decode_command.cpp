#include "decode_command.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "RSALib.h"
#include "codepage.h"
#include "errors.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

constexpr std::string_view kInputExtension = ".zqs";
constexpr std::string_view kOutputExtension = ".txt";

bool MatchesIgnoringCase(std::string_view text, std::string_view pattern)
{
    return std::equal(text.begin(), text.end(), pattern.begin(), pattern.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

class DiscardingStream final : public protect::ByteStream {
public:
    void WriteBuffer(const void*, std::size_t) override {}
};

}  // namespace

bool IsLogName(const std::filesystem::path& path)
{
    return MatchesIgnoringCase(protect::Utf8Path(path.extension()), kInputExtension);
}

std::filesystem::path OutputPathFor(const std::filesystem::path& input)
{
    const std::string name = protect::Utf8Path(input.filename());
    std::string output;
    bool replaced = false;
    for (std::size_t n = 0; n < name.size();) {
        if (MatchesIgnoringCase(std::string_view(name).substr(n, kInputExtension.size()), kInputExtension)) {
            output += kOutputExtension;
            n += kInputExtension.size();
            replaced = true;
        } else {
            output += name[n++];
        }
    }
    if (!replaced) {
        output += kOutputExtension;
    }
    return input.parent_path() / protect::PathFromUtf8(output);
}

bool DecodeLog(protect::ByteStream& log, std::uint64_t size, protect::ByteStream& output,
               const ReadProgress& progress)
{
    FirstLineStream line(log, size, progress);
    output.Write(kUtf8ByteOrderMark);
    protect::AnsiToUtf8Stream utf8(output);
    bool tagged = false;
    if (!protect::ReadProtectedText(line, utf8, protect::WideToAnsi(kBuiltInPassphrase), &tagged)) {
        throw protect::IntegrityError();
    }
    return tagged;
}

bool DecodeLogTo(const std::filesystem::path& input, protect::ByteStream& output,
                 const ReadProgress& progress, std::stop_token stop)
{
    protect::FileStream log(input, protect::FileStream::Mode::OpenRead, std::move(stop));
    return DecodeLog(log, log.Size(), output, progress);
}

DecodedLog DecodeLogFile(const std::filesystem::path& input, const ReadProgress& progress,
                         std::stop_token stop)
{
    return DecodeLogFileTo(input, OutputPathFor(input), progress, std::move(stop));
}

DecodedLog DecodeLogFileTo(const std::filesystem::path& input, const std::filesystem::path& outputPath,
                           const ReadProgress& progress, std::stop_token stop)
{
    protect::FileStream log(input, protect::FileStream::Mode::OpenRead, std::move(stop));
    std::optional<StagedFile> output;
    try {
        if (protect::IdentityOf(outputPath) == log.Handle().Identity()) {
            throw protect::Error("Cannot create file \"" + protect::Utf8Path(outputPath) +
                                 "\". It is the log itself");
        }
        output.emplace(outputPath, &log.Handle());
    } catch (const protect::Error&) {
        DiscardingStream nowhere;
        DecodeLog(log, log.Size(), nowhere, progress);
        throw;
    }
    const bool verified = DecodeLog(log, log.Size(), output->Stream(), progress);
    output->Commit();
    return DecodedLog(std::move(*output), verified);
}

std::string DecodedMessage(const std::filesystem::path& outputPath)
{
    return kDecodedMessage + protect::Utf8Path(outputPath);
}

}  // namespace logivorn
