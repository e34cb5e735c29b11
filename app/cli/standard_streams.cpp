/*
 * Wraps standard input and output as byte streams and writes the command's messages. Bytes go
 * through stdio unchanged, except that on a text console writes pass through WriteToConsole, which
 * drops a leading byte-order mark and holds back a UTF-8 sequence cut at a buffer's end until its
 * rest arrives. Flush writes whatever is still held, then flushes stdio. Say, Complain and
 * CliMessage build and send whole messages.
 */
#include "standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "messages.h"
#include "process_setup.h"

namespace logivorn {

// The reason is read from errno, so this must be constructed right after the failing call, before
// anything else can change errno.
StandardOutputError::StandardOutputError() : Error(std::string("standard output: ") + std::strerror(errno)) {}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// How much of text ends with whole UTF-8 sequences: a sequence cut at the
// end waits for the rest.
std::size_t WholeSequences(std::string_view text)
{
    // Looks back at most three bytes for a lead byte: for "ab" followed by bytes E2 82, the lead
    // at back 2 wants 3 bytes, so 2 is returned and the two bytes wait; an ASCII last byte returns
    // the whole size.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

}  // namespace

// Whether the file is a text console is decided once, here.
StandardStream::StandardStream(std::FILE* file) : file_(file), console_(sys::IsTextConsole(file)) {}

std::size_t StandardStream::Read(void* buffer, std::size_t count)
{
    const std::size_t got = std::fread(buffer, 1, count, file_);
    // A short read without a stream error is end of input, and the bytes that came are returned.
    if (got < count && std::ferror(file_)) {
        throw protect::Error(std::string("Cannot read standard input. ") + std::strerror(errno));
    }
    return got;
}

void StandardStream::WriteBuffer(const void* buffer, std::size_t count)
{
    if (console_) {
        WriteToConsole({static_cast<const char*>(buffer), count});
        return;
    }
    if (count != 0 && std::fwrite(buffer, 1, count, file_) != count) {
        throw StandardOutputError();
    }
}

void StandardStream::WriteToConsole(std::string_view bytes)
{
    pending_.append(bytes);
    if (atStart_) {
        // While everything held could still grow into the byte-order mark, nothing is written.
        if (pending_.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(pending_)) {
            return;
        }
        if (pending_.starts_with(kByteOrderMark)) {
            pending_.erase(0, kByteOrderMark.size());
        }
        atStart_ = false;
    }
    const std::size_t whole = WholeSequences(pending_);
    // Only whole sequences go out; a cut tail stays in pending_ for the next write or for Flush.
    if (whole != 0 && !sys::WriteMessage(file_, std::string_view(pending_).substr(0, whole))) {
        throw StandardOutputError();
    }
    pending_.erase(0, whole);
}

void StandardStream::Flush()
{
    if (console_ && !pending_.empty()) {
        const std::string rest = std::exchange(pending_, {});
        // Bytes that never grew past a partial byte-order mark are dropped, not written.
        if (!(atStart_ && kByteOrderMark.starts_with(rest)) && !sys::WriteMessage(file_, rest)) {
            throw StandardOutputError();
        }
    }
    // fflush runs for the console too, so errors of earlier buffered writes surface here.
    if (std::fflush(file_) != 0) {
        throw StandardOutputError();
    }
}

void Say(std::string_view text)
{
    if (!sys::WriteMessage(stdout, text)) {
        throw StandardOutputError();
    }
}

void Complain(std::string_view text)
{
    // A failure to write to standard error is ignored; there is nowhere left to report it.
    sys::WriteMessage(stderr, text);
}

std::string CliMessage(std::string_view subject, std::string_view message)
{
    std::string text = std::string(kCliProgram) + ": ";
    if (!subject.empty()) {
        text += std::string(subject) + ": ";
    }
    return text + messages::DisplayMessage(std::string(message)) + "\n";
}

}  // namespace logivorn
