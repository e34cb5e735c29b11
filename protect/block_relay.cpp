#include "block_relay.h"

#include <system_error>

#include "quiet_threads.h"

namespace protect {
namespace {

// Blocks read ahead of the transformation, and blocks in all.
constexpr std::size_t zqReadAhead = 3;
constexpr std::size_t zqBlocks = 6;
// Bytes of a text transformed on the calling thread before the helper
// starts: every block of a text of up to 256 KiB, as blocks grow.
constexpr std::size_t zqAloneLimit = 512 * 1024;

}  // namespace

BlockRelay::BlockRelay(ReadBlock read, Transform transform, ByteStream& out)
    : read_(std::move(read)), transform_(std::move(transform)), out_(out)
{
}

BlockRelay::~BlockRelay()
{
    StopHelper();
}

void BlockRelay::Run()
{
    // A text's first blocks are done on the calling thread alone: for a
    // short text a thread of its own would cost more than it saves.
    Block block;
    for (std::size_t done = 0;;) {
        const bool more = read_(block);
        const std::span<std::uint8_t> part = transform_(block);
        out_.WriteBuffer(part.data(), part.size());
        if (!more) {
            return;
        }
        done += block.size();
        if (done >= zqAloneLimit) {
            spare_.push_back(std::move(block));
            blocks_ = 1;
            if (StartHelper()) {
                break;
            }
            // The system cannot start a helper: the calling thread goes on
            // alone.
            block = std::move(spare_.back());
            spare_.clear();
            blocks_ = 0;
        }
    }
    for (;;) {
        Block next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !filled_.empty() || inputEnded_ || writeFailure_; });
            if (filled_.empty() || writeFailure_) {
                transformDone_ = true;
                changed_.notify_all();
                break;
            }
            next = std::move(filled_.front());
            filled_.pop_front();
            changed_.notify_all();
        }
        const std::span<std::uint8_t> part = transform_(next);
        std::lock_guard lock(mutex_);
        transformed_.push_back({std::move(next), part});
        changed_.notify_all();
    }
    helper_.join();
    if (writeFailure_) {
        std::rethrow_exception(writeFailure_);
    }
    if (readFailure_) {
        std::rethrow_exception(readFailure_);
    }
}

bool BlockRelay::StartHelper()
{
    const NewThreadsTakeNoSignals quiet;
    try {
        helper_ = std::thread([this] { Help(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Writing comes first, so that blocks come back for reading and the
// transformation is never held up by a full output.
void BlockRelay::Help()
{
    try {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopped_ || HelperHasWork() || transformDone_; });
            if (stopped_ || writeFailure_) {
                return;
            }
            if (!transformed_.empty()) {
                WriteNext(lock);
            } else if (HelperHasWork()) {
                ReadNext(lock);
            } else {
                return;
            }
        }
    } catch (...) {
        // Only memory for the queues can run out here; the caller gets it
        // as it gets a failure to write.
        std::lock_guard lock(mutex_);
        writeFailure_ = std::current_exception();
        changed_.notify_all();
    }
}

bool BlockRelay::HelperHasWork() const
{
    const bool canRead =
        !inputEnded_ && filled_.size() < zqReadAhead && (!spare_.empty() || blocks_ < zqBlocks);
    return !transformed_.empty() || canRead;
}

void BlockRelay::ReadNext(std::unique_lock<std::mutex>& lock)
{
    Block block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    } else {
        ++blocks_;
    }
    lock.unlock();
    bool more = false;
    std::exception_ptr failure;
    try {
        more = read_(block);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    if (!failure && !block.empty()) {
        filled_.push_back(std::move(block));
    } else {
        spare_.push_back(std::move(block));
    }
    if (!more) {
        inputEnded_ = true;
        readFailure_ = failure;
    }
    changed_.notify_all();
}

void BlockRelay::WriteNext(std::unique_lock<std::mutex>& lock)
{
    Transformed next = std::move(transformed_.front());
    transformed_.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
        out_.WriteBuffer(next.part.data(), next.part.size());
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    writeFailure_ = failure;
    spare_.push_back(std::move(next.block));
    changed_.notify_all();
}

void BlockRelay::StopHelper()
{
    if (!helper_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

}  // namespace protect
