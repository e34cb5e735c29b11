#include "pipeline.h"

#include <algorithm>
#include <cstring>

namespace protect {
namespace {

constexpr std::size_t kPieceSize = 1 << 20;
constexpr std::size_t kPiecesInFlight = 3;

}  // namespace

PipelineStream::PipelineStream(ByteStream& target) : target_(target) { filling_.reserve(kPieceSize); }

PipelineStream::~PipelineStream() { StopWorker(); }

void PipelineStream::StopWorker()
{
    if (!worker_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void PipelineStream::WriteBuffer(const void* buffer, std::size_t count)
{
    auto bytes = static_cast<const char*>(buffer);
    while (count != 0) {
        const std::size_t take = std::min(count, kPieceSize - filling_.size());
        filling_.insert(filling_.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (filling_.size() == kPieceSize) {
            HandOver();
        }
    }
}

void PipelineStream::HandOver()
{
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { Work(); });
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full_.size() < kPiecesInFlight || failure_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    full_.push_back(std::move(filling_));
    if (spare_.empty()) {
        filling_ = std::vector<char>();
        filling_.reserve(kPieceSize);
    } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void PipelineStream::Work()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || closing_ || !full_.empty(); });
        if (stopping_ || full_.empty()) {
            return;
        }
        std::vector<char> piece = std::move(full_.front());
        full_.pop_front();
        lock.unlock();
        changed_.notify_all();
        try {
            target_.WriteBuffer(piece.data(), piece.size());
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            lock.unlock();
            changed_.notify_all();
            return;
        }
        piece.clear();
        lock.lock();
        spare_.push_back(std::move(piece));
    }
}

void PipelineStream::Finish()
{
    if (!worker_.joinable()) {
        target_.WriteBuffer(filling_.data(), filling_.size());
        filling_.clear();
        return;
    }
    if (!filling_.empty()) {
        HandOver();
    }
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    worker_.join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

}  // namespace protect
