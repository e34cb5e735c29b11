// The decoder as the page's workers call it, compiled to WebAssembly: one
// log at a time, pushed in the pieces the browser reads through two halves
// of a decode, one in each worker, its text handed back in pieces through
// the module's onText callback as it is deciphered.
// An archive's directory is read here too, through the module's readArchive
// callback; its members are inflated by the browser and checked here.

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "archive_logs.h"
#include "errors.h"
#include "log_decoder.h"
#include "log_text.h"
#include "messages.h"
#include "summary_texts.h"
#include "text_lines.h"
#include "text_search.h"
#include "window_texts.h"
#include "zip_archive.h"

namespace {

// clang-format off
EM_JS(void, HandToPage, (int what, const void* bytes, std::size_t count), {
    [Module.onHeader, Module.onPayload, Module.onText][what](HEAPU8.subarray(bytes, bytes + count));
});
// Up to count bytes of a text the viewer shows, from offset.
EM_JS(std::size_t, ReadViewedText, (int text, double offset, void* buffer, std::size_t count), {
    return Module.readText(text, offset, HEAPU8.subarray(buffer, buffer + count));
});
// Up to count bytes of the archive the worker is opening, from offset.
EM_JS(std::size_t, ReadPageArchive, (double offset, void* buffer, std::size_t count), {
    return Module.readArchive(offset, HEAPU8.subarray(buffer, buffer + count));
});
// clang-format on

class PageArchiveBytes final : public archive::RandomAccess {
public:
    explicit PageArchiveBytes(double size) : size_(std::uint64_t(size)) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override
    {
        if (offset >= size_ || count == 0) {
            return 0;
        }
        return ReadPageArchive(double(offset), buffer,
                               std::size_t(std::min<std::uint64_t>(count, size_ - offset)));
    }

private:
    std::uint64_t size_;
};

// The texts the page's viewer shows: each one's lines, and a search across
// them all, as in the programs' viewers.
struct ViewedTexts {
    std::vector<std::unique_ptr<logivorn::TextLines>> lines;
    std::vector<logivorn::SearchedText> texts;
    std::unique_ptr<logivorn::BatchSearch> search;
    std::string said;
};

logivorn::ReadTextAt ReaderOfText(int text)
{
    return [text](std::uint64_t offset, char* buffer, std::size_t count) {
        return ReadViewedText(text, double(offset), buffer, count);
    };
}

// An archive the page decodes the logs of: the same logs, refusals and
// limits as in the programs.
struct PageArchive {
    // named: picked by the user, not found inside another archive.
    PageArchive(double size, bool named)
        : bytes(size),
          zip(bytes),
          logs(logivorn::LogsInArchive(zip)),
          inner(logivorn::ArchivesInArchive(zip)),
          failure(logivorn::ArchiveFailure(zip, !logs.empty() || !inner.empty(), named))
    {
    }
    // The page's members: its logs, then the archives inside it.
    const archive::ZipMember& Member(std::size_t n) const
    {
        return zip.Members()[n < logs.size() ? logs.at(n).member : inner.at(n - logs.size())];
    }

    PageArchiveBytes bytes;
    archive::ZipArchive zip;
    std::vector<logivorn::ArchiveLog> logs;
    std::vector<std::size_t> inner;
    std::string failure;
};

// What went wrong last with an archive, as the page says it.
std::string g_archiveError;

const char* Said(const std::string& failure)
{
    static std::string text;
    text = failure.empty() ? std::string() : messages::DisplayMessage(failure);
    return text.c_str();
}

// What a half of a decode hands to the page, each to a callback of its own.
enum HandedOver { kHeader, kPayload, kText };

// What the deciphering half gives, handed to the page as it comes: the
// header even when empty, since the checking half waits for it.
class ToPage final : public protect::ByteStream {
public:
    explicit ToPage(HandedOver what) : what_(what) {}
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        if (count != 0 || what_ == kHeader) {
            HandToPage(what_, buffer, count);
        }
    }

private:
    HandedOver what_;
};

