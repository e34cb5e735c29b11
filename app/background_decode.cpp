/*
 * Runs one Decoder call on a thread started by the constructor, and gives the owner atomic
 * readings of progress, completion and cancellation. The progress callback stores the counts and
 * throws StoppedError once a stop is requested; any exception is kept in failure_ and rethrown by
 * Result after the join. If Result was never called, the destructor cancels and joins.
 */
#include "background_decode.h"

#include "errors.h"

namespace logivorn {

BackgroundDecode::BackgroundDecode(const Decoder& decoder, std::filesystem::path input,
                                   std::function<void()> onFinished)
{
    // The token is taken before the thread starts, so the worker and the callback watch the same
    // stop_source.
    const std::stop_token stop = cancel_.get_token();
    worker_ =
        std::thread([this, decoder, input = std::move(input), onFinished = std::move(onFinished), stop] {
            try {
                decoded_.emplace(decoder(
                    input,
                    [this, stop](std::uint64_t consumed, std::uint64_t total) {
                        consumed_ = consumed;
                        total_ = total;
                        if (stop.stop_requested()) {
                            throw sys::StoppedError();
                        }
                    },
                    stop));
            } catch (...) {
                failure_ = std::current_exception();
            }
            finished_ = true;
            if (onFinished) {
                onFinished();
            }
        });
}

BackgroundDecode::~BackgroundDecode()
{
    if (worker_.joinable()) {
        Cancel();
        worker_.join();
    }
}

double BackgroundDecode::Progress() const
{
    const std::uint64_t total = total_;
    // total_ is read once, so the check and the division see the same value: 512 of 2048 gives
    // 0.25.
    return total == 0 ? 0.0 : double(consumed_) / double(total);
}

DecodedLog BackgroundDecode::Result()
{
    worker_.join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return std::move(*decoded_);
}

}  // namespace logivorn
