#include "streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "file_system.h"

namespace protect {
namespace {

constexpr std::size_t kFileBufferSize = 256 * 1024;
// Replacing a file by renaming another over it makes the file system write
// the new file's data out first, so that a crash never leaves the name on an
// empty file. Starting that writing as the file grows spreads it over the
// time spent producing the file, rather than leaving it all to the rename.
constexpr std::uint64_t kWriteBackStep = 8 << 20;

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
    std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::error_code LastErrorCode()
{
    return {errno, std::generic_category()};
}

std::string QuotedPathMessage(const char* what, const std::filesystem::path& path, std::error_code reason)
{
    return std::string(what) + " \"" + path.string() + "\". " + reason.message();
}

}  // namespace

std::size_t ByteStream::Read(void*, std::size_t)
{
    throw Error("Stream read error");
}

void ByteStream::WriteBuffer(const void*, std::size_t)
{
    throw Error(kStreamWriteError);
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count)
{
    std::size_t take = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, take);
    position_ += take;
    return take;
}

void MemoryStream::WriteBuffer(const void* buffer, std::size_t count)
{
    data_.append(static_cast<const char*>(buffer), count);
}

FileStream::FileStream(const std::filesystem::path& path, Mode mode) : path_(path)
{
    file_ = OpenFile(path, mode == Mode::OpenRead ? "rb" : "wbx");
    if (file_ == nullptr) {
        const std::error_code error = LastErrorCode();
        throw FileError(mode == Mode::OpenRead ? QuotedPathMessage("Cannot open file", path, error)
                                               : CannotCreateFileMessage(path, error),
                        error);
    }
    // Readers take large pieces, which then go straight from the system to
    // them; writers get a large buffer.
    if (mode == Mode::OpenRead) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
    } else {
        // The C library sizes a buffer it allocates itself by the file
        // system's block, whatever size is asked for, so we give it ours.
        writeBuffer_ = std::make_unique<char[]>(kFileBufferSize);
        std::setvbuf(file_, writeBuffer_.get(), _IOFBF, kFileBufferSize);
    }
    // Pipes and devices have no size: file_size fails for them, leaving 0.
    std::error_code noSize;
    if (mode == Mode::OpenRead) {
        const std::uintmax_t size = std::filesystem::file_size(path, noSize);
        size_ = noSize ? 0 : size;
    }
}

FileStream::~FileStream()
{
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::size_t FileStream::Read(void* buffer, std::size_t count)
{
    std::size_t got = std::fread(buffer, 1, count, file_);
    if (got < count && std::ferror(file_)) {
        throw Error(QuotedPathMessage("Cannot read file", path_, LastErrorCode()));
    }
    return got;
}

void FileStream::WriteBuffer(const void* buffer, std::size_t count)
{
    if (count != 0 && std::fwrite(buffer, 1, count, file_) != count) {
        throw Error(kStreamWriteError);
    }
    written_ += count;
    // Bytes more than a buffer back have certainly reached the system.
    if (written_ >= writeBackStarted_ + kWriteBackStep + kFileBufferSize) {
        const std::uint64_t upTo = written_ - kFileBufferSize;
        StartWriteBack(file_, writeBackStarted_, upTo);
        writeBackStarted_ = upTo;
    }
}

void FileStream::Flush()
{
    if (std::fflush(file_) != 0) {
        throw Error(kStreamWriteError);
    }
}

void CopyStream(ByteStream& source, ByteStream& target)
{
    std::vector<char> buffer(64 * 1024);
    while (std::size_t got = source.Read(buffer.data(), buffer.size())) {
        target.WriteBuffer(buffer.data(), got);
    }
}

std::string CannotCreateFileMessage(const std::filesystem::path& path, std::error_code reason)
{
    return QuotedPathMessage("Cannot create file", path, reason);
}

}  // namespace protect
