/*
 * Runs a batch of log paths on one background thread, which collects the logs round by round and
 * decodes each round's logs across a pool of workers, one outcome per log. The mutex guards the
 * paths waiting to be taken, the name shown in progress, and the stored outcomes; the byte
 * counters feed Progress while the work goes on. Add may extend a running batch until its
 * collector ends, and Outcomes joins the collector before returning or rethrowing its failure.
 * Summarise then sorts the outcomes and names them relative to a common folder for the window's
 * table.
 */
#include "window_batch.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "batch_workers.h"
#include "errors.h"
#include "file_system.h"
#include "messages.h"
#include "utf8_path.h"
#include "summary_texts.h"
#include "window_texts.h"

namespace logivorn {
namespace {

using sys::Utf8Path;

bool IsBelow(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    // The result is empty when no relative path can be formed, as between different roots. It
    // starts with ".." when path lies outside folder: with folder C:/a, C:/a/b/x.log gives b/x.log
    // and counts as below, while C:/c/x.log gives ../c/x.log and does not. Folder itself gives "."
    // and counts as below.
    const std::filesystem::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// A path below folder as seen from it; any other as it is.
std::string SeenFrom(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    // With folder C:/logs, C:/logs/a/x.log is shown as a/x.log, and D:/x.log is shown whole.
    return Utf8Path(IsBelow(folder, path) ? path.lexically_relative(folder) : path);
}

std::filesystem::path CommonFolder(const std::vector<std::filesystem::path>& folders)
{
    // Keeps the leading components all folders share, so the result can only shrink. C:/a/b and
    // C:/a/c give C:/a.
    std::filesystem::path common;
    for (std::size_t n = 0; n < folders.size(); ++n) {
        const std::filesystem::path& folder = folders[n];
        if (n == 0) {
            common = folder;
            continue;
        }
        std::filesystem::path shared;
        for (auto a = common.begin(), b = folder.begin(); a != common.end() && b != folder.end() && *a == *b;
             ++a, ++b) {
            shared /= *a;
        }
        common = shared;
    }
    // An empty list, or folders sharing no leading component (C:/x and D:/y), gives ".".
    return common.empty() ? std::filesystem::path(".") : common;
}

void TellDecoded(LogOutcome& outcome, const DecodedLog& decoded)
{
    outcome.kind = decoded.Verified() ? LogOutcome::Kind::Decoded : LogOutcome::Kind::Unverified;
    outcome.note = decoded.Verdict().note;
    // The detail names the text by its full path here; Summarise later rewrites it relative to the
    // batch's common folder.
    outcome.detail = decoded.Verified() ? DecodedDetailFor(Utf8Path(decoded.OutputPath()), outcome.note)
                                        : UnverifiedMessage(decoded.OutputPath(), outcome.note);
}

void TellFailed(LogOutcome& outcome, const std::exception& error)
{
    outcome.kind = LogOutcome::Kind::Failed;
    outcome.detail = messages::DisplayMessage(messages::FailureText(error));
}

// Whether a log failed since the folder of its text takes none: no right
// to make a file there, or a read-only file system.
bool FolderRefused(const std::exception& error, const std::filesystem::path& output)
{
    const auto* fileError = dynamic_cast<const sys::FileError*>(&error);
    // Only a file error of one of the two codes counts, and then only when the folder is shown to
    // take no texts. An empty output path never counts.
    return fileError != nullptr && !output.empty() &&
           (fileError->Code() == std::errc::permission_denied ||
            fileError->Code() == std::errc::read_only_file_system) &&
           !CanMakeTextsIn(output.parent_path());
}

}  // namespace

HandedOver TakeHandedOver(const std::vector<std::filesystem::path>& names, bool& dropped)
{
    HandedOver taken;
    for (const std::filesystem::path& name : names) {
        // The cap is checked before each name, so any name left over once the limit is taken, even
        // a relative one, marks the rest as dropped. Dropped is only ever set here, never cleared,
        // so the caller starts it false.
        if (taken.files.size() == kMostHandedOverNames) {
            dropped = true;
            break;
        }
        // Relative names are skipped without being counted as missing.
        if (!name.is_absolute()) {
            continue;
        }
        std::error_code unknown;
        // An error while checking makes exists return false, so such a name is counted as missing.
        if (std::filesystem::exists(name, unknown)) {
            taken.files.push_back(name);
        } else {
            ++taken.missing;
        }
    }
    return taken;
}

bool IsBatch(const std::vector<std::filesystem::path>& paths)
{
    // More than one path, or a single folder or archive, makes a batch.
    return paths.size() > 1 || std::any_of(paths.begin(), paths.end(), [](const std::filesystem::path& path) {
               return sys::IsFolder(path) || IsArchiveName(path);
           });
}

BackgroundBatch::BackgroundBatch(std::vector<std::filesystem::path> paths, Decoder decoder,
                                 std::function<void()> onFinished, std::filesystem::path textsFolder)
    : decoder_(std::move(decoder)),
      onFinished_(std::move(onFinished)),
      textsFolder_(textsFolder.empty() ? nullptr : std::make_shared<OutputTree>(std::move(textsFolder))),
      mostWorkers_(std::max(1u, std::thread::hardware_concurrency())),
      readingBytes_(std::make_unique<std::atomic<std::uint64_t>[]>(mostWorkers_)),
      added_(std::move(paths))
{
    const sys::NewThreadsTakeNoSignals quiet;
    // The thread is started last, after every member it uses is set.
    collector_ = std::jthread([this] { CollectAndDecode(); });
}

BackgroundBatch::~BackgroundBatch()
{
    // After Cancel, the collector is joined when collector_ is destroyed.
    Cancel();
}

bool BackgroundBatch::Add(const std::vector<std::filesystem::path>& paths)
{
    std::lock_guard lock(mutex_);
    // Checking ended_ under the same lock the collector holds when it sets it means any path
    // accepted here is taken by a later round.
    if (ended_ || Cancelled()) {
        return false;
    }
    added_.insert(added_.end(), paths.begin(), paths.end());
    return true;
}

// Round after round, as long as paths are added before the last ends;
// after a cancel, each round only tells its logs as left undone.
void BackgroundBatch::CollectAndDecode()
{
    for (;;) {
        std::vector<std::filesystem::path> paths;
        {
            std::lock_guard lock(mutex_);
            // A stored failure ends the batch even when more paths were added.
            if (added_.empty() || failure_) {
                ended_ = true;
                break;
            }
            // Emptying added_ lets paths added during this round wait for the next.
            paths = std::exchange(added_, {});
        }
        CollectAndDecodeRound(paths);
    }
    if (onFinished_) {
        // Called on the collector thread, after ended_ is set.
        onFinished_();
    }
}

void BackgroundBatch::CollectAndDecodeRound(const std::vector<std::filesystem::path>& paths)
{
    // While set, ProgressText shows the collecting count and place instead of the decode count.
    collecting_ = true;
    std::vector<BatchLog> found;
    try {
        const Collecting collecting{.stop = cancel_.get_token(),
                                    .looking = [this](const std::string& where, std::size_t count) {
                                        std::lock_guard lock(mutex_);
                                        current_ = where;
                                        found_ = count;
                                    }};
        found = CollectLogs(paths, collecting);
    } catch (const sys::StoppedError&) {
        found.clear();
    } catch (...) {
        found.clear();
        failure_ = std::current_exception();
    }
    // Logs and outcomes pile up across rounds, so this round's logs start at the current count and
    // the workers' indexes are offset by it.
    const std::size_t first = logs_.size();
    for (BatchLog& log : found) {
        if (textsFolder_ && !log.InArchive()) {
            PutTextBelow(log, textsFolder_, log.output.parent_path());
        }
        sizes_.push_back(LogSize(log));
        totalBytes_ += sizes_.back();
        logs_.push_back(std::move(log));
    }
    // Outcomes are sized before any worker writes its entry.
    outcomes_.resize(logs_.size());
    count_ = logs_.size();
    collecting_ = false;
    // This thread is one of the workers.
    const std::size_t workers = std::min(mostWorkers_, std::max<std::size_t>(1, found.size()));
    BatchWorkers pool(
        found.size(), workers - 1,
        [this, first](std::size_t log, std::size_t worker) { Work(first + log, worker); }, 1);
    pool.TakeHere(0);
}

std::string BackgroundBatch::Current() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

std::string BackgroundBatch::ProgressText() const
{
    if (collecting_) {
        std::lock_guard lock(mutex_);
        return window::kCollectingText + std::to_string(found_) + "): " + current_;
    }
    // With 2 of 5 done, the log being decoded is shown as 3 z 5; the minimum keeps it at 5 z 5
    // once all are done.
    return std::to_string(std::min(Done() + 1, Count())) + " z " + std::to_string(Count()) + ": " + Current();
}

double BackgroundBatch::Progress() const
{
    const std::uint64_t total = totalBytes_;
    // Without byte sizes, progress goes by finished logs, and a batch with no logs reports 0.
    if (total == 0) {
        const std::size_t count = count_;
        return count == 0 ? 0.0 : double(finished_) / double(count);
    }
    // Bytes of finished logs plus each worker's bytes read so far. With 1000 in all, 400 done and
    // 150 being read, progress is 0.55; the minimum caps it at 1.
    std::uint64_t read = doneBytes_;
    for (std::size_t worker = 0; worker < mostWorkers_; ++worker) {
        read += readingBytes_[worker];
    }
    return std::min(1.0, double(read) / double(total));
}

std::vector<LogOutcome> BackgroundBatch::Outcomes()
{
    collector_ = {};  // joins it, and its workers
    if (failure_) {
        // A collecting failure is rethrown in place of the outcomes.
        std::rethrow_exception(failure_);
    }
    return outcomes_;
}

void BackgroundBatch::Work(std::size_t n, std::size_t worker)
{
    LogOutcome outcome = Run(logs_[n], worker);
    {
        std::lock_guard lock(mutex_);
        outcomes_[n] = std::move(outcome);
    }
    // The log's whole size moves into the done bytes and its worker slot is cleared, so its bytes
    // are not counted twice.
    doneBytes_ += sizes_[n];
    readingBytes_[worker] = 0;
    ++finished_;
}

LogOutcome BackgroundBatch::Run(const BatchLog& log, std::size_t worker)
{
    // The outcome starts as cancelled, so the early return after a stop leaves it so.
    LogOutcome outcome{
        LogOutcome::Kind::Cancelled, log.log, log.output, log.name, {}, MemberName(log), {}, log.countsAsLog};
    // A passed-over log is reported without decoding, even after a cancel.
    if (!log.passedOver.empty()) {
        outcome.kind = LogOutcome::Kind::PassedOver;
        outcome.detail = messages::DisplayMessage(log.passedOver);
        return outcome;
    }
    const std::stop_token stop = cancel_.get_token();
    if (stop.stop_requested()) {
        return outcome;
    }
    {
        std::lock_guard lock(mutex_);
        current_ = log.name;
    }
    try {
        // Records this worker's bytes read for Progress, and stops a decode under way by throwing
        // once a cancel is asked for.
        const ReadProgress progress = [this, worker, &stop](std::uint64_t consumed, std::uint64_t) {
            readingBytes_[worker] = consumed;
            if (stop.stop_requested()) {
                throw sys::StoppedError();
            }
        };
        // The window's decoder takes files beside their logs; a log in an
        // archive, or sent to another folder, has its own.
        TellDecoded(outcome, DecodeBatchLog(log, progress, stop, decoder_));
    } catch (const sys::StoppedError&) {
        outcome.kind = LogOutcome::Kind::Cancelled;
    } catch (const std::exception& error) {
        TellFailed(outcome, error);
        // A failure that comes after a cancel is counted as cancelled but keeps the failure's
        // detail.
        if (stop.stop_requested()) {
            outcome.kind = LogOutcome::Kind::Cancelled;
        }
        // Only a log outside an archive has a folder of its own that can refuse its text.
        outcome.folderRefused = !log.InArchive() && FolderRefused(error, log.output);
    }
    return outcome;
}

LogOutcome DecodedOutcome(const std::filesystem::path& log, const DecodedLog& decoded)
{
    LogOutcome outcome;
    outcome.log = log;
    outcome.output = decoded.OutputPath();
    outcome.name = Utf8Path(log);
    TellDecoded(outcome, decoded);
    return outcome;
}

LogOutcome FailedOutcome(const std::filesystem::path& log, const std::exception& error)
{
    LogOutcome outcome;
    outcome.log = log;
    // Without a decode result, the output is the path the log's text would have had.
    outcome.output = OutputPathFor(log);
    outcome.name = Utf8Path(log);
    TellFailed(outcome, error);
    outcome.folderRefused = FolderRefused(error, outcome.output);
    return outcome;
}

BatchSummary Summarise(const std::vector<LogOutcome>& outcomes)
{
    BatchSummary summary;
    std::size_t logs = 0;
    std::size_t decoded = 0;
    std::size_t unverified = 0;
    std::size_t cancelled = 0;
    std::vector<std::filesystem::path> outputs;
    std::vector<std::filesystem::path> folders;
    for (const LogOutcome& outcome : outcomes) {
        logs += outcome.countsAsLog;
        decoded += outcome.HasText();
        unverified += outcome.kind == LogOutcome::Kind::Unverified;
        cancelled += outcome.kind == LogOutcome::Kind::Cancelled;
        // The folder of each text, or for an archive's the folder made for them.
        if (outcome.HasText()) {
            // The folder of each text goes into the common folder; a text from an archive counts
            // by the folder made for that archive.
            outputs.push_back(outcome.member.empty() ? outcome.output.parent_path()
                                                     : FolderForArchive(outcome.log));
        }
        // The logs' own folders are used only when no log gave a text.
        folders.push_back(outcome.log.parent_path());
        summary.rows.push_back(outcome);
        if (outcome.kind == LogOutcome::Kind::Cancelled) {
            // A cancelled row's detail is replaced by the skipped text.
            summary.rows.back().detail = window::kSkipped;
        }
    }
    // Whatever order the logs came in (thirty starts come as they will),
    // by folder and name as a folder is walked; an archive's logs in the
    // archive's order.
    std::stable_sort(summary.rows.begin(), summary.rows.end(), [](const LogOutcome& a, const LogOutcome& b) {
        // Rows group by kind in the enum's order, then by log path. An archive's members share one
        // log path and compare equal, so the stable sort keeps them in their incoming order.
        return std::tie(a.kind, a.log) < std::tie(b.kind, b.log);
    });
    summary.folder = CommonFolder(outputs.empty() ? folders : outputs);
    for (LogOutcome& row : summary.rows) {
        if (row.member.empty()) {
            row.name = SeenFrom(summary.folder, row.log);
        } else {
            // An archive outside the texts' folder (the one made for its
            // texts) is named by its own name.
            const bool archiveOutside = !IsBelow(summary.folder, row.log);
            // When the archive lies outside the common folder, only its file name is shown.
            row.archive = archiveOutside ? Utf8Path(row.log.filename()) : SeenFrom(summary.folder, row.log);
            row.name = row.member;
            summary.fromArchives = true;
        }
        if (row.kind == LogOutcome::Kind::Decoded) {
            // The detail is rebuilt so that it names the text relative to the common folder.
            row.detail = DecodedDetailFor(SeenFrom(summary.folder, row.output), row.note);
        } else if (row.kind == LogOutcome::Kind::Unverified) {
            row.detail = UnverifiedMessageFor(SeenFrom(summary.folder, row.output), row.note);
        }
    }
    // The headline counts texts made among the entries that count as logs.
    summary.headline = BatchHeadline(decoded, logs);
    summary.note = BatchNote(unverified, cancelled);
    return summary;
}

std::vector<std::string> SummaryColumns(const BatchSummary& summary)
{
    std::vector<std::string> columns{window::kSummaryLogColumn, window::kSummaryResultColumn};
    if (summary.fromArchives) {
        // The archive column comes first, and only when some row comes from an archive;
        // SummaryCells and SummaryColumnShares keep the same order.
        columns.insert(columns.begin(), window::kSummaryArchiveColumn);
    }
    return columns;
}

std::vector<std::string> SummaryCells(const BatchSummary& summary, const LogOutcome& row)
{
    std::vector<std::string> cells{row.name, row.detail};
    if (summary.fromArchives) {
        cells.insert(cells.begin(), row.archive);
    }
    return cells;
}

std::vector<double> SummaryColumnShares(const BatchSummary& summary)
{
    // The shares for either layout add up to 1.
    return summary.fromArchives ? std::vector<double>{0.25, 0.3, 0.45} : std::vector<double>{0.4, 0.6};
}

std::string RowText(const LogOutcome& row)
{
    // An archive member x.zip/a.log with detail d gives "x.zip: a.log", a tab, then d; a row
    // without an archive has no prefix.
    return (row.archive.empty() ? "" : row.archive + ": ") + row.name + "\t" + row.detail;
}

}  // namespace logivorn
