#include "decode_command.h"
#include "messages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "RSALib.h"
#include "codepage.h"
#include "errors.h"
#include "log_decoder.h"
#include "other_formats.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

class DiscardingStream final : public protect::ByteStream {
public:
    void WriteBuffer(const void*, std::size_t) override {}
};

// A file read on, keeping its first bytes, so that a file that fails as a
// log can be told apart as another container.
class HeadKeepingStream final : public protect::ByteStream {
public:
    explicit HeadKeepingStream(protect::ByteStream& source) : source_(source) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t got = source_.Read(buffer, count);
        const std::size_t keep = std::min(got, kFormatHeadBytes - kept_);
        std::copy_n(static_cast<const std::uint8_t*>(buffer), keep, head_.begin() + kept_);
        kept_ += keep;
        return got;
    }
    std::span<const std::uint8_t> Head() const { return {head_.data(), kept_}; }

private:
    protect::ByteStream& source_;
    std::array<std::uint8_t, kFormatHeadBytes> head_{};
    std::size_t kept_ = 0;
};

// A log file's decode, a file that is another container named as such
// rather than called a damaged log.
template <typename Decode>
auto NamingOtherFormats(const std::filesystem::path& input, sys::FileStream& log, Decode decode)
{
    HeadKeepingStream kept(log);
    try {
        return decode(kept);
    } catch (const protect::IntegrityError&) {
        if (auto message = OtherFormatMessage(sys::Utf8Path(input), kept.Head())) {
            throw protect::Error(*message);
        }
        throw;
    }
}

// The file a link at path leads to, through every link on the way.
std::filesystem::path FileOfLink(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) {
        return path;
    }
    std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) {
        throw sys::FileError(messages::CannotCreateFileMessage(path, error), error);
    }
    return target;
}

// The decode behind every file output: a device is written into, a file
// replaced only by the complete text.
DecodedLog DecodeInto(protect::ByteStream& log, std::uint64_t size, const sys::File* logFile,
                      const std::filesystem::path& outputPath, OutputLink link, const ReadProgress& progress,
                      std::shared_ptr<const sys::Folder> in = nullptr)
{
    std::unique_ptr<sys::FileStream> device;
    std::optional<sys::StagedFile> output;
    try {
        // A pipe the user names may get its reader later; one at a name the
        // program chose must have it now, or a stray pipe would hold the
        // decode up for ever.
        device = sys::FileStream::OpenDevice(
            outputPath,
            link == OutputLink::Follow ? sys::File::PipeReader::WaitFor : sys::File::PipeReader::Require,
            in.get());
        if (!device) {
            output.emplace(link == OutputLink::Follow ? FileOfLink(outputPath) : outputPath, logFile,
                           std::move(in));
        }
    } catch (const protect::Error&) {
        DiscardingStream nowhere;
        DecodeLog(log, size, nowhere, progress);
        throw;
    }
    if (device) {
        const bool verified = DecodeLog(log, size, *device, progress);
        device->Flush();
        return DecodedLog(outputPath, std::move(device), verified);
    }
    const bool verified = DecodeLog(log, size, output->Stream(), progress);
    output->Commit();
    return DecodedLog(outputPath, std::move(*output), verified);
}

}  // namespace

std::u16string LoadFileToStr(const std::filesystem::path& FileName)
{
    sys::FileStream file(FileName, sys::FileStream::Mode::OpenRead);
    FirstLineStream line(file, file.Size());
    protect::MemoryStream content;
    protect::CopyStream(line, content);
    return protect::AnsiToWide(content.Data());
}

std::filesystem::path OutputPathFor(const std::filesystem::path& input)
{
    return input.parent_path() / sys::PathFromUtf8(OutputNameFor(sys::Utf8Path(input.filename())));
}

bool DecodeLogTo(const std::filesystem::path& input, protect::ByteStream& output,
                 const ReadProgress& progress, std::stop_token stop)
{
    sys::FileStream log(input, sys::FileStream::Mode::OpenRead, std::move(stop));
    return NamingOtherFormats(
        input, log, [&](protect::ByteStream& kept) { return DecodeLog(kept, log.Size(), output, progress); });
}

DecodedLog::DecodedLog(std::filesystem::path outputPath, sys::StagedFile file, bool verified)
    : outputPath_(std::move(outputPath)), file_(std::move(file)), verified_(verified)
{
}

DecodedLog::DecodedLog(std::filesystem::path outputPath, std::unique_ptr<sys::FileStream> device,
                       bool verified)
    : outputPath_(std::move(outputPath)), device_(std::move(device)), verified_(verified)
{
}

DecodedLog DecodeLogFile(const std::filesystem::path& input, const ReadProgress& progress,
                         std::stop_token stop)
{
    return DecodeLogFileTo(input, OutputPathFor(input), OutputLink::Replace, progress, std::move(stop));
}

DecodedLog DecodeLogFileTo(const std::filesystem::path& input, const std::filesystem::path& outputPath,
                           OutputLink link, const ReadProgress& progress, std::stop_token stop,
                           std::shared_ptr<const sys::Folder> in)
{
    sys::FileStream log(input, sys::FileStream::Mode::OpenRead, std::move(stop));
    return NamingOtherFormats(input, log, [&](protect::ByteStream& kept) {
        return DecodeInto(kept, log.Size(), &log.Handle(), outputPath, link, progress, std::move(in));
    });
}

DecodedLog DecodeLogStreamTo(protect::ByteStream& log, std::uint64_t size,
                             const std::filesystem::path& output, OutputLink link, const sys::File* from,
                             const ReadProgress& progress, std::shared_ptr<const sys::Folder> in)
{
    return DecodeInto(log, size, from, output, link, progress, std::move(in));
}

std::string DecodedMessage(const std::filesystem::path& outputPath)
{
    return DecodedMessageFor(sys::Utf8Path(outputPath));
}

std::string UnverifiedMessage(const std::filesystem::path& outputPath)
{
    return UnverifiedMessageFor(sys::Utf8Path(outputPath));
}

}  // namespace logivorn