// The text, handed to the page in pieces of a size its writes take well:
// the code page's pieces are small.
class TextToPage final : public protect::ByteStream {
public:
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        auto bytes = static_cast<const std::uint8_t*>(buffer);
        while (count != 0) {
            const std::size_t take = std::min(count, kGathered - used_);
            std::copy_n(bytes, take, gathered_.get() + used_);
            used_ += take;
            bytes += take;
            count -= take;
            if (used_ == kGathered) {
                Flush();
            }
        }
    }
    void Flush()
    {
        if (used_ != 0) {
            HandToPage(kText, gathered_.get(), used_);
        }
        used_ = 0;
    }

private:
    static constexpr std::size_t kGathered = std::size_t(1) << 20;
    std::unique_ptr<std::uint8_t[]> gathered_ = std::make_unique<std::uint8_t[]>(kGathered);
    std::size_t used_ = 0;
};

struct Deciphering {
    Deciphering() : log(header, payload) {}
    // The same log read again leniently, after first failed.
    explicit Deciphering(const Deciphering& first) : log(header, payload, first.log) {}

    ToPage header{kHeader};
    ToPage payload{kPayload};
    logivorn::LogDeciphering log;
};

struct Checking {
    TextToPage text;
    logivorn::LogChecking log{text};
};

// How a decode ended, as lv_check_finish tells it; a repair that verified
// is told by the page as kRepaired.
enum Outcome { kRepaired = 2, kVerified = 1, kUnverified = 0, kIntegrityFailure = -1, kOutOfMemory = -2 };

}  // namespace

