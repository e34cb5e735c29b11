#include "staged_file.h"

#include "errors.h"
#include "messages.h"

#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

namespace sys {
namespace {

// Short, so that a destination with a long name still gets a valid one.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& destination)
{
    // Seeded once a thread: a random device costs more to open than a small
    // log takes to decode. Creating the file exclusively settles a clash.
    thread_local std::mt19937_64 random(std::random_device{}());
    char name[40];
    std::snprintf(name, sizeof name, ".logivorn-%016llx.tmp", static_cast<unsigned long long>(random()));
    return destination.parent_path() / name;
}

sys::FileError CannotCreate(const std::filesystem::path& path, std::error_code reason)
{
    return sys::FileError(messages::CannotCreateFileMessage(path, reason), reason);
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path destination, const sys::File* like,
                       std::shared_ptr<const sys::Folder> in)
    : destination_(std::move(destination)),
      temporary_(TemporaryPathBeside(destination_)),
      like_(like),
      in_(std::move(in))
{
    const Occupant occupant = OccupantOf(destination_, in_.get());
    if (occupant == Occupant::ReadOnly) {
        throw CannotCreate(destination_, PermissionDenied());
    }
    // A log is never replaced by its own text, whatever name leads to it (a
    // link, another name of the same file); only something there can be it.
    if (occupant != Occupant::None && like_ != nullptr && IdentityOf(destination_) == like_->Identity()) {
        throw protect::Error(
            messages::FileMessage(messages::FileAction::Create, destination_, messages::kIsTheLogItself));
    }
    try {
        // Nameless, so that nothing of it remains should the process die;
        // else under a name, removed on every way out but a death.
        stream_ = sys::FileStream::CreateNameless(destination_, in_.get());
        if (!stream_) {
            removal_ = std::make_unique<RemovedOnStop>(temporary_, [this] {
                stream_ = std::make_unique<sys::FileStream>(temporary_, sys::FileStream::Mode::CreateNew,
                                                            std::stop_token(), in_.get());
            });
        }
    } catch (const sys::FileError& error) {
        throw CannotCreate(destination_, error.Code());
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      like_(other.like_),
      in_(std::move(other.in_)),
      removal_(std::move(other.removal_)),
      stream_(std::move(other.stream_)),
      committed_(std::exchange(other.committed_, true))
{
}

StagedFile::~StagedFile()
{
    if (!committed_ && removal_) {
        stream_.reset();
        sys::RemoveFile(temporary_, in_.get());
    }
}

void StagedFile::Commit()
{
    stream_->Flush();
    try {
        if (!removal_) {
            if (stream_->Handle().NameAs(destination_, like_, in_.get())) {
                committed_ = true;
                return;
            }
            // Something is there to replace: a rename does it at once, from
            // a name held only for that instant.
            removal_ = std::make_unique<RemovedOnStop>(temporary_, [this] {
                if (!stream_->Handle().NameAs(temporary_, like_, in_.get())) {
                    throw std::system_error(std::make_error_code(std::errc::file_exists));
                }
            });
        }
        removal_->Release(
            [this] { stream_->Handle().MoveIntoPlace(temporary_, destination_, like_, in_.get()); });
    } catch (const std::system_error& error) {
        throw CannotCreate(destination_, error.code());
    }
    committed_ = true;
    removal_.reset();
}

}  // namespace sys
