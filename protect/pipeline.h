#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "streams.h"

namespace protect {

// Passes what is written to it on to a target stream written by another
// thread, in large pieces, so that producing the bytes and consuming them
// run side by side on two cores. Memory stays bounded: a writer waits while
// the worker has a few pieces still to take. A text smaller than one piece
// never starts the thread.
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
    void StopWorker();

    ByteStream& target_;
    std::vector<char> filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> full_;
    std::vector<std::vector<char>> spare_;
    bool closing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};

}  // namespace protect
