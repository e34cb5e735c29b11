#pragma once

// Threads that leave the process's signals to the threads that handle them.
// Each system has its own, with its file layer; where there are no signals
// (a browser), it does nothing.

#include <functional>
#include <memory>
#include <thread>

namespace sys {

// While alive, threads started by this thread take none of the process's
// asynchronous signals, which are left to the threads that handle them.
class NewThreadsTakeNoSignals {
public:
    NewThreadsTakeNoSignals();
    ~NewThreadsTakeNoSignals();
    NewThreadsTakeNoSignals(const NewThreadsTakeNoSignals&) = delete;
    NewThreadsTakeNoSignals& operator=(const NewThreadsTakeNoSignals&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// A thread running body that takes none of the process's asynchronous
// signals.
inline std::thread StartQuietThread(std::function<void()> body)
{
    const NewThreadsTakeNoSignals quiet;
    return std::thread(std::move(body));
}

}  // namespace sys
