// The two-stage relay behind every long decode: each stage sees every block
// in order, a failure of any stage ends the run with that failure (and only
// blocks before a failed fetch are written), and fetching falls to
// whichever thread is free.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "block_relay.h"
#include "byte_stream.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kBlocks = 40;

// Byte n of block b of the test's text.
std::uint8_t TextByte(std::size_t block, std::size_t n)
{
    return std::uint8_t(block * 7 + n);
}

// What the transformation makes of it.
std::uint8_t Transformed(std::uint8_t byte)
{
    return std::uint8_t(byte ^ 0x5A);
}

std::string ExpectedOutput(std::size_t blocks)
{
    std::string text;
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t n = 0; n < kBlockSize; ++n) {
            text += char(Transformed(TextByte(b, n)));
        }
    }
    return text;
}

struct StageFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A text of kBlocks blocks through the relay; failing names a stage and the
// block at which it throws.
struct RelayRun {
    enum class Stage { None, Fetch, Transform, Digest, Write };
    Stage failing = Stage::None;
    std::size_t failingBlock = 0;

    std::size_t fetched = 0;
    std::size_t transformed = 0;
    std::vector<std::size_t> digested;
    std::string output;

    void Go()
    {
        class Output final : public protect::ByteStream {
        public:
            explicit Output(RelayRun& run) : run_(run) {}
            void WriteBuffer(const void* buffer, std::size_t count) override
            {
                if (run_.failing == Stage::Write && run_.output.size() == run_.failingBlock * kBlockSize) {
                    throw StageFailure("write");
                }
                run_.output.append(static_cast<const char*>(buffer), count);
            }

        private:
            RelayRun& run_;
        };
        Output out(*this);
        protect::BlockRelay relay(
            [this](protect::BlockRelay::Block& block) {
                const std::size_t b = fetched++;
                if (failing == Stage::Fetch && b == failingBlock) {
                    throw StageFailure("fetch");
                }
                block.resize(kBlockSize);
                for (std::size_t n = 0; n < kBlockSize; ++n) {
                    block[n] = TextByte(b, n);
                }
                return b + 1 < kBlocks;
            },
            [this](std::span<std::uint8_t> block) {
                if (failing == Stage::Transform && transformed == failingBlock) {
                    throw StageFailure("transform");
                }
                ++transformed;
                for (std::uint8_t& byte : block) {
                    byte = Transformed(byte);
                }
                return block;
            },
            [this](std::span<const std::uint8_t> part) {
                if (failing == Stage::Digest && digested.size() == failingBlock) {
                    throw StageFailure("digest");
                }
                // Which block this is, from its first byte (7 * b differs
                // for every block).
                for (std::size_t b = 0; b < kBlocks; ++b) {
                    if (Transformed(TextByte(b, 0)) == part[0]) {
                        digested.push_back(b);
                        return;
                    }
                }
            },
            out);
        relay.Run();
    }
};

TEST(BlockRelay, EachStageSeesEveryBlockInOrder)
{
    RelayRun run;
    run.Go();
    EXPECT_EQ(run.output, ExpectedOutput(kBlocks));
    ASSERT_EQ(run.digested.size(), kBlocks);
    for (std::size_t b = 0; b < kBlocks; ++b) {
        EXPECT_EQ(run.digested[b], b);
    }
}

// Early blocks run on the calling thread alone, later ones on two threads:
// failures at both.
TEST(BlockRelay, AFailureOfAnyStageEndsTheRunWithIt)
{
    using Stage = RelayRun::Stage;
    for (const Stage stage : {Stage::Fetch, Stage::Transform, Stage::Digest, Stage::Write}) {
        for (const std::size_t block : {std::size_t(2), std::size_t(30)}) {
            RelayRun run;
            run.failing = stage;
            run.failingBlock = block;
            EXPECT_THROW(run.Go(), StageFailure) << int(stage) << " at " << block;
            EXPECT_LE(run.output.size(), block * kBlockSize) << int(stage) << " at " << block;
            if (stage == Stage::Fetch || stage == Stage::Write) {
                // Every block before a failed fetch is written first.
                EXPECT_EQ(run.output, ExpectedOutput(block)) << int(stage) << " at " << block;
            }
        }
    }
}

