/*
 * Writes a file under a temporary name in the destination's directory and renames it into place
 * only on Commit. An uncommitted StagedFile removes its temporary file when destroyed. A
 * moved-from object counts as committed, so only the new owner cleans up.
 */
#include "staged_file.h"

#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

namespace logivorn {
namespace {

// Short, so that a destination with a long name still gets a valid one.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& destination)
{
    // The name has two random 32-bit values in hex, 30 characters in all, which fits the 40-byte
    // buffer.
    std::random_device random;
    char name[40];
    std::snprintf(name, sizeof name, ".logivorn-%08x%08x.tmp", random(), random());
    // The temporary file sits beside the destination, in the same directory, so Commit only
    // renames it.
    return destination.parent_path() / name;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path destination)
    : destination_(std::move(destination)), temporary_(TemporaryPathBeside(destination_))
{
    try {
        // Opened in CreateNew mode. A failure is reported under the destination's name with the
        // same error code, not under the temporary name.
        stream_ = std::make_unique<protect::FileStream>(temporary_, protect::FileStream::Mode::CreateNew);
    } catch (const protect::FileError& error) {
        throw protect::FileError(protect::CannotCreateFileMessage(destination_, error.Code()), error.Code());
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      stream_(std::move(other.stream_)),
      committed_(std::exchange(other.committed_, true))
{
}

StagedFile::~StagedFile()
{
    if (!committed_) {
        // The stream is closed before removing the file; a failed removal is ignored, since a
        // destructor must not throw.
        stream_.reset();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void StagedFile::Commit()
{
    // Flushed before the rename, so the destination gets every byte written.
    stream_->Flush();
    std::error_code error;
    std::filesystem::rename(temporary_, destination_, error);
    if (error) {
        // committed_ stays false on failure, so the destructor still removes the temporary file.
        throw protect::FileError(protect::CannotCreateFileMessage(destination_, error), error);
    }
    committed_ = true;
}

}  // namespace logivorn