extern "C" {

// A buffer of the module's memory for the page to copy pieces into.
EMSCRIPTEN_KEEPALIVE std::uint8_t* lv_buffer(std::size_t size)
{
    return static_cast<std::uint8_t*>(std::malloc(size));
}

EMSCRIPTEN_KEEPALIVE void lv_free_buffer(std::uint8_t* buffer)
{
    std::free(buffer);
}

// A log's decode runs in two halves, in the page's two workers: the
// first deciphers the log's bytes, handing the header and the payload to
// the module's onHeader and onPayload; the second takes them and hands the
// text, starting with its byte-order mark, to onText.
EMSCRIPTEN_KEEPALIVE Deciphering* lv_decipher_begin()
{
    return new (std::nothrow) Deciphering;
}

// The next piece of the log, deciphered in place in the buffer; returns 1
// once the rest need not be read: its first line has ended, or it has failed.
EMSCRIPTEN_KEEPALIVE int lv_decipher_push(Deciphering* decode, std::uint8_t* bytes, std::size_t count)
{
    return decode->log.Push({bytes, count}) ? 0 : 1;
}

// 1 when the log deciphered, for lv_check_finish.
EMSCRIPTEN_KEEPALIVE int lv_decipher_finish(Deciphering* decode)
{
    return decode->log.Finish() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void lv_decipher_end(Deciphering* decode)
{
    delete decode;
}

// A lenient reading of the log whose first decode was first, which failed
// or had no digest; null when none may help (a long first line that
// failed past the log's head). Its text is taken only when it verifies.
EMSCRIPTEN_KEEPALIVE Deciphering* lv_repair_begin(const Deciphering* first)
{
    return first->log.MayBeRepaired() ? new (std::nothrow) Deciphering(*first) : nullptr;
}

EMSCRIPTEN_KEEPALIVE Checking* lv_check_begin()
{
    return new (std::nothrow) Checking;
}

EMSCRIPTEN_KEEPALIVE void lv_check_header(Checking* check, const std::uint8_t* bytes, std::size_t count)
{
    check->log.Header({bytes, count});
}

EMSCRIPTEN_KEEPALIVE void lv_check_push(Checking* check, const std::uint8_t* bytes, std::size_t count)
{
    check->log.Push({bytes, count});
}

EMSCRIPTEN_KEEPALIVE int lv_check_finish(Checking* check, int deciphered)
{
    try {
        const bool verified = check->log.Finish(deciphered != 0);
        check->text.Flush();
        return verified ? kVerified : kUnverified;
    } catch (const protect::IntegrityError&) {
        return kIntegrityFailure;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

EMSCRIPTEN_KEEPALIVE void lv_check_end(Checking* check)
{
    delete check;
}

// The archive the module's readArchive reads, of size bytes; null when it
// cannot be read, lv_zip_error saying why.
EMSCRIPTEN_KEEPALIVE PageArchive* lv_zip_open(double size)
{
    try {
        return new PageArchive(size, true);
    } catch (const std::exception& error) {
        g_archiveError = error.what();
        return nullptr;
    }
}

// The same for an archive found inside another, inflated by the page: one
// without logs is passed over, as a folder without logs is.
EMSCRIPTEN_KEEPALIVE PageArchive* lv_zip_open_inner(double size)
{
    try {
        return new PageArchive(size, false);
    } catch (const std::exception& error) {
        g_archiveError = error.what();
        return nullptr;
    }
}

EMSCRIPTEN_KEEPALIVE const char* lv_zip_error()
{
    return Said(g_archiveError);
}

EMSCRIPTEN_KEEPALIVE void lv_zip_close(PageArchive* archive)
{
    delete archive;
}

// What is said of the archive after its logs, if anything.
EMSCRIPTEN_KEEPALIVE const char* lv_zip_failure(PageArchive* archive)
{
    return Said(archive->failure);
}

EMSCRIPTEN_KEEPALIVE int lv_zip_logs(PageArchive* archive)
{
    return int(archive->logs.size());
}

// The archives inside it; each is a member of the page's numbered after its
// logs (lv_zip_logs onwards), for lv_zip_log_name, _refusal, _compressed,
// _deflated, _size, _locate and _check alike.
EMSCRIPTEN_KEEPALIVE int lv_zip_inners(PageArchive* archive)
{
    return int(archive->inner.size());
}

// How many bytes a member inflates to, as its archive says.
EMSCRIPTEN_KEEPALIVE double lv_zip_log_size(PageArchive* archive, int log)
{
    return double(archive->Member(std::size_t(log)).size);
}

// How deep archives may lie inside one another, and how many bytes the
// archives inside one of size bytes may inflate to in all, as in the
// programs; and what is said of one beyond either.
EMSCRIPTEN_KEEPALIVE int lv_nest_most()
{
    return logivorn::kMostNestedArchives;
}

EMSCRIPTEN_KEEPALIVE double lv_nest_budget(double size)
{
    return double(archive::kZipRatioFreeBytes + std::uint64_t(size) * archive::kZipMaxRatio);
}

EMSCRIPTEN_KEEPALIVE const char* lv_nest_refusal(int tooDeep)
{
    return Said(tooDeep != 0 ? messages::kNestedTooDeep : messages::kNestBeyondReason);
}

EMSCRIPTEN_KEEPALIVE const char* lv_zip_log_name(PageArchive* archive, int log)
{
    return archive->Member(std::size_t(log)).name.c_str();
}

// Why a log of the archive cannot be decoded, or "".
EMSCRIPTEN_KEEPALIVE const char* lv_zip_log_refusal(PageArchive* archive, int log)
{
    const std::size_t n = std::size_t(log);
    return Said(n < archive->logs.size() ? archive->logs.at(n).failure
                                         : logivorn::MemberRefusal(archive->Member(n)));
}

EMSCRIPTEN_KEEPALIVE double lv_zip_log_compressed(PageArchive* archive, int log)
{
    return double(archive->Member(std::size_t(log)).compressedSize);
}

EMSCRIPTEN_KEEPALIVE int lv_zip_log_deflated(PageArchive* archive, int log)
{
    return archive->Member(std::size_t(log)).method != 0;
}

// Where the log's bytes begin in the archive; -1 when what the archive says
// of them is not sound, lv_zip_error saying why.
EMSCRIPTEN_KEEPALIVE double lv_zip_log_locate(PageArchive* archive, int log)
{
    try {
        return double(archive->zip.Locate(archive->Member(std::size_t(log))));
    } catch (const archive::ZipError& error) {
        g_archiveError = error.what();
        return -1;
    }
}

// Checks the bytes inflated of a log so far (produced, from consumed of its
// compressed ones) and, once ended, their CRC-32; 1 when they fail,
// lv_zip_error saying why.
EMSCRIPTEN_KEEPALIVE int lv_zip_log_check(PageArchive* archive, int log, double produced, double consumed,
                                          int ended, std::uint32_t crc)
{
    try {
        const archive::ZipMember& member = archive->Member(std::size_t(log));
        archive::CheckInflated(member, std::uint64_t(produced), std::uint64_t(consumed));
        if (ended != 0) {
            archive::CheckEnded(member, std::uint64_t(produced), crc);
        }
        return 0;
    } catch (const archive::ZipError& error) {
        g_archiveError = error.what();
        return 1;
    }
}

// Said of a log whose bytes the browser could not inflate.
EMSCRIPTEN_KEEPALIVE const char* lv_zip_bad_data()
{
    return Said(messages::kMemberBadData);
}

// The page's texts, from the same place as the programs' own, so that all
// say the same. Each is valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* lv_output_name(const char* logName)
{
    static std::string name;
    name = logivorn::SafeName(logivorn::OutputNameFor(logName));
    return name.c_str();
}

// A path of the page's, its folders joined by "/", with each folder and
// name made safe as the programs make theirs; folders that are nothing but
// dots and spaces are dropped.
EMSCRIPTEN_KEEPALIVE const char* lv_safe_path(const char* path)
{
    static std::string safe;
    safe.clear();
    for (std::string_view rest = path; !rest.empty();) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (part.find_first_not_of(". ") != std::string_view::npos) {
            safe.append(safe.empty() ? "" : "/").append(logivorn::SafeName(part));
        }
    }
    return safe.c_str();
}

// What is said of a log of size bytes (0 when unknown) that ended with an
// outcome of lv_check_finish, or kRepaired, whose text is output: first its
// first decode, repair the lenient one when one was tried (or null).
EMSCRIPTEN_KEEPALIVE const char* lv_outcome_text(int outcome, const char* output, const Deciphering* first,
                                                 const Deciphering* repair, double size)
{
    static std::string text;
    const logivorn::LogDeciphering* lenient = repair != nullptr ? &repair->log : nullptr;
    switch (outcome) {
    case kRepaired:
        text = logivorn::DecodedMessageFor(logivorn::DecodedDetailFor(output, repair->log.RepairNote()));
        break;
    case kVerified: text = logivorn::DecodedMessageFor(output); break;
    case kUnverified:
        text =
            logivorn::UnverifiedMessageFor(output, first->log.Diagnosis(false, std::uint64_t(size), lenient));
        break;
    default:
        text = messages::DisplayMessage(messages::WithDiagnosis(
            protect::IntegrityError().what(), first->log.Diagnosis(true, std::uint64_t(size), lenient)));
        break;
    }
    return text.c_str();
}

// What is said of a text refused from the archive of texts, since the text
// of an earlier log takes its path there.
EMSCRIPTEN_KEEPALIVE const char* lv_clash_text(const char* path)
{
    static std::string text;
    text = messages::DisplayMessage(messages::TakenInTheArchiveOfTextsMessage(path));
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* lv_summary_headline(std::size_t decoded, std::size_t total)
{
    static std::string text;
    text = logivorn::BatchHeadline(decoded, total);
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* lv_summary_note(std::size_t unverified, std::size_t cancelled)
{
    static std::string text;
    text = logivorn::BatchNote(unverified, cancelled);
    return text.c_str();
}

// The windows' own captions the page shares, and the word of a summary's
// row for a log a cancel left undone.
EMSCRIPTEN_KEEPALIVE const char* lv_caption(int which)
{
    namespace texts = logivorn::window;
    switch (which) {
    case 0: return texts::kCaption;
    case 1: return texts::kButtonCaption;
    case 2: return texts::kCancelCaption;
    case 3: return texts::kSummaryLogColumn;
    case 4: return texts::kSummaryResultColumn;
    case 5: return texts::kSummaryArchiveColumn;
    default: return texts::kSkipped;
    }
}

// The page's own messages, made where every other is: what only a browser
// meets.
EMSCRIPTEN_KEEPALIVE const char* lv_page_text(int which)
{
    switch (which) {
    case 0: return messages::kPageUnreadable;
    case 1: return messages::kPageUnwritable;
    case 2: return messages::kPageBroken;
    case 3: return messages::kPageNoLogs;
    default: return messages::kPageTooLargeForArchive;
    }
}

EMSCRIPTEN_KEEPALIVE ViewedTexts* lv_view_open()
{
    return new ViewedTexts;
}

EMSCRIPTEN_KEEPALIVE void lv_view_close(ViewedTexts* view)
{
    delete view;
}

// Adds the next text, of size bytes, which the module's readText reads.
EMSCRIPTEN_KEEPALIVE void lv_view_add(ViewedTexts* view, double size)
{
    const int text = int(view->lines.size());
    view->lines.push_back(std::make_unique<logivorn::TextLines>(ReaderOfText(text), std::uint64_t(size)));
    view->texts.push_back({ReaderOfText(text), std::uint64_t(size)});
}

// Indexes up to bytes more of a text; 1 once it is indexed whole.
EMSCRIPTEN_KEEPALIVE int lv_view_index(ViewedTexts* view, int text, double bytes)
{
    return view->lines[std::size_t(text)]->IndexMore(std::size_t(bytes)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double lv_view_line_count(ViewedTexts* view, int text)
{
    return double(view->lines[std::size_t(text)]->LineCount());
}

// A line as shown; lv_view_level tells its level then (0 plain, 1 warning,
// 2 error).
EMSCRIPTEN_KEEPALIVE const char* lv_view_line(ViewedTexts* view, int text, double line)
{
    view->said = view->lines[std::size_t(text)]->Line(std::uint64_t(line));
    return view->said.c_str();
}

EMSCRIPTEN_KEEPALIVE int lv_view_level(ViewedTexts* view)
{
    return int(logivorn::LevelOf(view->said));
}

// The next line marked by its level after line; -1 when there is none.
EMSCRIPTEN_KEEPALIVE double lv_view_next_marked(ViewedTexts* view, int text, double line)
{
    const auto marked = view->lines[std::size_t(text)]->NextMarked(std::uint64_t(line));
    return marked ? double(*marked) : -1;
}

EMSCRIPTEN_KEEPALIVE void lv_view_find(ViewedTexts* view, const char* needle)
{
    view->search = std::make_unique<logivorn::BatchSearch>(view->texts, needle);
}

// Searches up to bytes more; 1 once every text is searched.
EMSCRIPTEN_KEEPALIVE int lv_view_search(ViewedTexts* view, double bytes)
{
    return view->search->SearchMore(std::size_t(bytes)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double lv_view_count(ViewedTexts* view, int text)
{
    return text < 0 ? double(view->search->Count()) : double(view->search->CountIn(std::size_t(text)));
}

// What the search says so far.
EMSCRIPTEN_KEEPALIVE const char* lv_view_found(ViewedTexts* view)
{
    view->said = logivorn::FoundText(*view->search);
    return view->said.c_str();
}

EMSCRIPTEN_KEEPALIVE int lv_view_hits(ViewedTexts* view)
{
    return int(view->search->Hits().size());
}

// A hit's text, its line, and the line as shown (then in lv_view_line's
// place).
EMSCRIPTEN_KEEPALIVE int lv_view_hit_text(ViewedTexts* view, int hit)
{
    return int(view->search->Hits()[std::size_t(hit)].text);
}

EMSCRIPTEN_KEEPALIVE double lv_view_hit_line(ViewedTexts* view, int hit)
{
    return double(view->search->Hits()[std::size_t(hit)].line);
}

EMSCRIPTEN_KEEPALIVE const char* lv_view_hit_shown(ViewedTexts* view, int hit)
{
    view->said = view->search->Hits()[std::size_t(hit)].shown;
    return view->said.c_str();
}

// The hit after line of text, in the batch's order; -1 without hits.
EMSCRIPTEN_KEEPALIVE int lv_view_next_hit(ViewedTexts* view, int text, double line)
{
    const auto hit = view->search == nullptr ? std::nullopt
                                             : view->search->NextHit(std::size_t(text), std::uint64_t(line));
    return hit ? int(*hit) : -1;
}

// The viewer's captions.
EMSCRIPTEN_KEEPALIVE const char* lv_viewer_caption(int which)
{
    namespace texts = logivorn::window;
    switch (which) {
    case 0: return texts::kFindPlaceholder;
    case 1: return texts::kNextMarkedCaption;
    case 2: return texts::kHitLineColumn;
    default: return texts::kHitTextColumn;
    }
}

}  // extern "C"
