// The decoder as the page's worker calls it, compiled to WebAssembly: one
// log at a time, pushed in the pieces the browser reads, its text handed
// back in pieces through the module's onText callback as it is deciphered.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "errors.h"
#include "log_decoder.h"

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

// The next piece of the log; returns 1 once its first line has ended, when
// the rest need not be read.
EMSCRIPTEN_KEEPALIVE int lv_push(Decode* decode, const std::uint8_t* bytes, std::size_t count)
{
    decode->decoder.Push({bytes, count});
    return decode->decoder.LineEnded() ? 1 : 0;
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

}  // extern "C"
