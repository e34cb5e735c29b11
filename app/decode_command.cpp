/*
 * Decodes a protected log into an output path and keeps that output open in a DecodedLog.
 * DecodeLogFile names the output beside the log and calls DecodeLogFileTo, which opens the log and
 * hands its handle to DecodeInto. DecodeLogStreamTo reaches DecodeInto with a stream the caller
 * supplies. DecodeInto either writes into an existing device or stages a file that is committed
 * only once DecodeLog has returned. The message helpers pass the output path to the message texts
 * as UTF-8.
 */
#include "decode_command.h"
#include "messages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "RSALib.h"
#include "codepage.h"
#include "errors.h"
#include "log_reading.h"
#include "utf8_path.h"

namespace logivorn {
namespace {

// Swallows decoded bytes, so that a log can be read through for its verdict when there is nowhere
// to write it.
class DiscardingStream final : public protect::ByteStream {
public:
    void WriteBuffer(const void*, std::size_t) override {}
};

// The file a link at path leads to, through every link on the way.
std::filesystem::path FileOfLink(const std::filesystem::path& path)
{
    std::error_code error;
    // With an error code, is_symlink gives false on failure, so a path that does not exist yet
    // comes back unchanged and is created later.
    if (!std::filesystem::is_symlink(path, error)) {
        return path;
    }
    // canonical resolves every link on the way and needs the target to exist, so a dangling link
    // ends up as a FileError.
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
    // Exactly one of these is set once the try block has passed: a device written in place, or a
    // staged file.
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
        // There is no device at the path, so a file is staged: with Follow, at the file the link
        // leads to, which leaves the link itself in place; with Replace, at the path as named.
        if (!device) {
            output.emplace(link == OutputLink::Follow ? FileOfLink(outputPath) : outputPath, logFile,
                           std::move(in));
        }
    } catch (const protect::Error&) {
        // The log is still decoded into nothing, so a DecodeLog error such as a failed
        // verification is raised ahead of the output error; if the decode succeeds, the output
        // error is rethrown.
        DiscardingStream nowhere;
        DecodeLog(log, size, nowhere, progress);
        throw;
    }
    if (device) {
        LogVerdict verdict = DecodeLog(log, size, *device, progress);
        // A device is never replaced, so its bytes are flushed before the DecodedLog takes it and
        // keeps it open.
        device->Flush();
        return DecodedLog(outputPath, std::move(device), std::move(verdict));
    }
    LogVerdict verdict = DecodeLog(log, size, output->Stream(), progress);
    // Commit is reached only after DecodeLog has returned, so an exception from the decode skips
    // it and leaves the output path untouched.
    output->Commit();
    return DecodedLog(outputPath, std::move(*output), std::move(verdict));
}

}  // namespace

std::u16string LoadFileToStr(const std::filesystem::path& FileName)
{
    sys::FileStream file(FileName, sys::FileStream::Mode::OpenRead);
    // Only the log's first line is converted.
    FirstLineStream line(file, file.Size());
    protect::MemoryStream content;
    protect::CopyStream(line, content);
    return protect::AnsiToWide(content.Data());
}

std::filesystem::path OutputPathFor(const std::filesystem::path& input)
{
    // The file name goes through UTF-8 so that OutputNameFor works on the same text on every
    // platform.
    return input.parent_path() / sys::PathFromUtf8(OutputNameFor(sys::Utf8Path(input.filename())));
}

LogVerdict DecodeLogTo(const std::filesystem::path& input, protect::ByteStream& output,
                       const ReadProgress& progress, std::stop_token stop)
{
    sys::FileStream log(input, sys::FileStream::Mode::OpenRead, std::move(stop));
    return DecodeLog(log, log.Size(), output, progress);
}

DecodedLog::DecodedLog(std::filesystem::path outputPath, sys::StagedFile file, LogVerdict verdict)
    : outputPath_(std::move(outputPath)), file_(std::move(file)), verdict_(std::move(verdict))
{
}

DecodedLog::DecodedLog(std::filesystem::path outputPath, std::unique_ptr<sys::FileStream> device,
                       LogVerdict verdict)
    : outputPath_(std::move(outputPath)), device_(std::move(device)), verdict_(std::move(verdict))
{
}

DecodedLog DecodeLogFile(const std::filesystem::path& input, const ReadProgress& progress,
                         std::stop_token stop)
{
    // Replace applies because the program chose this output name.
    return DecodeLogFileTo(input, OutputPathFor(input), OutputLink::Replace, progress, std::move(stop));
}

DecodedLog DecodeLogFileTo(const std::filesystem::path& input, const std::filesystem::path& outputPath,
                           OutputLink link, const ReadProgress& progress, std::stop_token stop,
                           std::shared_ptr<const sys::Folder> in)
{
    sys::FileStream log(input, sys::FileStream::Mode::OpenRead, std::move(stop));
    // The open log's handle goes along as the file whose rights a new output takes.
    return DecodeInto(log, log.Size(), &log.Handle(), outputPath, link, progress, std::move(in));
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

std::string UnverifiedMessage(const std::filesystem::path& outputPath, std::string_view note)
{
    return UnverifiedMessageFor(sys::Utf8Path(outputPath), note);
}

}  // namespace logivorn
