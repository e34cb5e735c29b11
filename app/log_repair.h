#pragma once

// Logs mangled on their way (re-saved as UTF-16, wrapped by a mail client,
// quoted-printable, with blank lines or spaces around the hexadecimal
// line), read again leniently once their first line has failed; and what
// is said of a log that fails, or whose text has no digest. A lenient
// reading is only ever taken when its digest verifies.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace logivorn {

// The first bytes of a log that decide how it is read: a first line that
// ends, or fails, among them is read in memory, and so is told apart
// before any of its text is written.
inline constexpr std::size_t kLogHeadBytes = 64 * 1024;

enum class TextEncoding { Bytes, Utf16LittleEndian, Utf16BigEndian };

// How a file's text is encoded, from its first bytes: UTF-16 by its
// byte-order mark, or by the zero bytes of ASCII characters; otherwise
// bytes of the code page.
TextEncoding EncodingOf(std::string_view head);

// The log's first line as far as the head shows it, read as every log's
// first line is.
struct HeadLine {
    // Characters of the line in the head, and the first of them that is
    // not a hexadecimal digit (npos when none is).
    std::size_t characters = 0;
    std::size_t firstOther = std::string_view::npos;
    // Whether the line ended in the head (a line feed, or Ctrl-Z), and the
    // bytes of the head up to and with its end.
    bool ended = false;
    std::size_t bytesWithEnd = 0;
};
HeadLine ReadHeadLine(std::string_view head);

// The hexadecimal text of a log read leniently, pushed in pieces: UTF-16
// read as its characters; blank lines, spaces and tabs before and around
// the text passed over; lines joined while each one holds hexadecimal
// digits (a "=" at a line's end is a quoted-printable soft break). The
// text ends at a blank line, or at the first character that belongs to
// none of these.
class LogUnmangling {
public:
    // What was met on the way: the note of a repaired log, and part of the
    // diagnosis of one that still fails.
    struct Seen {
        TextEncoding encoding = TextEncoding::Bytes;
        bool blankLinesBefore = false;
        bool spaces = false;
        bool softBreaks = false;
        // Lines that gave digits.
        std::size_t lines = 0;
        std::uint64_t digits = 0;
    };

    explicit LogUnmangling(TextEncoding encoding);
    // Keeps in place, at the front of bytes, the text's digits among them;
    // returns how many.
    std::size_t Keep(std::span<std::uint8_t> bytes);
    // Once the text has ended, nothing more is kept.
    bool Ended() const { return ended_; }
    const Seen& What() const { return seen_; }

private:
    std::size_t DigitsAt(std::span<const std::uint8_t> bytes, std::size_t at) const;
    std::size_t KeepDigits(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t run,
                           std::uint8_t*& out);
    void Take(char32_t character, std::uint8_t*& out);

    Seen seen_;
    int pendingByte_ = -1;
    bool atStart_ = true;
    bool lineHasDigits_ = false;
    bool softBreakPending_ = false;
    bool ended_ = false;
};

// What is known of a log that failed, or whose text has no digest, for
// its diagnosis.
struct LogFacts {
    // The file's first bytes (kLogHeadBytes at most), and its size when
    // known (0 otherwise, as for a pipe, which is never read to its end
    // for this; the head's when the head is the whole file).
    std::string_view head;
    bool headIsWholeFile = false;
    std::uint64_t size = 0;
    // The first line's verdict: failed, or read whole without a digest.
    bool failed = false;
    bool tagged = false;
    // The first line's characters, and whether a line end followed it.
    std::uint64_t lineCharacters = 0;
    bool lineEnded = false;
    // The lenient reading, when one was tried and did not verify.
    const LogUnmangling::Seen* lenient = nullptr;
};

// Why the log failed, or why its text has no digest, in words for the
// user ("log jest ucięty: …"); empty when nothing is known beyond that.
std::string Diagnosis(const LogFacts& facts);

// What a lenient reading that verified mended ("zapisany w UTF-16 LE,
// złączono 12 wierszy").
std::string RepairNote(const LogUnmangling::Seen& seen);

}  // namespace logivorn
