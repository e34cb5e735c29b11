#pragma once

// Many logs at once in a window: decoded on worker threads while the
// window's thread watches, and told in one summary. Shared by the Qt and
// Win32 windows; nothing here knows a toolkit.

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "background_decode.h"
#include "log_batch.h"
#include "output_tree.h"

namespace logivorn {

// The names a later start handed over that a window takes: absolute paths
// of files or folders that exist (an empty or relative name would be taken
// against the window's own folder, and a name that leads nowhere is no
// file the user opened), at most kMostHandedOverNames of them. dropped is
// set when the bound left some out; missing counts the names that lead
// nowhere.
inline constexpr std::size_t kMostHandedOverNames = 10000;
struct HandedOver {
    std::vector<std::filesystem::path> files;
    std::size_t missing = 0;
};
HandedOver TakeHandedOver(const std::vector<std::filesystem::path>& names, bool& dropped);

// Whether paths make a batch rather than the one log of the single flow:
// more than one, or any folder or archive.
bool IsBatch(const std::vector<std::filesystem::path>& paths);

// How one log of a batch ended, in the order a summary shows them.
struct LogOutcome {
    // Passed over: a text of another log of the batch, named beside it.
    enum class Kind { Failed, Unverified, Decoded, Cancelled, PassedOver };
    Kind kind = Kind::Cancelled;
    std::filesystem::path log;
    std::filesystem::path output;
    // As a summary shows them: the log's name, and the output's name or
    // what is said instead of it.
    std::string name;
    std::string detail;
    // For a log inside the archive log names: its name there.
    std::string member;
    // As a summary shows it, the archive such a log came from, told once in
    // a column of its own; name is then the member's path in full.
    std::string archive;
    // A log, counted in the headline; not a folder or archive that failed
    // whole (one without logs, say).
    bool countsAsLog = true;
    // Failed since its folder takes no texts (a read-only share, a folder
    // of another user's): it may go to another folder.
    bool folderRefused = false;
    // What was mended of a repaired log, or why a text has no digest.
    std::string note{};

    // Whether its text was written, so that its row opens it.
    bool HasText() const { return kind == Kind::Decoded || kind == Kind::Unverified; }
};

// How a log decoded on its own ended, told as a batch tells its logs:
// when it is joined by more.
LogOutcome DecodedOutcome(const std::filesystem::path& log, const DecodedLog& decoded);
LogOutcome FailedOutcome(const std::filesystem::path& log, const std::exception& error);

// A batch on worker threads, watched from a window's thread: first the
// logs that paths stand for are collected on a worker (folders walked,
// archives opened, inner ones inflated), then decoded on workers (one per
// core, or as many as the system lets start). Paths added while it runs
// are collected and decoded next, in the same batch. It tells how far it
// has got and whether it has ended, and a cancel stops the collecting or
// the log in progress at once (leaving nothing behind) and begins no other.
class BackgroundBatch {
public:
    // onFinished, when given, is called on a worker as the batch ends. With
    // textsFolder, the texts of logs that are files go there, under their
    // own names, rather than beside their logs.
    BackgroundBatch(std::vector<std::filesystem::path> paths, Decoder decoder,
                    std::function<void()> onFinished = {}, std::filesystem::path textsFolder = {});
    ~BackgroundBatch();
    BackgroundBatch(const BackgroundBatch&) = delete;
    BackgroundBatch& operator=(const BackgroundBatch&) = delete;

    bool Finished() const { return ended_; }
    // More paths for this batch; false once it has ended or been cancelled.
    bool Add(const std::vector<std::filesystem::path>& paths);
    // Logs found, and ended so far.
    std::size_t Count() const { return count_; }
    std::size_t Done() const { return finished_; }
    // The name of the log begun last, or where the collecting looks.
    std::string Current() const;
    // What a progress window says: "3 z 30: a.zqs", or while the logs are
    // collected, where it looks and how many it has found.
    std::string ProgressText() const;
    // The part of all the logs' bytes read, from 0 to 1.
    double Progress() const;
    void Cancel() { cancel_.request_stop(); }
    bool Cancelled() const { return cancel_.stop_requested(); }
    // Once finished: how each log ended, in the order of the logs; none
    // for paths whose collecting a cancel ended. Raises what failed the
    // collecting.
    std::vector<LogOutcome> Outcomes();

private:
    void CollectAndDecode();
    void CollectAndDecodeRound(const std::vector<std::filesystem::path>& paths);
    void Work(std::size_t log, std::size_t worker);
    LogOutcome Run(const BatchLog& log, std::size_t worker);

    Decoder decoder_;
    std::function<void()> onFinished_;
    std::shared_ptr<OutputTree> textsFolder_;
    std::stop_source cancel_;
    // Grown by the collecting worker between rounds, while no other
    // worker runs; the window's thread reads them only once it has ended.
    std::vector<BatchLog> logs_;
    std::vector<LogOutcome> outcomes_;
    std::vector<std::uint64_t> sizes_;
    std::exception_ptr failure_;
    const std::size_t mostWorkers_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> readingBytes_;
    std::atomic<std::uint64_t> totalBytes_{0};
    std::atomic<bool> collecting_{true};
    std::atomic<std::size_t> count_{0};
    std::atomic<std::uint64_t> doneBytes_{0};
    std::atomic<std::size_t> finished_{0};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::string current_;
    std::size_t found_ = 0;
    // Paths added and not yet collected.
    std::vector<std::filesystem::path> added_;
    std::jthread collector_;
};

// What a window tells of an ended batch.
struct BatchSummary {
    // "Zdekodowano 29 z 30 logów".
    std::string headline;
    // Texts without a digest, and what a cancel left undone; may be empty.
    std::string note;
    // Every log, failures first, then texts without a digest, then the
    // decoded ones, then those a cancel left undone ("pominięto"), each
    // group by folder and name; names below the folder are given from it.
    std::vector<LogOutcome> rows;
    // Where the texts went: their folder, or the common folder of them all
    // (for an archive's texts, the folder made for them); the logs' when
    // none was written.
    std::filesystem::path folder;
    // Whether any row came from an archive: a summary then shows the
    // archive column.
    bool fromArchives = false;
};

BatchSummary Summarise(const std::vector<LogOutcome>& outcomes);

// The summary's columns, and a row's cells in them: the archive (only when
// some row came from one), the log, the result.
std::vector<std::string> SummaryColumns(const BatchSummary& summary);
std::vector<std::string> SummaryCells(const BatchSummary& summary, const LogOutcome& row);

// The part of the list's width each column takes, as the window grows:
// the log two fifths (an archive a quarter, the log a third), the result
// the rest.
std::vector<double> SummaryColumnShares(const BatchSummary& summary);

// A row as copied to the clipboard: the log (after its archive, if any, as
// "logs.zip: a.zqs"), a tab, and its detail.
std::string RowText(const LogOutcome& row);

}  // namespace logivorn
