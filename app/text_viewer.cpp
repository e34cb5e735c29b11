/*
 * Opens the texts a viewer reads and runs the reading model over them. Those texts are files as
 * they are, a batch's written texts, or logs decoded into scratch files. Each text gets a reader
 * that reads its shared file at any offset until a request is filled or the file ends; one reader
 * feeds a TextLines index per text, and fresh ones feed each BatchSearch. TextViewer keeps texts_
 * and lines_ side by side by index, and Step spends time on indexing the shown text before the
 * search. Find and Add replace the search with a new one, so its hits and counts start again.
 */
#include "text_viewer.h"

#include <system_error>

#include "errors.h"
#include "log_batch.h"
#include "log_text.h"
#include "messages.h"
#include "utf8_path.h"
#include "window_texts.h"

namespace logivorn {

namespace {

// The lambda holds its own share of the file, so the file object lives as long as any reader of
// it. A short read is retried from where it stopped, and a read of 0 ends the loop; past the end
// fewer than count bytes come back, or 0.
ReadTextAt ReaderOf(const std::shared_ptr<const sys::File>& file)
{
    return [file](std::uint64_t offset, char* buffer, std::size_t count) {
        std::size_t got = 0;
        while (got < count) {
            const std::size_t more = file->ReadAt(offset + got, buffer + got, count - got);
            if (more == 0) {
                break;
            }
            got += more;
        }
        return got;
    };
}

// A text written to a file of its own, counted.
class TextFileStream final : public protect::ByteStream {
public:
    explicit TextFileStream(sys::File& file) : file_(file) {}
    // Counts bytes only after Write returns; a std::system_error from it goes to
    // ThrowScratchFailure.
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        try {
            file_.Write(buffer, count);
        } catch (const std::system_error& error) {
            ThrowScratchFailure(error);
        }
        written_ += count;
    }
    std::uint64_t Written() const { return written_; }

private:
    sys::File& file_;
    std::uint64_t written_ = 0;
};

// Keeps the order of paths: a folder adds the logs found below it, an archive name adds its logs,
// and anything else is one log.
std::vector<BatchLog> CollectForReading(const std::vector<std::filesystem::path>& paths)
{
    std::vector<BatchLog> logs;
    for (const std::filesystem::path& path : paths) {
        if (sys::IsFolder(path)) {
            AppendLogsBelow(path, logs, TextsTo::StandardOutput);
        } else if (IsArchiveName(path)) {
            AppendArchiveLogs(path, {}, logs);
        } else {
            logs.push_back(LogToItsText(path, TextsTo::StandardOutput));
        }
    }
    return logs;
}

// A log as the viewer and its messages name it: a file by its name, a
// member of an archive by the archive's name and its path there.
std::string NameOf(const BatchLog& log)
{
    return log.InArchive() ? sys::Utf8Path(log.log.filename()) + ": " + MemberName(log)
                           : sys::Utf8Path(log.log.filename());
}

std::string SaidOf(const BatchLog& log, std::string_view what)
{
    return messages::DisplayMessage(NameOf(log) + ": " + std::string(what));
}

}  // namespace

std::vector<ViewedText> OpenTexts(const std::vector<std::filesystem::path>& paths)
{
    std::vector<ViewedText> texts;
    for (const std::filesystem::path& path : paths) {
        try {
            std::shared_ptr<const sys::File> file = sys::File::OpenForReading(path);
            // A size that Size cannot tell is taken as 0.
            const std::uint64_t size = file->Size().value_or(0);
            texts.push_back({sys::Utf8Path(path.filename()), std::move(file), size, path});
        } catch (const std::system_error& error) {
            // One unreadable path ends the whole call, and the texts opened before it are dropped
            // with the vector.
            throw protect::Error(messages::FileMessage(messages::FileAction::Open, path, error.code()));
        }
    }
    return texts;
}

BatchTexts OpenBatchTexts(const BatchSummary& summary, std::size_t row)
{
    BatchTexts batch;
    for (std::size_t n = 0; n < summary.rows.size(); ++n) {
        const LogOutcome& each = summary.rows[n];
        if (!each.HasText()) {
            continue;
        }
        // The row's own text is opened outside the try, so its error reaches the caller. shown is
        // its place among the texts kept: row 4, after one earlier row without text and one whose
        // text is gone, gives 2. A row without text leaves shown at 0.
        if (n == row) {
            batch.shown = batch.texts.size();
            batch.texts.push_back(OpenTexts({each.output}).front());
            continue;
        }
        try {
            batch.texts.push_back(OpenTexts({each.output}).front());
        } catch (const protect::Error&) {
            // Gone since: the others are still worth reading.
        }
    }
    return batch;
}

