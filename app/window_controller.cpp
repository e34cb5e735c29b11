#include "window_controller.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "decode_command.h"
#include "file_system.h"
#include "messages.h"
#include "window_start.h"
#include "window_texts.h"

namespace logivorn {

WindowController::WindowController(WindowView& view, Decoder decoder, Now now)
    : view_(view), decoder_(std::move(decoder)), now_(std::move(now))
{
}

void WindowController::DecodeChosen(const std::vector<std::filesystem::path>& chosen)
{
    if (decoding_ || chosen.empty() || chosen.front().empty()) {
        return;
    }
    Begin();
    // An archive's logs are a batch.
    if (chosen.size() == 1 && !IsArchiveName(chosen.front())) {
        DecodeAndConfirm(chosen.front());
    } else {
        DecodeBatch(chosen);
    }
    End();
}

void WindowController::DecodeFiles(const std::vector<std::filesystem::path>& files)
{
    if (decoding_ || closedWhileDecoding_ || !view_.IsOpen() || files.empty()) {
        return;
    }
    Begin();
    if (IsBatch(files)) {
        DecodeBatch(files);
    } else {
        DecodeOneThatMayBeJoined(files.front());
    }
    End();
}

namespace {

// Whether a window takes a dropped file: a log, an archive of logs, or a
// folder to look for them in.
bool TakesDropped(const std::filesystem::path& path)
{
    return IsLogName(path) || IsArchiveName(path) || sys::IsFolder(path);
}

}  // namespace

std::vector<std::filesystem::path> WindowController::DroppedToTake(
    const std::vector<std::filesystem::path>& dragged) const
{
    std::vector<std::filesystem::path> taken;
    std::copy_if(dragged.begin(), dragged.end(), std::back_inserter(taken), TakesDropped);
    return taken;
}

void WindowController::QueueFiles(const std::vector<std::filesystem::path>& files)
{
    queued_.insert(queued_.end(), files.begin(), files.end());
    view_.DecodeQueuedLater(std::chrono::milliseconds(0));
}

void WindowController::GatherFiles(const std::vector<std::filesystem::path>& files)
{
    queued_.insert(queued_.end(), files.begin(), files.end());
    lastGathered_ = now_();
    if (!gatheringSince_) {
        gatheringSince_ = lastGathered_;
    }
    view_.DecodeQueuedLater(window::kGatherQuiet);
}

std::vector<std::filesystem::path> WindowController::TakeQueued()
{
    gatheringSince_.reset();
    return std::exchange(queued_, {});
}

void WindowController::DecodeQueuedSoonIfAny()
{
    if (!queued_.empty()) {
        view_.DecodeQueuedLater(std::chrono::milliseconds(0));
    }
}

// Files that arrived join what is on screen; gathered ones wait for the
// quiet time first. Only the box of a log picked with the button makes
// them wait until it is closed.
void WindowController::DecodeQueued()
{
    if (queued_.empty()) {
        return;
    }
    if (gatheringSince_) {
        const Clock::time_point now = now_();
        const auto quietLeft = lastGathered_ + window::kGatherQuiet - now;
        const auto longestLeft = *gatheringSince_ + window::kGatherLongest - now;
        if (quietLeft.count() > 0 && longestLeft.count() > 0) {
            view_.DecodeQueuedLater(std::chrono::ceil<std::chrono::milliseconds>(
                std::min<Clock::duration>(quietLeft, longestLeft)));
            return;
        }
    }
    if (running_ != nullptr) {
        // A batch that has just ended takes no more: they are taken once
        // it is told.
        if (running_->Add(queued_)) {
            TakeQueued();
        }
    } else if (boxMayGiveWay_) {
        boxGaveWay_ = true;
        view_.GiveWay();
    } else if (summaryShown_) {
        AddToSummary(TakeQueued());
    } else if (!decoding_) {
        DecodeFiles(TakeQueued());
    }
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

void WindowController::TakeHandOver(std::basic_string_view<std::filesystem::path::value_type> message)
{
    const ReceivedNames received = ReadHandOver(message);
    TakeHandedOver(received.names, received.cut);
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
    view_.ShowError(messages::DisplayMessage(messages::FailureText(error, messages::Told::InTheBox)));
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
    try {
        const DecodedLog decoded = RunDecodeWithProgress(path);
        // A window closed just as the decode ended shows no box behind it.
        // The output stays open until the box is closed. A text without a
        // digest is confirmed with a warning instead.
        if (!closedWhileDecoding_ && decoded.Verified()) {
            view_.Confirm(DecodedMessage(decoded.OutputPath()));
        } else if (!closedWhileDecoding_) {
            view_.Warn(UnverifiedMessage(decoded.OutputPath(), decoded.Verdict().note));
        }
    } catch (const std::exception& error) {
        // A cancelled decode is no error.
        if (!cancelled_) {
            ShowError(error);
        }
    }
}

// As the one log picked with the button, until more files arrive: then it
// is the first log of a batch, and its box gives way (or never shows) to
// one summary of them all.
void WindowController::DecodeOneThatMayBeJoined(const std::filesystem::path& path)
{
    std::optional<LogOutcome> outcome;
    try {
        const DecodedLog decoded = RunDecodeWithProgress(path);
        if (closedWhileDecoding_ || ShownUntilClosed([&] {
                if (decoded.Verified()) {
                    view_.Confirm(DecodedMessage(decoded.OutputPath()));
                } else {
                    view_.Warn(UnverifiedMessage(decoded.OutputPath(), decoded.Verdict().note));
                }
            })) {
            return;
        }
        outcome = DecodedOutcome(path, decoded);
    } catch (const std::exception& error) {
        if (cancelled_ || closedWhileDecoding_) {
            return;
        }
        outcome = FailedOutcome(path, error);
        // A folder that takes no texts has a way forward rather than a box.
        if (!outcome->folderRefused && ShownUntilClosed([&] { ShowError(error); })) {
            return;
        }
    }
    DecodeBatch(TakeQueued(), {*outcome});
}

// Shows a box of one log, unless files have already arrived; false when it
// was not shown or gave way to them.
bool WindowController::ShownUntilClosed(const std::function<void()>& show)
{
    if (!queued_.empty()) {
        return false;
    }
    boxMayGiveWay_ = true;
    boxGaveWay_ = false;
    show();
    boxMayGiveWay_ = false;
    return !std::exchange(boxGaveWay_, false);
}

// The window's events run until the work has ended. Once it has run for
// the progress delay, its progress is shown with a cancel, and told as it
// goes; a cancel closes it at once, the work ending behind it.
void WindowController::Watch(const WatchedWork& work, bool batch)
{
    const Clock::time_point late = now_() + window::kProgressDelay;
    bool shown = false;
    while (!work.finished()) {
        if (!view_.RunEventsFor(window::kProgressTick)) {
            work.cancel();
        }
        if (work.finished() || work.cancelled()) {
            if (std::exchange(shown, false)) {
                view_.CloseProgress();
            }
            continue;
        }
        if (!shown && now_() >= late) {
            view_.ShowProgress(batch, work.cancel);
            shown = true;
        }
        if (shown) {
            view_.TellProgress(work.progress(), work.text ? work.text() : std::string());
        }
    }
    if (shown) {
        view_.CloseProgress();
    }
}

// Runs the decode on a worker thread while the window's thread keeps the
// window painted, and shows its progress once it has run for the progress
// delay.
DecodedLog WindowController::RunDecodeWithProgress(const std::filesystem::path& input)
{
    BackgroundDecode decode(decoder_, input, view_.WakeWhenFinished());
    cancelRunning_ = [&decode] { decode.Cancel(); };
    Watch({.finished = [&decode] { return decode.Finished(); },
           .cancel = cancelRunning_,
           .cancelled = [&decode] { return decode.Cancelled(); },
           .progress = [&decode] { return decode.Progress(); },
           .text = {}},
          false);
    cancelRunning_ = nullptr;
    cancelled_ = decode.Cancelled();
    return decode.Result();
}

namespace {

// A log decoded again replaces its row.
void Join(std::vector<LogOutcome>& outcomes, std::vector<LogOutcome> more)
{
    for (LogOutcome& outcome : more) {
        std::erase_if(outcomes, [&outcome](const LogOutcome& shown) {
            return shown.log == outcome.log && shown.member == outcome.member;
        });
        outcomes.push_back(std::move(outcome));
    }
}

}  // namespace

// The batch's summary stays open while files arrive: they are decoded and
// join it.
void WindowController::DecodeBatch(const std::vector<std::filesystem::path>& paths,
                                   std::vector<LogOutcome> outcomes)
{
    try {
        Join(outcomes, RunBatchWithProgress(paths));
        SendRefusedElsewhere(outcomes);
        // A cancel while the logs were collected leaves nothing to tell.
        if (closedWhileDecoding_ || (outcomes.empty() && cancelled_)) {
            return;
        }
        summaryShown_ = std::move(outcomes);
        DecodeQueuedSoonIfAny();
        view_.ShowBatchSummary(Summarise(*summaryShown_));
        summaryShown_.reset();
    } catch (const std::exception& error) {
        summaryShown_.reset();
        ShowError(error);
    }
}

void WindowController::AddToSummary(const std::vector<std::filesystem::path>& paths)
{
    try {
        std::vector<LogOutcome> more = RunBatchWithProgress(paths);
        SendRefusedElsewhere(more);
        if (closedWhileDecoding_ || !summaryShown_) {
            return;
        }
        Join(*summaryShown_, std::move(more));
        view_.UpdateBatchSummary(Summarise(*summaryShown_));
        DecodeQueuedSoonIfAny();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

// Logs whose folder takes no texts (a read-only share) go to a folder the
// user picks, asked once while the window is open, rather than each fail.
void WindowController::SendRefusedElsewhere(std::vector<LogOutcome>& outcomes)
{
    std::vector<std::filesystem::path> refused;
    for (const LogOutcome& outcome : outcomes) {
        if (outcome.folderRefused) {
            refused.push_back(outcome.log);
        }
    }
    if (refused.empty() || closedWhileDecoding_ || cancelled_) {
        return;
    }
    if (!textsFolder_) {
        textsFolder_ = view_.ChooseTextsFolder();
        if (!textsFolder_) {
            return;
        }
    }
    std::vector<LogOutcome> again = RunBatchWithProgress(refused, *textsFolder_);
    // A folder that takes none either is asked for anew next time.
    if (std::any_of(again.begin(), again.end(),
                    [](const LogOutcome& outcome) { return outcome.folderRefused; })) {
        textsFolder_.reset();
    }
    Join(outcomes, std::move(again));
}

// As for one log, with the batch's count and the log begun last.
std::vector<LogOutcome> WindowController::RunBatchWithProgress(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& textsFolder)
{
    BackgroundBatch batch(paths, decoder_, view_.WakeWhenFinished(), textsFolder);
    running_ = &batch;
    cancelRunning_ = [&batch] { batch.Cancel(); };
    Watch({.finished = [&batch] { return batch.Finished(); },
           .cancel = cancelRunning_,
           .cancelled = [&batch] { return batch.Cancelled(); },
           .progress = [&batch] { return batch.Progress(); },
           .text = [&batch] { return batch.ProgressText(); }},
          true);
    cancelRunning_ = nullptr;
    running_ = nullptr;
    cancelled_ = batch.Cancelled();
    return batch.Outcomes();
}

}  // namespace logivorn
