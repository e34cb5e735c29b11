#include "block_relay.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace protect {
namespace {

// Blocks fetched ahead of the transformation, and blocks in all.
constexpr std::size_t zqFetchAhead = 3;
constexpr std::size_t zqBlocks = 6;
// Bytes of a text transformed on the calling thread before the helper
// starts: every block of a text of up to 256 KiB, as blocks grow.
constexpr std::size_t zqAloneLimit = 512 * 1024;

std::atomic<ThreadStart> g_threadStart{nullptr};

// Threads of every relay in the process that are running now.
std::atomic<unsigned> g_relayThreads{0};

// Counts the thread among the relays' threads for as long as it lives.
class RelayThread {
public:
    RelayThread() { g_relayThreads.fetch_add(1, std::memory_order_relaxed); }
    ~RelayThread() { g_relayThreads.fetch_sub(1, std::memory_order_relaxed); }
    RelayThread(const RelayThread&) = delete;
    RelayThread& operator=(const RelayThread&) = delete;
};

// A helper starts only where a core is left for it: the workers of a batch,
// each with a text of its own, keep the cores for several texts rather
// than splitting one, and the last of them takes a helper again.
bool CoreIsFree()
{
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return g_relayThreads.load(std::memory_order_relaxed) < cores;
}

}  // namespace

void SetRelayThreadStart(ThreadStart start)
{
    g_threadStart.store(start);
}

BlockRelay::BlockRelay(Fetch fetch, Transform transform, Digest digest, ByteStream& out)
    : fetch_(std::move(fetch)), transform_(std::move(transform)), digest_(std::move(digest)), out_(out)
{
}

BlockRelay::~BlockRelay()
{
    StopHelper();
}

void BlockRelay::DigestAndWrite(std::span<std::uint8_t> part)
{
    if (digest_) {
        digest_(part);
    }
    out_.WriteBuffer(part.data(), part.size());
}

void BlockRelay::Run()
{
    // A text's first blocks are done on the calling thread alone: for a
    // short text a thread of its own would cost more than it saves.
    const RelayThread caller;
    Block block;
    for (std::size_t done = 0;;) {
        const bool more = fetch_(block);
        DigestAndWrite(transform_(block));
        if (!more) {
            return;
        }
        done += block.size();
        if (done >= zqAloneLimit && CoreIsFree()) {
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
    for (Block next; NextToTransform(next);) {
        const std::span<std::uint8_t> part = transform_(next);
        std::lock_guard lock(mutex_);
        transformed_.push_back({std::move(next), part});
        changed_.notify_all();
    }
    helper_.join();
    if (writeFailure_) {
        std::rethrow_exception(writeFailure_);
    }
    if (fetchFailure_) {
        std::rethrow_exception(fetchFailure_);
    }
}

// Takes the next fetched block, fetching it here when the helper is busy
// digesting; false once the text has ended or the output failed.
bool BlockRelay::NextToTransform(Block& next)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!fetched_.empty() && !writeFailure_) {
            next = std::move(fetched_.front());
            fetched_.pop_front();
            changed_.notify_all();
            return true;
        }
        if (inputEnded_ || writeFailure_) {
            transformDone_ = true;
            changed_.notify_all();
            return false;
        }
        if (CanFetch()) {
            FetchNext(lock);
        } else {
            changed_.wait(lock);
        }
    }
}

bool BlockRelay::StartHelper()
{
    try {
        const ThreadStart start = g_threadStart.load();
        helper_ = start != nullptr ? start([this] { Help(); }) : std::thread([this] { Help(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Digesting comes first, so that blocks come back for fetching and the
// transformation is never held up by a full output.
void BlockRelay::Help()
{
    const RelayThread helper;
    try {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopped_ || HelperHasWork() || transformDone_; });
            if (stopped_ || writeFailure_) {
                return;
            }
            if (!transformed_.empty()) {
                DigestNext(lock);
            } else if (HelperHasWork()) {
                FetchNext(lock);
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

bool BlockRelay::CanFetch() const
{
    return !inputEnded_ && !fetching_ && (!spare_.empty() || blocks_ < zqBlocks);
}

bool BlockRelay::HelperHasWork() const
{
    return !transformed_.empty() || (CanFetch() && fetched_.size() < zqFetchAhead);
}

void BlockRelay::FetchNext(std::unique_lock<std::mutex>& lock)
{
    Block block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    } else {
        ++blocks_;
    }
    fetching_ = true;
    lock.unlock();
    bool more = false;
    std::exception_ptr failure;
    try {
        more = fetch_(block);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    fetching_ = false;
    if (!failure && !block.empty()) {
        fetched_.push_back(std::move(block));
    } else {
        spare_.push_back(std::move(block));
    }
    if (!more) {
        inputEnded_ = true;
        fetchFailure_ = failure;
    }
    changed_.notify_all();
}

void BlockRelay::DigestNext(std::unique_lock<std::mutex>& lock)
{
    Transformed next = std::move(transformed_.front());
    transformed_.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
        DigestAndWrite(next.part);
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
