/*
 * Shares count logs among threads through one atomic counter: each worker, and any thread calling
 * TakeHere, claims the next index with next_++ and runs task_ on it until the counter reaches
 * count_, so each index runs exactly once.
 */
#include "batch_workers.h"

#include <system_error>

#include "quiet_threads.h"

namespace logivorn {

BatchWorkers::BatchWorkers(std::size_t count, std::size_t threads, Task task, std::size_t firstWorker)
    : count_(count), task_(std::move(task))
{
    const sys::NewThreadsTakeNoSignals quiet;
    try {
        for (std::size_t worker = firstWorker; threads_.size() < threads; ++worker) {
            threads_.emplace_back([this, worker] { Take(worker); });
        }
    } catch (const std::system_error&) {
    }
}

void BatchWorkers::Take(std::size_t worker)
{
    for (std::size_t log = next_++; log < count_; log = next_++) {
        task_(log, worker);
    }
}

}  // namespace logivorn
