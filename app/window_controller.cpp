#include "window_controller.h"

#include <string>
#include <utility>

#include "decode_command.h"
#include "messages.h"
#include "window_texts.h"

namespace logivorn {

WindowController::WindowController(WindowView& view, Decoder decoder) : view_(view), decoder_(std::move(decoder)) {}

void WindowController::DecodeChosen(const std::vector<std::filesystem::path>& chosen)
{
    if (decoding_ || chosen.empty() || chosen.front().empty()) {
        return;
    }
    // An archive's logs are a batch.
    if (chosen.size() == 1 && !IsArchiveName(chosen.front())) {
        DecodeAndConfirm(chosen.front());
    } else {
        DecodeBatch(chosen);
    }
}

void WindowController::DecodeFiles(const std::vector<std::filesystem::path>& files)
{
    if (decoding_ || closedWhileDecoding_ || !view_.IsOpen() || files.empty()) {
        return;
    }
    if (IsBatch(files)) {
        DecodeBatch(files);
    } else {
        DecodeAndConfirm(files.front());
    }
}

void WindowController::QueueFiles(const std::vector<std::filesystem::path>& files)
{
    queued_.insert(queued_.end(), files.begin(), files.end());
    view_.DecodeQueuedLater(std::chrono::milliseconds(0));
}

void WindowController::GatherFiles(const std::vector<std::filesystem::path>& files)
{
    queued_.insert(queued_.end(), files.begin(), files.end());
    lastGathered_ = Clock::now();
    if (!gatheringSince_) {
        gatheringSince_ = lastGathered_;
    }
    view_.DecodeQueuedLater(window::kGatherQuiet);
}

// Files that come while a decode runs wait for it, and its box, to end;
// gathered ones also for the quiet time.
void WindowController::DecodeQueued()
{
    if (decoding_ || queued_.empty()) {
        return;
    }
    if (gatheringSince_) {
        const Clock::time_point now = Clock::now();
        const auto quietLeft = lastGathered_ + window::kGatherQuiet - now;
        const auto longestLeft = *gatheringSince_ + window::kGatherLongest - now;
        if (quietLeft.count() > 0 && longestLeft.count() > 0) {
            view_.DecodeQueuedLater(
                std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(quietLeft, longestLeft)));
            return;
        }
        gatheringSince_.reset();
    }
    DecodeFiles(std::exchange(queued_, {}));
}

void WindowController::TakeHandedOver(const std::vector<std::filesystem::path>& names, bool dropped)
{
    const HandedOver taken = logivorn::TakeHandedOver(names, dropped);
    if (dropped) {
        view_.WarnAside(window::kTooManyHandedOver);
    }
    if (taken.missing > 0) {
        view_.WarnAside(window::kHandedOverMissing + std::to_string(taken.missing));
    }
    if (!taken.files.empty()) {
        GatherFiles(taken.files);
    }
}

bool WindowController::Close()
{
    if (!cancelRunning_) {
        return false;
    }
    cancelRunning_();
    closedWhileDecoding_ = true;
    return true;
}

void WindowController::ShowError(const std::exception& error)
{
    view_.ShowError(DisplayMessage(FailureText(error)));
}

void WindowController::Begin()
{
    decoding_ = true;
    closedWhileDecoding_ = false;
    view_.EnableButton(false);
}

// A window closed meanwhile goes now; files that came meanwhile are next.
void WindowController::End()
{
    view_.EnableButton(true);
    decoding_ = false;
    if (closedWhileDecoding_) {
        view_.CloseAfterDecode();
    } else if (!queued_.empty()) {
        view_.DecodeQueuedLater(std::chrono::milliseconds(0));
    }
}

void WindowController::DecodeAndConfirm(const std::filesystem::path& path)
{
    Begin();
    try {
        const DecodedLog decoded = RunDecodeWithProgress(path);
        // A window closed just as the decode ended shows no box behind it.
        // The output stays open until the box is closed. A text without a
        // digest is confirmed with a warning instead.
        if (!closedWhileDecoding_ && decoded.Verified()) {
            view_.Confirm(DecodedMessage(decoded.OutputPath()));
        } else if (!closedWhileDecoding_) {
            view_.Warn(UnverifiedMessage(decoded.OutputPath()));
        }
    } catch (const std::exception& error) {
        // A cancelled decode is no error.
        if (!cancelled_) {
            ShowError(error);
        }
    }
    End();
}

// Runs the decode on a worker thread while the window's thread keeps the
// window painted, and shows its progress once it has run for the progress
// delay.
DecodedLog WindowController::RunDecodeWithProgress(const std::filesystem::path& input)
{
    BackgroundDecode decode(decoder_, input, view_.WakeWhenFinished());
    cancelRunning_ = [&decode] { decode.Cancel(); };
    view_.Watch({.finished = [&decode] { return decode.Finished(); },
                 .cancel = cancelRunning_,
                 .cancelled = [&decode] { return decode.Cancelled(); },
                 .progress = [&decode] { return decode.Progress(); },
                 .text = {}},
                false);
    cancelRunning_ = nullptr;
    cancelled_ = decode.Cancelled();
    return decode.Result();
}

void WindowController::DecodeBatch(const std::vector<std::filesystem::path>& paths)
{
    Begin();
    try {
        const std::vector<LogOutcome> outcomes = RunBatchWithProgress(paths);
        // A cancel while the logs were collected leaves nothing to tell.
        if (!closedWhileDecoding_ && !(outcomes.empty() && cancelled_)) {
            view_.ShowBatchSummary(Summarise(outcomes));
        }
    } catch (const std::exception& error) {
        ShowError(error);
    }
    End();
}

// As for one log, with the batch's count and the log begun last.
std::vector<LogOutcome> WindowController::RunBatchWithProgress(const std::vector<std::filesystem::path>& paths)
{
    BackgroundBatch batch(paths, decoder_, view_.WakeWhenFinished());
    cancelRunning_ = [&batch] { batch.Cancel(); };
    view_.Watch({.finished = [&batch] { return batch.Finished(); },
                 .cancel = cancelRunning_,
                 .cancelled = [&batch] { return batch.Cancelled(); },
                 .progress = [&batch] { return batch.Progress(); },
                 .text = [&batch] { return batch.ProgressText(); }},
                true);
    cancelRunning_ = nullptr;
    cancelled_ = batch.Cancelled();
    return batch.Outcomes();
}

}  // namespace logivorn
