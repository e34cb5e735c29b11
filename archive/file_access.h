#pragma once

#include <cstdint>

#include "file_system.h"
#include "zip_archive.h"

namespace archive {

// An open file as RandomAccess.
class FileAccess final : public RandomAccess {
public:
    explicit FileAccess(const sys::File& file) : file_(file), size_(file.Size().value_or(0)) {}
    // A file of size bytes written since it was opened.
    FileAccess(const sys::File& file, std::uint64_t size) : file_(file), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override
    {
        return file_.ReadAt(offset, buffer, count);
    }

private:
    const sys::File& file_;
    std::uint64_t size_;
};

}  // namespace archive