ReadingBatch DecodeForReading(const std::vector<std::filesystem::path>& paths)
{
    ReadingBatch batch;
    for (const BatchLog& log : CollectForReading(paths)) {
        // Logs with anything in passedOver are left out here without a word.
        if (!log.passedOver.empty()) {
            continue;
        }
        try {
            std::shared_ptr<sys::File> file;
            try {
                file = sys::File::CreateScratch();
            } catch (const std::system_error& error) {
                ThrowScratchFailure(error);
            }
            TextFileStream text(*file);
            const LogVerdict verdict = DecodeBatchLogTo(log, text);
            // An unverified text is still kept; only a warning is added, with the verdict's note
            // after ": " when there is one.
            if (!verdict.Verified()) {
                batch.said.push_back(
                    SaidOf(log, verdict.note.empty()
                                    ? std::string(messages::kUnverifiedWarning)
                                    : std::string(messages::kUnverifiedWarning) + ": " + verdict.note));
            }
            batch.texts.push_back({NameOf(log), std::move(file), text.Written(), {}});
        } catch (const std::exception& error) {
            batch.said.push_back(SaidOf(log, messages::FailureText(error)));
        }
    }
    return batch;
}

std::string ReadingBatchMessage(const ReadingBatch& batch)
{
    // Only a batch with neither texts nor messages gets kNoLogsToShow; texts alone give an empty
    // message.
    if (batch.texts.empty() && batch.said.empty()) {
        return window::kNoLogsToShow;
    }
    std::string message;
    for (const std::string& line : batch.said) {
        message += (message.empty() ? "" : "\n") + line;
    }
    return message;
}

// shown is taken as given, without the range check Show makes.
TextViewer::TextViewer(std::vector<ViewedText> texts, std::size_t shown) : shown_(shown)
{
    Add(std::move(texts));
}

void TextViewer::Add(std::vector<ViewedText> texts)
{
    for (ViewedText& text : texts) {
        // lines_ and texts_ grow together, so index n names the same text in both.
        lines_.push_back(std::make_unique<TextLines>(ReaderOf(text.file), text.size));
        texts_.push_back(std::move(text));
    }
    if (search_ != nullptr) {
        // A running search starts over with the same needle. The copy keeps the view Find takes
        // from pointing into needle_ while Find assigns it.
        Find(std::string(needle_));
    }
}

void TextViewer::Show(std::size_t text)
{
    // An index past the last text is ignored, and the shown text stays.
    if (text < texts_.size()) {
        shown_ = text;
    }
}

bool TextViewer::Step()
{
    if (texts_.empty()) {
        return false;
    }
    // Indexing the shown text comes before any search. A step spent on it reports more to do even
    // if it just finished, so the next call moves on to the search. Other texts are indexed only
    // once shown.
    if (!Lines().Indexed()) {
        Lines().IndexMore(kViewerStepBytes);
        return true;
    }
    if (search_ != nullptr && !search_->Done()) {
        search_->SearchMore(kViewerStepBytes);
        return !search_->Done();
    }
    return false;
}

void TextViewer::Find(std::string_view needle)
{
    needle_ = needle;
    std::vector<SearchedText> searched;
    for (const ViewedText& text : texts_) {
        searched.push_back({ReaderOf(text.file), text.size});
    }
    // Hits, counts and progress all start again; an empty needle still gets a search, one that
    // searches nothing.
    search_ = std::make_unique<BatchSearch>(std::move(searched), needle);
}

std::string TextViewer::FoundText() const
{
    return search_ == nullptr ? std::string() : logivorn::FoundText(*search_);
}

std::string TextViewer::TextCaption(std::size_t text) const
{
    const std::uint64_t found = search_ == nullptr ? 0 : search_->CountIn(text);
    return found == 0 ? texts_[text].name : texts_[text].name + " (" + std::to_string(found) + ")";
}

std::uint64_t TextViewer::ShowHit(std::size_t hit)
{
    const SearchHit& found = search_->Hits()[hit];
    Show(found.text);
    while (Lines().LineCount() <= found.line && !Lines().Indexed()) {
        Lines().IndexMore(kViewerStepBytes);
    }
    return found.line;
}

std::optional<std::size_t> TextViewer::NextHit(std::uint64_t line) const
{
    return search_ == nullptr ? std::nullopt : search_->NextHit(shown_, line);
}

}  // namespace logivorn
