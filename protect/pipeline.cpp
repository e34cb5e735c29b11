/*
 * Lets one thread produce bytes while a worker thread writes them to the target. WriteBuffer fills
 * a piece of kPieceSize bytes, and HandOver pushes each full piece through a queue that holds at
 * most three pieces. The worker writes each piece to the target and gives it back for reuse, so
 * memory stays bounded. The worker starts only when the first piece fills. On a target error, the
 * worker stores the exception and stops the queue, and the producer rethrows it when its next push
 * is refused.
 */
#include "pipeline.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace protect {

bool PieceQueue::Push(Piece piece)
{
    std::unique_lock lock(mutex_);
    // Stop must wake a producer blocked here, or it would wait forever on a queue that no longer
    // drains.
    changed_.wait(lock, [this] { return full_.size() < kCapacity || stopped_; });
    if (stopped_) {
        return false;
    }
    full_.push_back(std::move(piece));
    lock.unlock();
    // One condition variable serves both the producer's wait and the worker's wait, so each change
    // wakes every waiter.
    changed_.notify_all();
    return true;
}

std::optional<PieceQueue::Piece> PieceQueue::Pop()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !full_.empty() || closed_ || stopped_; });
    // After Close, pieces still queued are handed out until the queue is empty. After Stop, they
    // are dropped.
    if (stopped_ || full_.empty()) {
        return std::nullopt;
    }
    Piece piece = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return piece;
}

void PieceQueue::Close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void PieceQueue::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

PieceQueue::Piece PieceQueue::Spare()
{
    std::lock_guard lock(mutex_);
    if (spare_.empty()) {
        Piece piece;
        // The reserve lets WriteBuffer's inserts fill the piece without reallocating.
        piece.reserve(kPieceSize);
        return piece;
    }
    Piece piece = std::move(spare_.back());
    spare_.pop_back();
    return piece;
}

void PieceQueue::GiveBack(Piece piece)
{
    // Clearing keeps the capacity, so Spare hands out a piece already sized.
    piece.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(piece));
}

PipelineStream::PipelineStream(ByteStream& target) : target_(target) {}

PipelineStream::~PipelineStream()
{
    if (worker_.joinable()) {
        // Stop rather than Close, so the worker drops queued pieces instead of writing them.
        queue_.Stop();
        worker_.join();
    }
}

void PipelineStream::WriteBuffer(const void* buffer, std::size_t count)
{
    auto bytes = static_cast<const char*>(buffer);
    while (count != 0) {
        // With 200 KiB in the piece and 100 KiB offered, 56 KiB completes it and is handed over,
        // and 44 KiB starts the next piece.
        const std::size_t take = std::min(count, PieceQueue::kPieceSize - filling_.size());
        filling_.insert(filling_.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (filling_.size() == PieceQueue::kPieceSize) {
            HandOver();
        }
    }
}

void PipelineStream::HandOver()
{
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { Work(); });
    }
    // A refused piece means the worker stopped on the target's error.
    if (!queue_.Push(std::exchange(filling_, queue_.Spare()))) {
        // Joining makes failure_, set by the worker, visible before it is rethrown.
        worker_.join();
        std::rethrow_exception(failure_);
    }
}

void PipelineStream::Work()
{
    while (auto piece = queue_.Pop()) {
        try {
            target_.WriteBuffer(piece->data(), piece->size());
        } catch (...) {
            failure_ = std::current_exception();
            queue_.Stop();
            return;
        }
        queue_.GiveBack(std::move(*piece));
    }
}

void PipelineStream::Finish()
{
    if (!worker_.joinable()) {
        // Without a worker, the whole text stayed under one piece and is written here on the
        // calling thread.
        if (!filling_.empty()) {
            target_.WriteBuffer(filling_.data(), filling_.size());
            filling_.clear();
        }
        return;
    }
    if (!filling_.empty()) {
        HandOver();
    }
    queue_.Close();
    worker_.join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

}  // namespace protect
