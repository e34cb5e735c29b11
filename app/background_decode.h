#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "decode_command.h"

namespace logivorn {

// A decode on a worker thread, watched from a window's thread: how far it
// has got, whether it has ended, and a cancel that stops it at once, even
// in a read that waits. The worker touches nothing of the window.
class BackgroundDecode {
public:
    // onFinished, when given, is called on the worker as it ends.
    BackgroundDecode(const Decoder& decoder, std::filesystem::path input,
                     std::function<void()> onFinished = {});
    ~BackgroundDecode();
    BackgroundDecode(const BackgroundDecode&) = delete;
    BackgroundDecode& operator=(const BackgroundDecode&) = delete;

    bool Finished() const { return finished_; }
    // The part of the log read, from 0 to 1; 0 while its size is unknown.
    double Progress() const;
    void Cancel() { cancel_.request_stop(); }
    bool Cancelled() const { return cancel_.stop_requested(); }
    // Waits for the end: the decoded log, or the decode's error raised.
    DecodedLog Result();

private:
    std::stop_source cancel_;
    std::atomic<std::uint64_t> consumed_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> finished_{false};
    std::optional<DecodedLog> decoded_;
    std::exception_ptr failure_;
    std::thread worker_;
};

}  // namespace logivorn
