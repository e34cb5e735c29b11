#pragma once

// The reading model every viewer of texts draws: the batch's texts, the one
// shown, a search across them all and the hit it stands at. Its views draw
// it and hand it the user's keys; they give it time in steps (Step) when
// they are idle, so that the first screen of a text shows at once and the
// window never waits for a long text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"
#include "text_lines.h"
#include "text_search.h"
#include "window_batch.h"

namespace logivorn {

struct ViewedText {
    // As the viewer names it: the text's file name.
    std::string name;
    std::shared_ptr<const sys::File> file;
    std::uint64_t size = 0;
    // Where it lies, for the desktop's editor; empty for a text that is
    // nowhere but in this window.
    std::filesystem::path path;
};

// The texts at paths, opened for reading (their names the files' names);
// throws the error of the first that cannot be read.
std::vector<ViewedText> OpenTexts(const std::vector<std::filesystem::path>& paths);

// The texts a batch wrote, for a viewer opened at a row of its summary:
// those that can still be read, and the place of the row's among them.
// Throws the error of the row's text when it cannot be read.
struct BatchTexts {
    std::vector<ViewedText> texts;
    std::size_t shown = 0;
};
BatchTexts OpenBatchTexts(const BatchSummary& summary, std::size_t row);

// The logs paths stand for (files, the logs below folders, those in zip
// archives), decoded for reading alone: each text into a nameless file of
// this user's own that is gone once the viewer closes, nothing written
// beside the logs. What is said of logs that gave no text or one without
// a digest, a line each ("a.zqs: Wykryto błąd integralności.").
struct ReadingBatch {
    std::vector<ViewedText> texts;
    std::vector<std::string> said;
};
ReadingBatch DecodeForReading(const std::vector<std::filesystem::path>& paths);
// What a window says of such a batch once it is decoded, a line each:
// what was said of its logs, or that there was no log at all; nothing
// when every log gave its text.
std::string ReadingBatchMessage(const ReadingBatch& batch);

// What one step indexes or searches, in bytes.
inline constexpr std::size_t kViewerStepBytes = 32 << 20;

class TextViewer {
public:
    explicit TextViewer(std::vector<ViewedText> texts, std::size_t shown = 0);

    std::size_t TextCount() const { return texts_.size(); }
    const ViewedText& Text(std::size_t text) const { return texts_[text]; }
    std::size_t Shown() const { return shown_; }
    void Show(std::size_t text);
    // The shown text's lines.
    TextLines& Lines() { return *lines_[shown_]; }

    // Indexes the shown text, then searches, by up to kViewerStepBytes;
    // true while there is more to do.
    bool Step();

    // More texts join the batch, after the others; a search goes on over
    // them too.
    void Add(std::vector<ViewedText> texts);

    // Searches the batch's texts for needle anew (nothing for an empty one).
    void Find(std::string_view needle);
    const BatchSearch* Search() const { return search_.get(); }
    // What the search says so far (FoundText); nothing without one.
    std::string FoundText() const;
    // A text's name as the viewer lists it, with the lines the search found
    // in it: "a.txt (3)".
    std::string TextCaption(std::size_t text) const;
    // Shows the text of a hit, indexed as far as its line; the line.
    std::uint64_t ShowHit(std::size_t hit);
    // The hit after line of the shown text, in the batch's order, and from
    // the first again after the last; its place among the hits. Nothing
    // without hits.
    std::optional<std::size_t> NextHit(std::uint64_t line) const;

private:
    std::vector<ViewedText> texts_;
    std::vector<std::unique_ptr<TextLines>> lines_;
    std::size_t shown_ = 0;
    std::unique_ptr<BatchSearch> search_;
    std::string needle_;
};

}  // namespace logivorn
