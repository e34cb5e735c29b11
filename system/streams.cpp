#include "streams.h"
#include "messages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "utf8_path.h"

namespace sys {
namespace {

constexpr std::size_t zqFileBufferSize = 256 * 1024;
// Replacing a file by renaming another over it makes the file system write
// the new file's data out first, so that a crash never leaves the name on an
// empty file. Starting that writing as the file grows spreads it over the
// time spent producing the file, rather than leaving it all to the rename.
constexpr std::uint64_t zqWriteBackStep = 8 << 20;

}  // namespace

FileStream::FileStream(const std::filesystem::path& path, Mode mode, std::stop_token stop, const Folder* in)
    : path_(path)
{
    try {
        file_ =
            mode == Mode::OpenRead ? File::OpenForReading(path, std::move(stop)) : File::CreateNew(path, in);
    } catch (const std::system_error& error) {
        throw FileError(mode == Mode::OpenRead
                            ? messages::FileMessage(messages::FileAction::Open, path, error.code())
                            : messages::CannotCreateFileMessage(path, error.code()),
                        error.code());
    }
    if (mode == Mode::CreateNew) {
        // Not zero-filled: a buffer is always written before it is read.
        writeBuffer_ = std::make_unique_for_overwrite<char[]>(zqFileBufferSize);
        writeBufferSize_ = zqFileBufferSize;
    }
}

FileStream::FileStream(const std::filesystem::path& path, std::unique_ptr<File> file)
    : path_(path),
      file_(std::move(file)),
      writeBuffer_(std::make_unique_for_overwrite<char[]>(zqFileBufferSize)),
      writeBufferSize_(zqFileBufferSize)
{
}

std::unique_ptr<FileStream> FileStream::CreateNameless(const std::filesystem::path& destination,
                                                       const Folder* in)
{
    try {
        std::unique_ptr<File> file = File::CreateNameless(destination, in);
        return file ? std::unique_ptr<FileStream>(new FileStream(destination, std::move(file))) : nullptr;
    } catch (const std::system_error& error) {
        throw FileError(messages::CannotCreateFileMessage(destination, error.code()), error.code());
    }
}

std::unique_ptr<FileStream> FileStream::OpenDevice(const std::filesystem::path& path, File::PipeReader reader,
                                                   const Folder* in)
{
    try {
        std::unique_ptr<File> device = File::OpenDeviceForWriting(path, reader, in);
        return device ? std::unique_ptr<FileStream>(new FileStream(path, std::move(device))) : nullptr;
    } catch (const std::system_error& error) {
        throw FileError(messages::CannotCreateFileMessage(path, error.code()), error.code());
    }
}

// Readers take large pieces, which go straight from the system to them.
std::size_t FileStream::Read(void* buffer, std::size_t count)
{
    try {
        return file_->Read(buffer, count);
    } catch (const std::system_error& error) {
        throw protect::Error(messages::FileMessage(messages::FileAction::Read, path_, error.code()));
    }
}

void FileStream::WriteBuffer(const void* buffer, std::size_t count)
{
    auto bytes = static_cast<const char*>(buffer);
    if (buffered_ + count > writeBufferSize_) {
        Flush();
    }
    if (count >= writeBufferSize_) {
        try {
            file_->Write(bytes, count);
        } catch (const std::system_error&) {
            throw protect::Error(protect::zqStreamWriteError);
        }
    } else {
        std::memcpy(writeBuffer_.get() + buffered_, bytes, count);
        buffered_ += count;
    }
    written_ += count;
    // Bytes more than a buffer back have certainly reached the system.
    if (written_ >= writeBackStarted_ + zqWriteBackStep + zqFileBufferSize) {
        const std::uint64_t upTo = written_ - zqFileBufferSize;
        file_->StartWriteBack(writeBackStarted_, upTo);
        writeBackStarted_ = upTo;
    }
}

void FileStream::Flush()
{
    if (buffered_ == 0) {
        return;
    }
    try {
        file_->Write(writeBuffer_.get(), buffered_);
    } catch (const std::system_error&) {
        throw protect::Error(protect::zqStreamWriteError);
    }
    buffered_ = 0;
}

}  // namespace sys
