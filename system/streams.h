#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "byte_stream.h"
#include "messages.h"
#include "errors.h"
#include "file_system.h"

namespace sys {

// A file that could not be opened or created, with the system's error number.
class FileError : public protect::Error {
public:
    FileError(std::string message, std::error_code code) : protect::Error(std::move(message)), code_(code) {}
    std::error_code Code() const noexcept { return code_; }

private:
    std::error_code code_;
};

// A file, either opened for reading or created new for writing. Creating
// never opens an existing file, and so never follows a symbolic link.
// Reading ends with StoppedError once stop is requested, also while it
// waits for a pipe.
class FileStream final : public protect::ByteStream {
public:
    // A file created new is made in the folder in, when given, under
    // path's file name; path names it in messages.
    enum class Mode { OpenRead, CreateNew };
    FileStream(const std::filesystem::path& path, Mode mode, std::stop_token stop = {},
               const Folder* in = nullptr);
    // An existing device or pipe at path (links followed, except in a
    // folder in), opened for writing as it is; nothing when path leads to
    // no such thing.
    // A new file for destination that has no name until its handle names
    // it (File::CreateNameless); nothing where the system makes no such
    // files. Raises FileError naming destination.
    static std::unique_ptr<FileStream> CreateNameless(const std::filesystem::path& destination,
                                                      const Folder* in = nullptr);
    static std::unique_ptr<FileStream> OpenDevice(const std::filesystem::path& path, File::PipeReader reader,
                                                  const Folder* in = nullptr);

    std::size_t Read(void* buffer, std::size_t count) override;
    void WriteBuffer(const void* buffer, std::size_t count) override;
    // The file's size when opened; 0 when it has none (a pipe, a device).
    std::uint64_t Size() const { return file_->Size().value_or(0); }
    // Writes out what is buffered; raises on failure.
    void Flush();
    File& Handle() { return *file_; }
    const File& Handle() const { return *file_; }

private:
    FileStream(const std::filesystem::path& path, std::unique_ptr<File> file);

    std::filesystem::path path_;
    std::unique_ptr<File> file_;
    std::unique_ptr<char[]> writeBuffer_;
    std::size_t writeBufferSize_ = 0;
    std::size_t buffered_ = 0;
    // Bytes written, and how many of them the system was asked to write out.
    std::uint64_t written_ = 0;
    std::uint64_t writeBackStarted_ = 0;
};

}  // namespace sys
