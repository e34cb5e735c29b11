#include "text_viewer.h"

#include <system_error>

#include "errors.h"
#include "messages.h"
#include "utf8_path.h"

namespace logivorn {

namespace {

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

std::uint64_t SizeOf(const sys::File& file)
{
    return file.Size().value_or(0);
}

}  // namespace

std::vector<ViewedText> OpenTexts(const std::vector<std::filesystem::path>& paths)
{
    std::vector<ViewedText> texts;
    for (const std::filesystem::path& path : paths) {
        try {
            texts.push_back({sys::Utf8Path(path.filename()), sys::File::OpenForReading(path), path});
        } catch (const std::system_error& error) {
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

TextViewer::TextViewer(std::vector<ViewedText> texts, std::size_t shown)
    : texts_(std::move(texts)), shown_(shown)
{
    for (const ViewedText& text : texts_) {
        lines_.push_back(std::make_unique<TextLines>(ReaderOf(text.file), SizeOf(*text.file)));
    }
}

void TextViewer::Show(std::size_t text)
{
    if (text < texts_.size()) {
        shown_ = text;
    }
}

bool TextViewer::Step()
{
    if (texts_.empty()) {
        return false;
    }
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
    std::vector<SearchedText> searched;
    for (const ViewedText& text : texts_) {
        searched.push_back({ReaderOf(text.file), SizeOf(*text.file)});
    }
    search_ = std::make_unique<BatchSearch>(std::move(searched), needle);
}

std::optional<std::size_t> TextViewer::NextHit(std::uint64_t line) const
{
    if (search_ == nullptr || search_->Hits().empty()) {
        return std::nullopt;
    }
    const std::vector<SearchHit>& hits = search_->Hits();
    for (std::size_t n = 0; n < hits.size(); ++n) {
        if (hits[n].text > shown_ || (hits[n].text == shown_ && hits[n].line > line)) {
            return n;
        }
    }
    return 0;
}

}  // namespace logivorn
