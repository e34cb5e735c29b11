#pragma once

// The one controller of both windows, the Qt one and the Win32 one: the
// state of a window and every decision it makes (one log or a batch, files
// that come while a decode runs, progress, cancel, closing, what is said at
// the end), behind a small view that each toolkit draws. Nothing here knows
// a toolkit.

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "background_decode.h"
#include "window_batch.h"

namespace logivorn {

// Work on other threads that a window watches.
struct WatchedWork {
    std::function<bool()> finished;
    std::function<void()> cancel;
    std::function<bool()> cancelled;
    // How far it has got, from 0 to 1.
    std::function<double()> progress;
    // What the progress window says ("3 z 30: a.zqs"); none for one log,
    // which keeps the window's own text.
    std::function<std::string()> text;
};

// What a window shows, as its toolkit draws it; the controller decides what
// and when. Every text is UTF-8.
class WindowView {
public:
    virtual ~WindowView() = default;

    // Whether the window is open and shown, so that files may be decoded.
    virtual bool IsOpen() const = 0;
    // The button, usable or not while a decode runs.
    virtual void EnableButton(bool enabled) = 0;
    // Runs the window's events for at most the time given, or until one
    // comes (a worker that ends brings one where WakeWhenFinished gives a
    // way). False once the program is to end (the user logs off, say),
    // which is left for its main loop.
    virtual bool RunEventsFor(std::chrono::milliseconds most) = 0;
    // Called on a worker as work ends, so that a window waiting for events
    // wakes; none where the window looks often enough by itself.
    virtual std::function<void()> WakeWhenFinished() { return {}; }
    // The progress window, modal to the window: shown with its „Anuluj”,
    // which calls cancel; told how far the work has got (0 to 1) and what
    // it does ("3 z 30: a.zqs"; empty keeps its own „Dekodowanie pliku…”);
    // closed. batch tells a batch's from one log's.
    virtual void ShowProgress(bool batch, const std::function<void()>& cancel) = 0;
    virtual void TellProgress(double done, const std::string& text) = 0;
    virtual void CloseProgress() = 0;
    // Boxes that wait until closed: the confirmation of a decoded log
    // ("Confirm"), the warning said in its place for a text without a
    // digest, an error.
    virtual void Confirm(const std::string& text) = 0;
    virtual void Warn(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
    // A warning shown while the window goes on.
    virtual void WarnAside(const std::string& text) = 0;
    // A batch's summary, waiting until it is closed.
    virtual void ShowBatchSummary(const BatchSummary& summary) = 0;
    // The summary that is open shows this one instead: more logs joined it.
    virtual void UpdateBatchSummary(const BatchSummary& summary) = 0;
    // The box of one log that is open (Confirm, Warn, ShowError) closes as
    // if its OK was pressed: more logs came, and a summary takes its place.
    virtual void GiveWay() = 0;
    // Calls the controller's DecodeQueued once the window's events are next
    // handled, outside the handler that is running, and not before delay
    // has passed; a later call may replace an earlier one still waiting.
    virtual void DecodeQueuedLater(std::chrono::milliseconds delay) = 0;
    // Asks for another folder for texts ("Zapisz teksty w…"), since the
    // logs' own takes none; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> ChooseTextsFolder() = 0;
    // The window, closed while a decode ran, goes now that it has ended.
    virtual void CloseAfterDecode() = 0;
};

class WindowController {
public:
    using Clock = std::chrono::steady_clock;
    // The time now, as the gathering of starts measures it.
    using Now = std::function<Clock::time_point()>;

    WindowController(WindowView& view, Decoder decoder, Now now = Clock::now);

    bool IsDecoding() const { return decoding_; }
    // What was picked in the open dialog: one log is decoded and confirmed;
    // several, or an archive, are a batch.
    void DecodeChosen(const std::vector<std::filesystem::path>& chosen);
    // Logs dropped on the window or named at start: one log as if it was
    // chosen in the dialog, several (or any folder or archive) as one batch
    // told in one summary. Nothing while a decode runs.
    void DecodeFiles(const std::vector<std::filesystem::path>& files);
    // Files that arrive (dropped, or handed over by a later start), taken
    // once the window's events are next handled. They join what is on
    // screen: the batch that decodes, or the summary that is open; the box
    // of one dropped or started log gives way to one summary of them all.
    // Only the one log picked with the button keeps its box, and what
    // arrives meanwhile waits for it.
    void QueueFiles(const std::vector<std::filesystem::path>& files);
    // Of the files dragged onto the window, those it takes: logs, archives
    // and folders, whatever is on screen (they join it). None: the drag is
    // refused.
    std::vector<std::filesystem::path> DroppedToTake(const std::vector<std::filesystem::path>& dragged) const;
    // The same for files that come one start at a time (a file manager
    // starts the program once for each of thirty selected logs): taken once
    // none has come for the quiet time, or at most the longest wait, so
    // that a quick burst of starts shows no box at all on its way to one
    // summary.
    void GatherFiles(const std::vector<std::filesystem::path>& files);
    void DecodeQueued();
    // The names a later start handed over (dropped: the bound of what a
    // start may hand over left some out); only absolute ones are taken, and
    // gathered.
    void TakeHandedOver(const std::vector<std::filesystem::path>& names, bool dropped);
    // The same for what a later start sent (HandOverMessage), as it came.
    void TakeHandOver(std::basic_string_view<std::filesystem::path::value_type> message);
    // The window is being closed: a decode under way is cancelled, leaving
    // nothing behind, and true is returned; the window is then hidden, and
    // goes (CloseAfterDecode) once the decode has ended, showing nothing.
    bool Close();
    // An error of the window's own, shown as every error is.
    void ShowError(const std::exception& error);

private:
    void Begin();
    void End();
    void DecodeAndConfirm(const std::filesystem::path& path);
    void DecodeOneThatMayBeJoined(const std::filesystem::path& path);
    bool ShownUntilClosed(const std::function<void()>& show);
    void Watch(const WatchedWork& work, bool batch);
    DecodedLog RunDecodeWithProgress(const std::filesystem::path& input);
    void DecodeBatch(const std::vector<std::filesystem::path>& paths, std::vector<LogOutcome> outcomes = {});
    void AddToSummary(const std::vector<std::filesystem::path>& paths);
    std::vector<LogOutcome> RunBatchWithProgress(const std::vector<std::filesystem::path>& paths,
                                                 const std::filesystem::path& textsFolder = {});
    void SendRefusedElsewhere(std::vector<LogOutcome>& outcomes);
    std::vector<std::filesystem::path> TakeQueued();
    void DecodeQueuedSoonIfAny();

    WindowView& view_;
    Decoder decoder_;
    bool decoding_ = false;
    bool closedWhileDecoding_ = false;
    bool cancelled_ = false;
    // Cancels the decode or batch under way.
    std::function<void()> cancelRunning_;
    std::vector<std::filesystem::path> queued_;
    // What is on screen that arrivals join: the batch that decodes, the
    // summary that is open (and its logs), the box of one log that gives
    // way to them (and whether it did).
    BackgroundBatch* running_ = nullptr;
    std::optional<std::vector<LogOutcome>> summaryShown_;
    bool boxMayGiveWay_ = false;
    bool boxGaveWay_ = false;
    // Where texts go whose logs' folder takes none, once the user chose it,
    // for as long as the window is open.
    std::optional<std::filesystem::path> textsFolder_;
    // While files are gathered: when the first came, and the last.
    Now now_;
    std::optional<Clock::time_point> gatheringSince_;
    Clock::time_point lastGathered_;
};

}  // namespace logivorn
