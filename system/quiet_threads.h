#pragma once

// Threads that leave the process's signals to the threads that handle them.
// Each system has its own, with its file layer; where there are no signals
// (a browser), it does nothing.

#include <memory>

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

}  // namespace sys
