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

// Runs a text through two stages, block by block, on two threads: the
// transformation, made in place on the calling thread, and the digest,
// which takes each transformed part on a helper thread before writing it.
// Fetching a block (reading it and preparing it) is done by whichever of
// the two is free: the helper fetches ahead when it has nothing to digest,
// and the calling thread fetches for itself when no block is ready and
// none is being fetched. Each stage sees the blocks in their order. Blocks
// go round (fetched, transformed, digested and written, fetched again), so
// nothing is copied and memory stays fixed. A short text, and the first
// blocks of a long one, are done on the calling thread alone, as is a long
// one while the threads of other relays keep every core busy.
// Starts a thread running body; raises std::system_error where the system
// starts no more threads.
using ThreadStart = std::thread (*)(std::function<void()> body);

// How every relay starts its helper: as a plain std::thread, unless a
// program that keeps signals to threads of its own sets its way, once,
// before any relay runs.
void SetRelayThreadStart(ThreadStart start);

class BlockRelay {
public:
    using Block = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;
    // Fills the block (resizing it) with the next part of the text; false
    // once the text has ended.
    using Fetch = std::function<bool(Block&)>;
    // Transforms the block in place and returns the part to digest and write.
    using Transform = std::function<std::span<std::uint8_t>(std::span<std::uint8_t>)>;
    // Takes a transformed part before it is written; may be empty.
    using Digest = std::function<void(std::span<const std::uint8_t>)>;

    BlockRelay(Fetch fetch, Transform transform, Digest digest, ByteStream& out);
    ~BlockRelay();
    BlockRelay(const BlockRelay&) = delete;
    BlockRelay& operator=(const BlockRelay&) = delete;

    // Runs the whole text through. A failure to fetch is raised after the
    // blocks before it are written; a failure to transform, digest or
    // write at once.
    void Run();

private:
    struct Transformed {
        Block block;
        std::span<std::uint8_t> part;
    };

    void DigestAndWrite(std::span<std::uint8_t> part);
    bool StartHelper();
    void Help();
    bool CanFetch() const;
    bool HelperHasWork() const;
    bool NextToTransform(Block& next);
    void FetchNext(std::unique_lock<std::mutex>& lock);
    void DigestNext(std::unique_lock<std::mutex>& lock);
    void StopHelper();

    Fetch fetch_;
    Transform transform_;
    Digest digest_;
    ByteStream& out_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> fetched_;
    std::deque<Transformed> transformed_;
    std::vector<Block> spare_;
    std::size_t blocks_ = 0;
    bool fetching_ = false;
    bool inputEnded_ = false;
    bool transformDone_ = false;
    bool stopped_ = false;
    std::exception_ptr fetchFailure_;
    std::exception_ptr writeFailure_;
    std::thread helper_;
};

}  // namespace protect