// Waits up to 50 ms for done().
template <typename Done>
void WaitBriefly(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// While the helper is slow to digest, the calling thread fetches its own
// blocks (whenever one is free); while the calling thread is slow to
// transform, the helper fetches ahead. Each slow step waits for the other
// thread to fetch, up to 50 ms, until it first has.
TEST(BlockRelay, FetchingFallsToTheThreadThatIsFree)
{
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one core: the relay runs on the calling thread alone";
    }
    for (const bool slowDigest : {true, false}) {
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> twoThreads = false;
        std::atomic<std::size_t> fetchedByCaller = 0;
        std::atomic<std::size_t> fetchedByHelper = 0;
        std::size_t fetched = 0;
        protect::MemoryStream out;
        protect::BlockRelay relay(
            [&](protect::BlockRelay::Block& block) {
                if (twoThreads) {
                    ++(std::this_thread::get_id() == caller ? fetchedByCaller : fetchedByHelper);
                }
                block.assign(kBlockSize, std::uint8_t(fetched));
                return ++fetched < kBlocks;
            },
            [&](std::span<std::uint8_t> block) {
                if (!slowDigest && twoThreads && fetchedByHelper == 0) {
                    WaitBriefly([&] { return fetchedByHelper > 0; });
                }
                return block;
            },
            [&](std::span<const std::uint8_t>) {
                if (std::this_thread::get_id() == caller) {
                    return;
                }
                twoThreads = true;
                if (slowDigest && fetchedByCaller == 0) {
                    WaitBriefly([&] { return fetchedByCaller > 0; });
                }
            },
            out);
        relay.Run();
        EXPECT_GT(slowDigest ? fetchedByCaller : fetchedByHelper, 0u) << slowDigest;
        EXPECT_EQ(out.Data().size(), kBlocks * kBlockSize);
    }
}

// A count of threads to wait for, as std::latch, made of a mutex and a
// condition variable: the standard library of the Windows builds (GCC 12)
// waits on atomics in a way that can miss a wake-up, and the test hung.
class Latch {
public:
    explicit Latch(unsigned count) : count_(count) {}
    void arrive_and_wait()
    {
        std::unique_lock lock(mutex_);
        if (--count_ == 0) {
            reached_.notify_all();
        }
        reached_.wait(lock, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable reached_;
    unsigned count_;
};

// A worker of a batch decodes a text of its own: while relays keep every
// core busy, none starts a helper.
TEST(BlockRelay, RelaysThatKeepEveryCoreBusyRunAlone)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // All relays are running before the first fetches, and none ends
    // before all have fetched their last block.
    Latch started(cores);
    Latch ending(cores);
    std::atomic<bool> helped = false;
    std::vector<std::thread> workers;
    for (unsigned n = 0; n < cores; ++n) {
        workers.emplace_back([&] {
            const std::thread::id caller = std::this_thread::get_id();
            std::size_t fetched = 0;
            protect::MemoryStream out;
            protect::BlockRelay relay(
                [&](protect::BlockRelay::Block& block) {
                    if (fetched == 0) {
                        started.arrive_and_wait();
                    }
                    if (fetched + 1 == kBlocks) {
                        ending.arrive_and_wait();
                    }
                    block.assign(kBlockSize, std::uint8_t(fetched));
                    return ++fetched < kBlocks;
                },
                [](std::span<std::uint8_t> block) { return block; },
                [&](std::span<const std::uint8_t>) {
                    if (std::this_thread::get_id() != caller) {
                        helped = true;
                    }
                },
                out);
            relay.Run();
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_FALSE(helped);
}

}  // namespace
