// The decoder as the page's worker calls it, compiled to WebAssembly: one
// log at a time, pushed in the pieces the browser reads, its text handed
// back in pieces through the module's onText callback as it is deciphered.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "errors.h"
#include "log_decoder.h"
#include "log_text.h"
#include "messages.h"
#include "summary_texts.h"
#include "window_texts.h"

namespace {

// clang-format off
EM_JS(void, HandTextToPage, (const void* bytes, std::size_t count), {
    Module.onText(HEAPU8.subarray(bytes, bytes + count));
});
// clang-format on

class TextToPage final : public protect::ByteStream {
public:
    void WriteBuffer(const void* buffer, std::size_t count) override
    {
        if (count != 0) {
            HandTextToPage(buffer, count);
        }
    }
};

struct Decode {
    TextToPage text;
    logivorn::LogDecoder decoder{text};
};

// How a decode ended, as lv_finish tells it.
enum Outcome { kVerified = 1, kUnverified = 0, kIntegrityFailure = -1, kOutOfMemory = -2 };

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

// Begins a log: its text starts with the byte-order mark.
EMSCRIPTEN_KEEPALIVE Decode* lv_begin()
{
    return new (std::nothrow) Decode;
}

// The next piece of the log, decoded in place in the buffer; returns 1 once
// the rest need not be read: its first line has ended, or it has failed.
EMSCRIPTEN_KEEPALIVE int lv_push(Decode* decode, std::uint8_t* bytes, std::size_t count)
{
    return decode->decoder.Push({bytes, count}) ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE int lv_finish(Decode* decode)
{
    try {
        return decode->decoder.Finish() ? kVerified : kUnverified;
    } catch (const protect::IntegrityError&) {
        return kIntegrityFailure;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

EMSCRIPTEN_KEEPALIVE void lv_end(Decode* decode)
{
    delete decode;
}

// The page's texts, from the same place as the programs' own, so that all
// say the same. Each is valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* lv_output_name(const char* logName)
{
    static std::string name;
    name = logivorn::OutputNameFor(logName);
    return name.c_str();
}

// What is said of a log that ended with an outcome of lv_finish, whose text
// is output.
EMSCRIPTEN_KEEPALIVE const char* lv_outcome_text(int outcome, const char* output)
{
    static std::string text;
    switch (outcome) {
    case kVerified: text = logivorn::DecodedMessageFor(output); break;
    case kUnverified: text = logivorn::UnverifiedMessageFor(output); break;
    default: text = logivorn::DisplayMessage(protect::IntegrityError().what()); break;
    }
    return text.c_str();
}

// What is said of a text refused from the archive of texts, since the text
// of an earlier log takes its path there.
EMSCRIPTEN_KEEPALIVE const char* lv_clash_text(const char* path)
{
    static std::string text;
    text = logivorn::DisplayMessage(logivorn::HoldsAnEarlierTextMessage(path));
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

// The windows' own captions the page shares.
EMSCRIPTEN_KEEPALIVE const char* lv_caption(int which)
{
    namespace texts = logivorn::window;
    switch (which) {
    case 0: return texts::kCaption;
    case 1: return texts::kButtonCaption;
    case 2: return texts::kCancelCaption;
    case 3: return texts::kSummaryLogColumn;
    default: return texts::kSummaryResultColumn;
    }
}

}  // extern "C"
