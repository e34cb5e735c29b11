#pragma once

#include <filesystem>
#include <memory>

#include "process_setup.h"
#include "streams.h"

namespace sys {

// A new file written under a temporary name in its destination's folder and
// moved to the destination only by Commit, so that the destination holds
// either its old content or the complete new one. The temporary file is
// readable by its owner alone; the destination keeps the access rights of
// the file it replaces, or takes those of like (when given) within the
// system's defaults. Replacing a symbolic link replaces the link itself,
// never the file it points to. An existing file the user may not write is
// not replaced, nor like itself (reached through a link or another name). Until Commit, the temporary file is
// removed when the object goes away, or when a stop signal ends the program. With in, the files are made in
// that folder, held open, under the destination's file name.
class StagedFile {
public:
    explicit StagedFile(std::filesystem::path destination, const sys::File* like = nullptr,
                        std::shared_ptr<const sys::Folder> in = nullptr);
    ~StagedFile();
    StagedFile(StagedFile&&) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;

    sys::FileStream& Stream() { return *stream_; }
    const std::filesystem::path& Destination() const { return destination_; }
    // Writes out the content and puts it in the destination's place. The
    // file stays open until the object goes away.
    void Commit();

private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    const sys::File* like_;
    std::shared_ptr<const sys::Folder> in_;
    std::unique_ptr<RemovedOnStop> removal_;
    std::unique_ptr<sys::FileStream> stream_;
    bool committed_ = false;
};

}  // namespace sys
