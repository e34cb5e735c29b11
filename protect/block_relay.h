#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "byte_stream.h"

namespace protect {

// Leaves new elements uninitialised: a block is always filled before it is
// read, and zero-filling every block it grows would cost a pass over the data.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(place)) U;
        } else {
            ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
        }
    }
};

// Runs a text through a transformation made in place, block by block, with
// the calling thread doing nothing but the transformation: a helper thread
// reads the blocks ahead and writes the transformed ones behind. Blocks go
// round (read, transformed, written, read again), so nothing is copied and
// memory stays fixed. A short text, and the first blocks of a long one, are
// done on the calling thread alone.
class BlockRelay {
public:
    using Block = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;
    // Fills the block (resizing it) with the next part of the text; false
    // once the text has ended.
    using ReadBlock = std::function<bool(Block&)>;
    // Transforms the block in place and returns the part to write.
    using Transform = std::function<std::span<std::uint8_t>(std::span<std::uint8_t>)>;

    BlockRelay(ReadBlock read, Transform transform, ByteStream& out);
    ~BlockRelay();
    BlockRelay(const BlockRelay&) = delete;
    BlockRelay& operator=(const BlockRelay&) = delete;

    // Runs the whole text through. A failure to read is raised after the
    // blocks before it are written; a failure to write at once.
    void Run();

private:
    struct Transformed {
        Block block;
        std::span<std::uint8_t> part;
    };

    bool StartHelper();
    void Help();
    bool HelperHasWork() const;
    void ReadNext(std::unique_lock<std::mutex>& lock);
    void WriteNext(std::unique_lock<std::mutex>& lock);
    void StopHelper();

    ReadBlock read_;
    Transform transform_;
    ByteStream& out_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> filled_;
    std::deque<Transformed> transformed_;
    std::vector<Block> spare_;
    std::size_t blocks_ = 0;
    bool inputEnded_ = false;
    bool transformDone_ = false;
    bool stopped_ = false;
    std::exception_ptr readFailure_;
    std::exception_ptr writeFailure_;
    std::thread helper_;
};

}  // namespace protect
