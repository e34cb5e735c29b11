#pragma once

// The one pool of workers of every batch, the command line's and the
// windows': the logs are taken in turn, each once, until none is left.

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace logivorn {

class BatchWorkers {
public:
    // What a worker does with a log: its index, and which worker takes it
    // (from 0, for state kept per worker).
    using Task = std::function<void(std::size_t log, std::size_t worker)>;

    // Starts up to threads workers, numbered from firstWorker, on count
    // logs. They take none of the process's signals; fewer start, or none,
    // where the system lets no more start.
    BatchWorkers(std::size_t count, std::size_t threads, Task task, std::size_t firstWorker = 0);
    // Waits for the workers to end.
    ~BatchWorkers() = default;
    BatchWorkers(const BatchWorkers&) = delete;
    BatchWorkers& operator=(const BatchWorkers&) = delete;

    std::size_t Started() const { return threads_.size(); }
    // Takes logs on the calling thread too, as worker, until none is left.
    void TakeHere(std::size_t worker) { Take(worker); }

private:
    void Take(std::size_t worker);

    const std::size_t count_;
    const Task task_;
    std::atomic<std::size_t> next_{0};
    // Last, so that the workers end before what they use goes.
    std::vector<std::jthread> threads_;
};

}  // namespace logivorn
