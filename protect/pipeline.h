#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "streams.h"

namespace protect {

// Leaves new elements uninitialised: a piece is always written before it
// is read, and zero-filling every piece it grows would cost a pass over
// the data.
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

// A bounded queue of byte pieces between two threads; pieces given back
// are handed out again, so memory stays fixed.
class PieceQueue {
public:
    using Piece = std::vector<char, UninitializedAllocator<char>>;
    static constexpr std::size_t kPieceSize = 256 << 10;

    // Waits for room. False when the queue was stopped.
    bool Push(Piece piece);
    // Waits for a piece. Nothing when the queue is closed and empty, or stopped.
    std::optional<Piece> Pop();
    // No more pieces will come.
    void Close();
    // One side gives up: both stop waiting.
    void Stop();
    // An empty piece with room for kPieceSize bytes.
    Piece Spare();
    void GiveBack(Piece piece);

private:
    static constexpr std::size_t kCapacity = 3;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> full_;
    std::vector<Piece> spare_;
    bool closed_ = false;
    bool stopped_ = false;
};

// Passes what is written to it on to a target stream written by another
// thread, in large pieces, so that producing the bytes and consuming them
// run side by side. A text smaller than one piece never starts the thread.
class PipelineStream final : public ByteStream {
public:
    explicit PipelineStream(ByteStream& target);
    // Without Finish, what has not reached the target is dropped.
    ~PipelineStream() override;
    PipelineStream(const PipelineStream&) = delete;
    PipelineStream& operator=(const PipelineStream&) = delete;

    // Raises the target's error, if it failed meanwhile.
    void WriteBuffer(const void* buffer, std::size_t count) override;
    // Waits until everything written has reached the target; raises the target's error.
    void Finish();

private:
    void HandOver();
    void Work();

    ByteStream& target_;
    PieceQueue queue_;
    PieceQueue::Piece filling_;
    std::exception_ptr failure_;
    std::thread worker_;
};

}  // namespace protect
