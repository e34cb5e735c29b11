// The zip reader on any bytes: it lists what it can, opens each member and
// reads it through, and fails only with its own errors, never beyond the
// bytes it was given nor beyond the ratio it allows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zip_archive.h"

namespace {

class MemoryAccess final : public archive::RandomAccess {
public:
    MemoryAccess(const std::uint8_t* data, std::size_t size) : data_(data, data + size) {}
    std::uint64_t Size() const override { return data_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override
    {
        if (offset >= data_.size()) {
            return 0;
        }
        const std::size_t taken = std::min<std::size_t>(count, data_.size() - std::size_t(offset));
        std::memcpy(buffer, data_.data() + offset, taken);
        return taken;
    }

private:
    // A copy of its own, so that a read past the end is caught.
    std::vector<std::uint8_t> data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryAccess bytes(data, size);
    try {
        const archive::ZipArchive archive(bytes);
        for (const archive::ZipMember& member : archive.Members()) {
            try {
                const auto stream = archive.Open(member);
                std::vector<char> piece(4096);
                std::uint64_t read = 0;
                for (std::size_t got; (got = stream->Read(piece.data(), piece.size())) != 0;) {
                    read += got;
                }
                // Whatever a member declares, it gives no more than allowed.
                if (read >
                    std::max<std::uint64_t>(archive::kZipRatioFreeBytes, archive::kZipMaxRatio * size) +
                        4096) {
                    std::abort();
                }
            } catch (const archive::ZipError&) {
            }
        }
    } catch (const archive::ZipError&) {
    }
    return 0;
}
